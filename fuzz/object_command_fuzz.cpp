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
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/ObjectPoseState.h"
#include "fuzz/FuzzScene.h"

namespace {

class Target : public Object {
public:
    Target() : Object(false, PICK_CLICK | PICK_FORCED_SELECTION) {
        setPosableState(new ObjectPoseState(this, ""));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Interpreter harness;
    Target object;
    object.setName("fuzzed");
    fuzz::tellLines(object, harness.interp, std::string(reinterpret_cast<const char*>(data), size), 200,
                    [&object] {
                        object.isVisibleIn(nullptr);
                        object.cursorReadout();
                    });
    Object::selectObject(nullptr, false);
    return 0;
}
