// The keyword-file reader on arbitrary bytes: the BEGIN header check, the
// line reader with both switches, and every typed getter on the fields it
// gives. The first byte chooses the switches, the class's version and the
// getters' offset; the rest is the file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "engine/scene/Persistence.h"

namespace {

const char* const fuzzKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION", "ON",
                                    "OFF",     "NAME",         "COLOR",       "SCALE",       ""};

class FuzzedFile : public Persistence {
public:
    FuzzedFile(bool tagged, int version, int revision) {
        setKeywords(fuzzKeywords);
        if (tagged)
            setFileType("ZELK", version, revision);
    }
};

// The file lives in memory; reopening it through /proc starts at its top.
int memoryFile() {
    static const int fd = memfd_create("keyword_fuzz", 0);
    return fd;
}

void exerciseGetters(FuzzedFile& file, int offset, bool reversed) {
    const int count = file.getNumFields();
    for (int start = 0; start <= count; ++start) {
        int index = start;
        file.getInt(index, offset);
        file.getDouble(index, offset);
        file.scanDouble(index, offset);
        file.getIntAt(start, offset);
        file.getDoubleAt(start, offset);
        double point[3];
        float single[3];
        unsigned char colour[4];
        index = start;
        file.getDoubleXYZ(point, index, reversed, offset);
        index = start;
        file.getFloatXYZ(single, index, !reversed, offset);
        index = start;
        file.getRGB(colour, index, offset);
        index = start;
        file.getRGBA(colour, index, offset);
        index = start;
        file.getColorFraction(colour, index, offset);
        if (start < count) {
            const char* field = file.getFields()[start];
            file.keywordIndex(field, false, reversed);
            file.acceptsVersion(field);
        }
    }
    if (count > 0) {
        file.headerKeywordIndex(file.getFields()[0]);
        delete[] file.takeField(count - 1);
        int index = count - 1;
        file.getInt(index, offset);  // the taken slot reads as missing
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const bool keywordFirst = control & 1;
    const bool upperCase = control & 2;
    const bool tagged = control & 4;
    const int offset = (control >> 3) & 3;
    const int version = (control >> 5) & 7;
    ++data;
    --size;

    const std::string path = fuzz::fillMemoryFile(memoryFile(), data, size);
    if (path.empty())
        return 0;

    FuzzedFile file(tagged, version, control & 1);
    if (file.startLoad(path) == 0) {
        while (file.readLine(keywordFirst, upperCase))
            exerciseGetters(file, offset, upperCase);
    }
    file.endLoad();

    // The same bytes as one line of text handed to the splitter.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (file.splitLine(text.c_str(), keywordFirst, false, upperCase))
        exerciseGetters(file, offset, keywordFirst);
    file.checkHeader(text.c_str());
    return 0;
}
