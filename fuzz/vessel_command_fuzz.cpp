// Tells an own ship (with GPS and rudder file feeds, so that every
// sub-command has something to act on) arbitrary sub-command words: each
// input line's words go to the vessel as words, never as script text; a
// line "idle <t>" runs the idle step. Words with '/' are skipped so that
// logs and input files stay in the scratch folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/Vessel.h"

namespace {

struct Harness : fuzz::Interpreter {
    Harness() {
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string::npos)
        return 0;
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    const char track[] =
        "$GPZDA,120000.00,14,12,2026,00,00*65\n"
        "$GPGGA,120000.00,4115.5000,N,07030.0000,W,1,08,1.0,5.0,M,0.0,M,0,0*41\n"
        "$RIRSA,5.0,A,0.0,V*49\n";
    scratch.write("feed.nmea", reinterpret_cast<const uint8_t*>(track), sizeof track - 1);
    kelp::Xml xml;
    if (!xml.parseText("<Object type=\"Vessel\" gps_filename=\"feed.nmea\" "
                       "rudder_filename=\"feed.nmea\" sounder_filename=\"feed.nmea\"/>"))
        return 0;
    {
        Vessel vessel;
        vessel.setName("fuzzed");
        vessel.LoadXML(xml, scratch.path());
        fuzz::tellLines(vessel, harness.interp, text, 100, [] {});
    }
    Object::selectObject(nullptr, false);
    scratch.empty();
    return 0;
}
