// Feeds arbitrary text to an own ship as its GPS, depth-sounder and rudder
// files: through the warm-up or the preload (chosen by the first byte),
// then idle passes with the predictor and cross-track line on, a dump log
// and the playback of what was recorded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <initializer_list>
#include <vector>

#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/Vessel.h"
#include "objects/VesselPredictor.h"
#include "relationships/ObjectHistory.h"

namespace {

void tell(Vessel& vessel, Tcl_Interp* interp, std::initializer_list<const char*> words) {
    std::vector<const char*> argv(words);
    vessel.perform(static_cast<int>(argv.size()), argv.data(), interp);
    Tcl_ResetResult(interp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Interpreter harness;
    if (size < 1)
        return 0;
    fuzz::ScratchFolder& scratch = fuzz::ScratchFolder::get();
    scratch.write("feed.nmea", data + 1, size - 1);
    const bool preload = data[0] & 1;
    const std::string element = std::string("<Object type=\"Vessel\" gps_filename=\"feed.nmea\" ") +
                                "sounder_filename=\"feed.nmea\" rudder_filename=\"feed.nmea\" " +
                                "ais_filename=\"feed.nmea\" preload=\"" + (preload ? "1" : "0") +
                                "\" sounder_preload=\"" + ((data[0] & 2) ? "1" : "0") + "\"/>";
    kelp::Xml xml;
    if (!xml.parseText(element))
        return 0;
    {
        Vessel vessel;
        vessel.setName("fuzzed");
        vessel.LoadXML(xml, scratch.path());
        const std::string dump = scratch.path() + "/dump.txt";
        tell(vessel, harness.interp, {"dumplog", dump.c_str()});
        tell(vessel, harness.interp, {"predictor", "on"});
        tell(vessel, harness.interp, {"predictor", "array", "1"});
        tell(vessel, harness.interp, {"crosstrack", "show", "1"});
        tell(vessel, harness.interp, {"current", "strength", "1.5"});
        double t = 0.0;
        for (int pass = 0; pass < 64; ++pass, t += 0.5)
            vessel.Idle(t);
        // Play back over the recorded span, if any.
        if (ObjectHistory* history = vessel.getHistory())
            for (int i = 0; i <= 8; ++i)
                vessel.Idle(history->getStartTime() +
                            (history->getEndTime() - history->getStartTime()) * i / 8.0);
    }
    scratch.empty();
    return 0;
}
