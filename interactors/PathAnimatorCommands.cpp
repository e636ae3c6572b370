// The path animator's sub-commands and its reaction to input: the arrow
// keys change its speed, a joystick sets its speed and turns its heading,
// the "break" of a session playback releases its target.
#include <tcl.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/ScriptNumber.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/Joystick.h"
#include "engine/pose/PosableStateWrapper.h"
#include "engine/scene/Object.h"
#include "engine/view/TimeControl.h"
#include "interactors/PathAnimator.h"

namespace {

// Joystick axes in the signed 16-bit range: a stick pushed fully forward
// reads about 0.109 here; within 0.055 of the centre it idles.
constexpr float axisToSpeed = 300000.0f;
// In raw axis units this is 0.055 * 300000, or 16500 either side of the centre.
constexpr float deadZone = 0.055f;
// An axis reading of 16000 turns the heading by 8 degrees.
constexpr double axisToDegrees = 2000.0;

const char* const pathSpeedUsage = "Usage: speed {usage | {[idle | negativeFactor] [<value>]}}";

// The "%f" format gives six decimals, so a value of 0.005 is answered as 0.005000.
int answerNumber(Tcl_Interp* interp, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

int answerFlag(Tcl_Interp* interp, bool flag) {
    Tcl_SetObjResult(interp, Tcl_NewIntObj(flag ? 1 : 0));
    return TCL_OK;
}

int answerText(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_OK;
}

int usageError(Tcl_Interp* interp, const char* text) {
    Tcl_AppendResult(interp, text, (char*)nullptr);
    return TCL_ERROR;
}

// A flag word as scripts give it: its low eight bits.
bool flagWord(const char* word) { return (std::atoi(word) & 0xff) != 0; }

}  // namespace

// --- input ---

int PathAnimator::HandleInput(int type, Event* event) {
    // A break is handled before anything else and goes no further: the target's freeze is released
    // and the animator's own handler is not called.
    if (isBreakEvent(type)) {
        releaseTargetFreeze();
        return 0;
    }
    // User events leave here, before their remaining bits could be taken for a key or a joystick.
    if (type & EventCode::User)
        return Animator::HandleInput(type, event);
    const unsigned int bits = static_cast<unsigned int>(type);
    // An event with the Joystick bit is never treated as a key, even if a key bit is set as well.
    // With keyboard off, key events skip this branch and reach the animator's handler at the end.
    if ((bits & EventCode::Joystick) == 0 && (type & (EventCode::KeyDown | EventCode::KeyUp)) &&
        keyboard) {
        // A missing event reads as key 0, which fails the test below and falls through to the
        // animator.
        const int key = event ? event->data.asInt() : 0;
        // Only a press whose code has a bit in 0xff00 can change the speed. The letter a, 0x61,
        // has none and goes to the animator. Returning 1 keeps a key used here from being handled
        // a second time.
        if ((key & 0xff00) && (type & EventCode::KeyDown) && arrowChangesSpeed(key, speed))
            return 1;
        return Animator::HandleInput(type, event);
    }
    // The joystick's settings are taken in first, and the same event is still passed on to the
    // animator.
    if (bits & 0xfff0000u)
        takeJoystick(event);
    return Animator::HandleInput(type, event);
}

void PathAnimator::takeJoystick(const Event* event) {
    // The state block is read only when the event came from a live
    // joystick and carries that joystick's own block.
    auto* stick = event ? dynamic_cast<Joystick*>(event->target.get()) : nullptr;
    if (!stick || event->data.asPointer() != static_cast<const void*>(&stick->getState()))
        return;
    const Joystick::State& state = stick->getState();
    // An axis must lie within both the reported count and the array. One the stick lacks reads 0,
    // as if centred, so it gives the idle speed or a heading offset of 0.
    const auto axis = [&state](int i) {
        return i < state.axisCount && i < static_cast<int>(state.axisValues.size())
                   ? state.axisValues[static_cast<size_t>(i)]
                   : 0;
    };
    if (joystickSpeed) {
        // The sign is turned round because pushing forward gives a negative reading, which should
        // make a positive speed.
        const float pushed = -static_cast<float>(axis(1)) / axisToSpeed;
        if (pushed > -deadZone && pushed < deadZone) {
            speed = idleSpeed;
        } else {
            // The push is measured in dead zones, so with a positive idleSpeed the forward speed
            // starts from the idle speed at the zone's edge without a jump. A reading of -32768
            // gives about 0.109, or 1.99 zones, and with the default idle speed of 0.005 a speed
            // of about 0.0099.
            speed = pushed / deadZone * idleSpeed;
            // The factor applies to the sign of the finished speed, not of the push, so a negative
            // idleSpeed makes it act on forward pushes. With a factor of 2, -0.0099 becomes
            // -0.0198.
            if (speed < 0.0f)
                speed *= negativeFactor;
        }
    }
    if (joystickHeading)
        headingOffset = axis(0) / axisToDegrees;
}

// --- sub-commands ---

// speed [idle | negativeFactor] [<value>] | usage, advanceLine [<step> |
// @<index>], timeAttribute name|offset|scale [<value>], headingAttribute |
// pitchAttribute | rollAttribute name [<attribute> | -], scaleAttribute
// name|invert|asExponent [<value>], wrapper <pose>, stayabove
// <object-pose> <z-offset>, offset <pose>, keyboard [0 | 1], joystick
// speed|heading [0 | 1]: the path animator's settings, answering the value
// asked for; anything else goes to the animator.
int PathAnimator::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // Without a word there is no argv[0] to read, so the animator decides what an empty command
    // means.
    if (argc < 1)
        return Animator::perform(argc, argv, interp);
    const std::string word = argv[0];
    if (word == "speed")
        return performSpeed(argc, argv, interp);
    if (word == "advanceLine")
        return performAdvanceLine(argc, argv, interp);
    if (word == "timeAttribute")
        return performTimeAttribute(argc, argv, interp);
    if (word == "headingAttribute")
        return performNamedAttribute(headingAttribute,
                                     "Usage: headingAttribute name [<attribute> | -]\n", argc, argv,
                                     interp);
    if (word == "pitchAttribute")
        return performNamedAttribute(pitchAttribute,
                                     "Usage: pitchAttribute name [<attribute> | -]\n", argc, argv,
                                     interp);
    if (word == "rollAttribute")
        return performNamedAttribute(rollAttribute, "Usage: rollAttribute name [<attribute> | -]\n",
                                     argc, argv, interp);
    if (word == "scaleAttribute")
        return performScaleAttribute(argc, argv, interp);
    if (word == "wrapper")
        return performWrapper(argc, argv, interp);
    if (word == "stayabove")
        return performStayAbove(argc, argv, interp);
    // The OFFSET slot changes only once the pose has been resolved; a name that fails leaves the
    // earlier offset in place.
    if (word == "offset") {
        if (argc < 2)
            return usageError(interp, "Usage: offset <pose>");
        PosableStateBase* posable = nullptr;
        if (resolvePose(interp, argv[1], posable) != TCL_OK)
            return TCL_ERROR;
        setOperand(posable, OFFSET);
        return TCL_OK;
    }
    if (word == "keyboard") {
        if (argc < 2)
            return answerFlag(interp, keyboard);
        keyboard = flagWord(argv[1]);
        return TCL_OK;
    }
    if (word == "joystick")
        return performJoystick(argc, argv, interp);
    // Words not matched above belong to the base class, so a sub-command added here hides one of
    // the same name there.
    return Animator::perform(argc, argv, interp);
}

