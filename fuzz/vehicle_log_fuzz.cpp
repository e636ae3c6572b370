// The vehicle-log line scanner of line data sets: any text, cut into lines
// as a log would give them, must scan to four finite-or-not numbers or be
// refused, never read past the line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "geodata/DataLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        double latitude, longitude, depth;
        float value;
        DataLines::scanLogLine(line.c_str(), latitude, longitude, depth, value);
        start = end + 1;
    }
    return 0;
}
