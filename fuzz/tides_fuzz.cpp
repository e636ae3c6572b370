// A tide object reading untrusted input: the first byte chooses whether the
// rest is its scene element (with small grid and series files beside it),
// a tide series file, or a grid file of a 3 by 2 grid; the look-ups then
// run over whatever was read.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/DynamicTides.h"

namespace {

// The files an element may name, made once.
const std::string& folder() {
    static const std::string path = [] {
        const std::string dir = (std::filesystem::temp_directory_path() / "tides_fuzz").string();
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/off.txt") << "1 2 3\n4 5 6\n";
        std::ofstream(dir + "/mul.txt") << "1 1 1\n1 0.5 2\n";
        std::ofstream(dir + "/raw.txt") << "3 0 60\n1 2 3\n";
        return dir;
    }();
    return path;
}

std::string memoryFileWith(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("tides_fuzz", 0);
    return fuzz::fillMemoryFile(fd, data, size);
}

void lookUps(DynamicTides& tides) {
    const double times[] = {std::numeric_limits<double>::quiet_NaN(), -1e300, 0, 59.9, 60, 180, 1e300};
    for (double t : times) {
        for (int c = -1; c <= tides.getWidth(); ++c)
            for (int r = -1; r <= tides.getHeight() && r < 4; ++r)
                tides.getTideAtCell(c, r, t);
        tides.getTide(5, 5, t);
        tides.Idle(std::isnan(t) ? 0 : t);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0] % 3;
    ++data;
    --size;
    fuzz::quietReaders();

    if (control == 0) {
        kelp::Xml xml;
        if (!xml.parseText(std::string(reinterpret_cast<const char*>(data), size)))
            return 0;
        auto* tides = new DynamicTides();
        Object* loaded = tides->LoadXML(xml, folder());
        if (auto* usable = static_cast<DynamicTides*>(loaded)) {
            lookUps(*usable);
            delete usable;
        }
        return 0;
    }
    kelp::Xml xml("<Object width=\"3\" height=\"2\" spacing=\"10\" offset_file=\"off.txt\" "
                  "multiplier_file=\"mul.txt\" raw_file=\"raw.txt\"/>",
                  kelp::Xml::Text);
    auto* tides = new DynamicTides();
    if (!tides->LoadXML(xml, folder()))
        return 0;
    const std::string path = memoryFileWith(data, size);
    if (!path.empty()) {
        if (control == 1) {
            tides->readPredictedTides(path);
            tides->readRawTides(path);
            tides->updateTimeRange();
        } else {
            tides->readOffsets(path);
            tides->readMultipliers(path);
        }
    }
    lookUps(*tides);
    delete tides;
    return 0;
}