// The fixed words are tested before the argument is read as a number. Setting a value also answers
// it: "speed idle 0.01" sets idleSpeed and returns 0.010000.
int PathAnimator::performSpeed(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2)
        return answerNumber(interp, speed);
    const std::string what = argv[1];
    if (what == "usage") {
        Tcl_AppendResult(interp, pathSpeedUsage, (char*)nullptr);
        return TCL_OK;
    }
    if (what == "idle") {
        if (argc >= 3 && !scriptFloat(interp, "speed idle", argv[2], -FLT_MAX, FLT_MAX, idleSpeed))
            return TCL_ERROR;
        return answerNumber(interp, idleSpeed);
    }
    if (what == "negativeFactor") {
        if (argc >= 3 && !scriptFloat(interp, "speed negativeFactor", argv[2], -FLT_MAX, FLT_MAX,
                                      negativeFactor))
            return TCL_ERROR;
        return answerNumber(interp, negativeFactor);
    }
    if (!scriptFloat(interp, "speed", argv[1], -FLT_MAX, FLT_MAX, speed))
        return TCL_ERROR;
    return answerNumber(interp, speed);
}

int PathAnimator::performAdvanceLine(int argc, const char** argv, Tcl_Interp* interp) {
    PosableStateWrapper* wrapper = getWrapper();
    if (!wrapper)
        return usageError(interp, "Cannot advanceLine--no wrapper target has been specified.");
    int step = 1;
    bool absolute = false;
    if (argc >= 2) {
        absolute = argv[1][0] == '@';
        step = std::atoi(absolute ? argv[1] + 1 : argv[1]);
    }
    // Each index change refreshes the wrapper, and its listeners may run
    // scripts that delete it or this animator.
    KeepAlive keep(this);
    Watch<PosableStateWrapper> alive(wrapper);
    // The freeze spans all the changes below and is paired with the thaw at the end, so the time
    // reset and both index changes are made under one freeze.
    wrapper->freeze();
    // When the scene time drives the path, it goes back to 0 so that the new line is followed from
    // its start. This may run scripts too, hence the check of alive before each use of the wrapper
    // that follows.
    if (!timeAttribute.empty() && timeControl)
        timeControl->setTime(0.0, true);
    // Dimension 0 is the position along the line and dimension 2 the line itself. The position is
    // reset first, so the new line is entered at its beginning.
    if (alive)
        wrapper->setIndexFloat(0.0f, 0);
    if (alive)
        wrapper->setIndexInteger(absolute ? step : wrapper->getIndexInteger(2) + step, 2);
    // The line is read back from the wrapper, not computed, and before the thaw, after which the
    // wrapper may be gone. If it has already died, the answer is 0.
    const int item = alive ? wrapper->getIndexInteger(2) : 0;
    // The new line needs its own mapping of the time attribute, which the next step makes. The
    // KeepAlive above keeps this member valid even if a script deleted the animator.
    restart = true;
    if (alive)
        wrapper->thaw(true);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(item));
    return TCL_OK;
}

