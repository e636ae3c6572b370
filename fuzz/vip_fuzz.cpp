// A Vip's scene element and its vehicle log: the first byte chooses
// whether the rest is log lines (each applied as a record, the position
// then finite) or the text of a scene element whose log is a fixed file.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/Vip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::setUpQuietObjects(1000);
        fuzz::quietReaders();
        // The readers' notes on standard output too.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    {
        Vip vip;
        if (control & 1) {
            const std::string log = "12.5, 0, 10:20:30.5, 3, 43.5, -70.25,\n";
            folder.write("dive.txt", reinterpret_cast<const uint8_t*>(log.data()), log.size());
            const std::string text(reinterpret_cast<const char*>(data), size);
            if (!fuzz::staysInScratch(text))
                return 0;
            kelp::Xml xml(text, kelp::Xml::Text);
            if (xml.hasDoc() && xml.childNode()) {
                vip.LoadXML(xml, folder.path());
                for (int pass = 0; pass < 3; ++pass)
                    vip.Idle(0.0);
            }
        } else {
            std::string line;
            for (size_t i = 0; i <= size; ++i) {
                if (i < size && data[i] != '\n') {
                    line.push_back(static_cast<char>(data[i]));
                    continue;
                }
                if (vip.applyLogLine(line.c_str()))
                    for (int axis = 0; axis < 3; ++axis)
                        if (!std::isfinite(vip.getPositionAxis(axis)))
                            std::abort();
                line.clear();
            }
        }
    }
    folder.empty();
    return 0;
}
