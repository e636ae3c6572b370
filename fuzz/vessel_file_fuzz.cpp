// Loads an own ship from arbitrary text: the first byte chooses a scene
// element (odd: the rest is the XML of a Vessel element, loaded with its
// feed attributes) or a .vessel keyword file (even). Feeds name files in
// the scratch folder; inputs that name hosts, ports, logs or paths outside
// it are skipped (fuzz::staysInScratch), so the harness neither reaches the
// network nor reads or writes outside its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/Vessel.h"

namespace {

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        // Relative feed files resolve in the scratch folder.
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
        const char track[] =
            "$GPZDA,120000.00,14,12,2026,00,00*65\n"
            "$GPGGA,120000.00,4115.5000,N,07030.0000,W,1,08,1.0,5.0,M,0.0,M,0,0*41\n";
        fuzz::ScratchFolder::get().write("track.nmea", reinterpret_cast<const uint8_t*>(track),
                                         sizeof track - 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!fuzz::staysInScratch(text))
        return 0;
    Vessel vessel;
    vessel.setName("fuzzed");
    if (data[0] & 1) {
        kelp::Xml xml;
        if (xml.parseText(text))
            vessel.LoadXML(xml, fuzz::ScratchFolder::get().path());
    } else {
        const std::string file = fuzz::ScratchFolder::get().write(
            "fuzzed.vessel", reinterpret_cast<const uint8_t*>(text.data()), text.size());
        vessel.setFileName(file);
        vessel.Load();
    }
    vessel.Idle(0.0);
    return 0;
}