int PathAnimator::performTimeAttribute(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2)
        return TCL_OK;
    const std::string what = argv[1];
    if (what == "name") {
        if (argc < 3)
            return answerText(interp, timeAttribute);
        // Any argument that begins with a dash clears the name, not just a lone "-", so an
        // attribute whose name starts with one cannot be chosen here.
        const std::string name = argv[2][0] == '-' ? std::string() : std::string(argv[2]);
        PosableStateWrapper* wrapper = getWrapper();
        if (!setTimeAttribute(wrapper, name))
            return reportUnknownAttribute(interp, wrapper, name);
        return TCL_OK;
    }
    if (what == "offset") {
        if (argc < 3)
            return answerNumber(interp, timeOffset);
        setTimeOffset(argv[2]);
        return TCL_OK;
    }
    if (what == "scale") {
        if (argc < 3)
            return answerNumber(interp, timeScale);
        double scale = 0;
        // Two checks follow each other: scriptDouble refuses text that is not a number in range,
        // then setTimeScale refuses 0. Either way the scale in use stays as it was.
        if (!scriptDouble(interp, "timeAttribute scale", argv[2], -DBL_MAX, DBL_MAX, scale))
            return TCL_ERROR;
        if (!setTimeScale(scale)) {
            Tcl_AppendResult(interp, "Invalid time scale ", argv[2],
                             ": the scene time is divided by it, so it must be a number other "
                             "than 0.",
                             (char*)nullptr);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    return usageError(interp,
                      "Invalid syntax.  Usage:\n"
                      "timeAttribute name [<attribute> | -]\n"
                      "timeAttribute offset [<startingTime> | now]\n"
                      "timeAttribute scale [<timeScale>]\n");
}

// Shared by heading, pitch, roll and scale: the caller passes the field to change and the usage
// text to show. The bare sub-command succeeds with no answer, and "name" alone returns the stored
// name.
int PathAnimator::performNamedAttribute(NamedAttribute& attribute, const char* usage, int argc,
                                        const char** argv, Tcl_Interp* interp) {
    if (argc < 2)
        return TCL_OK;
    if (std::strcmp(argv[1], "name") != 0)
        return usageError(interp, usage);
    if (argc < 3)
        return answerText(interp, attribute.name);
    const std::string name = argv[2][0] == '-' ? std::string() : std::string(argv[2]);
    PosableStateWrapper* wrapper = getWrapper();
    // An unknown name is reported but stays stored, so it takes effect later if a wrapper that has
    // the attribute is put in the slot.
    if (!setNamedAttribute(attribute, wrapper, name))
        return reportUnknownAttribute(interp, wrapper, name);
    return TCL_OK;
}

int PathAnimator::performScaleAttribute(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2)
        return TCL_OK;
    const std::string what = argv[1];
    // The usage text can be empty, because the word "name" has already matched and the branch that
    // would show it is not reached.
    if (what == "name")
        return performNamedAttribute(scaleAttribute, "", argc, argv, interp);
    // The pointer selects the field, so asking and setting share the code below; null marks an
    // unknown word.
    bool* flag = what == "invert" ? &invertScale : what == "asExponent" ? &scaleAsExponent : nullptr;
    if (!flag)
        return usageError(interp,
                          "Invalid syntax.  Usage:\n"
                          "scaleAttribute name [<attribute> | -]\n"
                          "scaleAttribute invert [0 | 1]\n"
                          "scaleAttribute asExponent [0 | 1]\n");
    if (argc < 3)
        return answerFlag(interp, *flag);
    *flag = flagWord(argv[2]);
    return TCL_OK;
}

