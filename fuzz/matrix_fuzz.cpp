// Matrix files: the input read as the text form and as a run of binary
// matrices, then each result through the arithmetic and written back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "fuzz/FuzzSupport.h"
#include "wq/Wq_Matrix4.h"

namespace {

void use(Wq_Matrix4& m) {
    const float v[4] = {1, 2, 3, 1};
    float out[4];
    m.PreMultiplyVector(v, out);
    m.MultiplyVector(v, out);
    Wq_Matrix4 product = m * m;
    Wq_Matrix4 sum = m + product;
    Wq_Matrix4 blend;
    m.Interpolate(sum.Scale(0.5f), 0.25f, blend);
    volatile double det = m.Determinant();
    (void)det;
    Wq_Matrix4 inverse(m);
    inverse.Invert();
    inverse.Transpose();
    std::ostringstream text;
    text << inverse;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    const std::string path = scratch.write("matrix", data, size);

    Wq_Matrix4 text;
    text.SetIdentity();
    text.ReadFromFile(path.c_str());
    use(text);
    // The text form written and read back.
    const std::string copyPath = scratch.path() + "/matrix.copy";
    text.WriteToFile(copyPath.c_str());
    Wq_Matrix4 again;
    again.ReadFromFile(copyPath.c_str());

    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        for (int i = 0; i < 4; ++i) {
            Wq_Matrix4 binary;
            binary.ReadBinary(file);
            use(binary);
        }
        std::fclose(file);
    }
    return 0;
}
