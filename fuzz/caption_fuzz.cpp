// Captions and labels reading untrusted keyword files: the first byte
// chooses the kind (even: caption, odd: label), the rest is the file. What
// loads is written, read into a fresh object and written again: the two
// writings must be the same, so every record comes back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/scene/Object.h"
#include "fuzz/FuzzSupport.h"
#include "objects/Caption.h"
#include "objects/Label.h"

namespace {

std::unique_ptr<Object> makeKind(bool label) {
    if (label)
        return std::unique_ptr<Object>(new Label);
    return std::unique_ptr<Object>(new Caption);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietReaders();
    if (size < 1)
        return 0;
    const bool label = (data[0] & 1) != 0;
    const char* extension = label ? ".label" : ".cap";
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string input = folder.write(std::string("input") + extension, data + 1, size - 1);
    const std::string first = folder.path() + "/first" + extension;
    const std::string second = folder.path() + "/second" + extension;

    std::unique_ptr<Object> read = makeKind(label);
    read->setFileName(input);
    if (read->Load() == 0 && read->SaveAs(first) == 0) {
        std::unique_ptr<Object> again = makeKind(label);
        again->setFileName(first);
        if (again->Load() != 0)
            std::abort();  // what was written must read back
        if (again->SaveAs(second) != 0 || contents(first) != contents(second))
            std::abort();
    }
    folder.empty();
    return 0;
}