int PathAnimator::performWrapper(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 2)
        return usageError(interp, "Usage: wrapper <pose>");
    PosableStateBase* posable = nullptr;
    if (resolvePose(interp, argv[1], posable) != TCL_OK)
        return TCL_ERROR;
    // The slot is written only after this test, so a pose that is not a wrapper leaves the current
    // one working.
    auto* wrapper = dynamic_cast<PosableStateWrapper*>(posable);
    if (!wrapper) {
        Tcl_AppendResult(interp, argv[1], " is not a wrapper.", (char*)nullptr);
        return TCL_ERROR;
    }
    setOperand(wrapper, WRAPPER);
    if (!timeAttribute.empty()) {
        // Indices differ between wrappers, so the stored name is looked up on the new one. If it
        // is lacking, the negative index is passed on to selectAttribute while the name stays set.
        wrapper->selectAttribute(wrapper->getUserAttributeIndex(timeAttribute.c_str()));
        restart = true;
    }
    return TCL_OK;
}

int PathAnimator::performStayAbove(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 3)
        return usageError(interp, "Usage: stayabove <object-pose> <z-offset>");
    PosableStateBase* posable = nullptr;
    if (resolvePose(interp, argv[1], posable) != TCL_OK)
        return TCL_ERROR;
    auto* object = dynamic_cast<Object*>(posable->getUser());
    if (!object) {
        // A failed call turns staying above off.
        setStayAbove(nullptr, stayAboveOffset);
        Tcl_AppendResult(interp, argv[1], " is not a valid object", (char*)nullptr);
        return TCL_ERROR;
    }
    // The offset is read into a local first, so a bad number leaves both the earlier object and
    // its offset in force. A pose that cannot be resolved does the same; only a pose without an
    // object turns the feature off.
    float offset = 0;
    if (!scriptFloat(interp, "stayabove", argv[2], -FLT_MAX, FLT_MAX, offset))
        return TCL_ERROR;
    setStayAbove(object, offset);
    return TCL_OK;
}

int PathAnimator::performJoystick(int argc, const char** argv, Tcl_Interp* interp) {
    // A missing word becomes an empty string, which matches neither setting and so leads to the
    // usage error.
    const std::string what = argc >= 2 ? argv[1] : "";
    bool* flag = what == "speed" ? &joystickSpeed : what == "heading" ? &joystickHeading : nullptr;
    if (!flag)
        return usageError(interp, "Usage: joystick {speed | heading} [0 | 1]");
    if (argc < 3)
        return answerFlag(interp, *flag);
    *flag = flagWord(argv[2]);
    return TCL_OK;
}

int PathAnimator::listCommands(Tcl_Interp* interp) {
    // The list ends in a space because the animator appends its own words to the same result.
    Tcl_AppendResult(interp,
                     "keyboard speed wrapper offset stayabove advanceLine timeAttribute "
                     "headingAttribute pitchAttribute rollAttribute scaleAttribute ",
                     (char*)nullptr);
    return Animator::listCommands(interp);
}
