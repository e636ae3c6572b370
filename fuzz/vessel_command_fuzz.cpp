// Tells an own ship (with GPS and rudder file feeds, so that every
// sub-command has something to act on) arbitrary sub-command words: each
// input line's words go to the vessel as words, never as script text; a
// line "idle <t>" runs the idle step. Words with '/' are skipped so that
// logs and input files stay in the scratch folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/CategoryNodes.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "objects/Vessel.h"

namespace {

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        interp = Tcl_CreateInterp();
        if (chdir(fuzz::ScratchFolder::get().path().c_str()) != 0)
            std::abort();
    }
    Tcl_Interp* interp;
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
        std::istringstream lines(text);
        std::string line;
        int count = 0;
        while (std::getline(lines, line) && ++count < 100) {
            std::istringstream split(line);
            std::vector<std::string> words;
            std::string word;
            while (split >> word && words.size() < 16)
                words.push_back(word);
            if (words.empty() || words[0] == "connect" || words[0] == "reload")
                continue;
            if (words[0] == "idle") {
                vessel.Idle(words.size() > 1 ? std::atof(words[1].c_str()) : 0.0);
                continue;
            }
            std::vector<const char*> argv;
            for (const std::string& w : words)
                argv.push_back(w.c_str());
            vessel.perform(static_cast<int>(argv.size()), argv.data(), harness.interp);
            Tcl_ResetResult(harness.interp);
        }
    }
    Object::selectObject(nullptr, false);
    scratch.empty();
    return 0;
}
