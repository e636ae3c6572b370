// Feeds a scene object's sub-commands with arbitrary words: flags and
// numbers, pick-flag words, selection, the path words of its history,
// time-stamped poses (also with geographic input) and the idle step at
// the times they name.
//
// Each input is read as lines; a line's words (split at blanks) are told
// to the object as words (never as script text). A line that begins with
// "idle" runs the idle step at the time of its second word. "connect" and
// "reload" are left out: they reach the network and the scene.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/CategoryNodes.h"
#include "engine/Object.h"
#include "engine/ObjectPoseState.h"

namespace {

class Target : public Object {
public:
    Target() : Object(false, PICK_CLICK | PICK_FORCED_SELECTION) {
        setPosableState(new ObjectPoseState(this, ""));
    }
};

struct Harness {
    Harness() {
        Tcl_FindExecutable(nullptr);
        CategoryNodes::attachToRoot();
        interp = Tcl_CreateInterp();
    }
    Tcl_Interp* interp;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    Target object;
    object.setName("fuzzed");
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int count = 0;
    while (std::getline(lines, line) && ++count < 200) {
        std::istringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word && words.size() < 16)
            words.push_back(word);
        if (words.empty() || words[0] == "connect" || words[0] == "reload")
            continue;
        if (words[0] == "idle") {
            object.Idle(words.size() > 1 ? std::atof(words[1].c_str()) : 0.0);
            continue;
        }
        std::vector<const char*> argv;
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        object.perform(static_cast<int>(argv.size()), argv.data(), harness.interp);
        Tcl_ResetResult(harness.interp);
        object.isVisibleIn(nullptr);
        object.cursorReadout();
    }
    Object::selectObject(nullptr, false);
    return 0;
}
