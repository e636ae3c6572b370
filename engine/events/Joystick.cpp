/*
 * Polls the first SDL joystick on idle events and turns the differences from the last reported
 * values into events for this joystick's own stack. An idle event reaches poll, which opens the
 * device the first time, reads it into the readings arrays and lets raiseChanges compare them with
 * the stored values. Each change goes through raise back into HandleInput, now with this joystick
 * as target, and from there down the stack. The state block is shared by all of this, and handlers
 * see it through the event's data. The rest maps codes to names and back and adds one script
 * command.
 */
#include "engine/events/Joystick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <tcl.h>
#include <unistd.h>

#include "engine/events/Event.h"
#include "engine/base/SdlLibrary.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"

namespace {

constexpr unsigned int JOYSTICK = 0x80000000u;
// Bits 16 to 27: four buttons, down, up, four axes, hat and other.
constexpr unsigned int ANY_CONTROL = 0xFFF0000u;
constexpr unsigned int DOWN_CODE = 0x80100000u;
constexpr unsigned int UP_CODE = 0x80200000u;
// The four axis bits (0x3C00000) plus the "other" bit (0x8000000); the hat bit is left out.
constexpr unsigned int ANY_AXIS = 0xBC00000u;
constexpr unsigned int HAT_CODE = 0x84000000u;

// Codes are unsigned here because bit 31 is set in each and would not fit a positive int.
struct NamedCode {
    const char* name;
    unsigned int code;
};

// The joystick's event vocabulary; eventName and parseEvent are inverses on
// these codes.
const NamedCode joystickCodes[] = {
    {"joystick1Down", 0x80110000u},     {"joystick2Down", 0x80120000u},
    {"joystick3Down", 0x80140000u},     {"joystick4Down", 0x80180000u},
    {"joystickOtherDown", 0x88100000u}, {"joystick1Up", 0x80210000u},
    {"joystick2Up", 0x80220000u},       {"joystick3Up", 0x80240000u},
    {"joystick4Up", 0x80280000u},       {"joystickOtherUp", 0x88200000u},
    {"joystick1Axis", 0x80400000u},     {"joystick2Axis", 0x80800000u},
    {"joystick3Axis", 0x81000000u},     {"joystick4Axis", 0x82000000u},
    {"joystickOtherAxis", 0x88000000u}, {"joystickHat", 0x84000000u},
};

// Index 0..3 for the first of the four given bits that is set, 4 for the
// "other" bit, -1 for none.
int firstControl(unsigned int type, const unsigned int (&bits)[4]) {
    for (int i = 0; i < 4; ++i)
        if (type & bits[i])
            return i;
    // Consulted only when none of the four numbered bits is set, so a numbered control wins over
    // "other".
    return (type & static_cast<unsigned int>(Joystick::OTHER)) ? 4 : -1;
}

std::string controlName(int index, const char* what) {
    if (index == 4)
        return std::string("joystickOther") + what;
    // Index 2 with "Axis" gives "joystick3Axis".
    return std::string("joystick") + static_cast<char>('1' + index) + what;
}

// Bit 31 makes the result negative, so joystick codes must be tested by their bits, not by size or
// sign.
int toCode(unsigned int bits) { return static_cast<int>(bits); }

// Reads every control of the device into the three arrays, which are
// already sized to the device's counts.
void readDevice(const SdlLibrary& sdl, SDL_Joystick* stick, std::vector<int>& axes,
                std::vector<int>& buttons, std::vector<int>& hats) {
    // The getters below return what SDL recorded at its last update, so without this call they
    // could repeat old values.
    sdl.JoystickUpdate();
    for (size_t i = 0; i < axes.size(); ++i)
        axes[i] = sdl.JoystickGetAxis(stick, static_cast<int>(i));
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = static_cast<Uint8>(sdl.JoystickGetButton(stick, static_cast<int>(i)));
    for (size_t i = 0; i < hats.size(); ++i)
        hats[i] = static_cast<Uint8>(sdl.JoystickGetHat(stick, static_cast<int>(i)));
}

// Whether SDL could find a joystick here: it looks only at the device
// files below (or the one SDL_JOYSTICK_DEVICE names), so without any of
// them the library need not be opened to learn that there is none.
bool mayHaveJoystick() {
    // The variable may name a device outside the patterns below, so it is enough by itself.
    if (std::getenv("SDL_JOYSTICK_DEVICE"))
        return true;
    char path[32];
    for (const char* pattern : {"/dev/input/event%d", "/dev/input/js%d", "/dev/js%d"})
        for (int i = 0; i < 32; ++i) {
            std::snprintf(path, sizeof path, pattern, i);
            // Tests existence only; a file that cannot be read still counts, and opening the
            // device then reports the failure.
            if (access(path, F_OK) == 0)
                return true;
        }
    return false;
}

}  // namespace

// Kind 1 ends the stack in consume-all, which is why HandleInput must filter what it lets through.
Joystick::Joystick(const std::string& name) : InputMediator(name, 1) {
    state.continuous = true;
}

Joystick::~Joystick() {
    // Only an opened library gives a device or a started subsystem.
    if (device)
        SdlLibrary::get()->JoystickClose(static_cast<SDL_Joystick*>(device));
    device = nullptr;
    if (startedSubsystem)
        SdlLibrary::get()->QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Axis 2 gives 0x400000 << 2 = 0x1000000, so the code is 0x81000000, "joystick3Axis". An index
// outside 0 to 3 gives 0x88000000, shared by all further axes.
int Joystick::axisCode(int axis) {
    if (axis >= 0 && axis < 4)
        return toCode(JOYSTICK | (static_cast<unsigned int>(AXIS1) << axis));
    return toCode(JOYSTICK | static_cast<unsigned int>(OTHER));
}

// Button 1 going down gives 0x80120000, "joystick2Down"; button 5 going up gives 0x88200000,
// "joystickOtherUp". Buttons past the fourth share a code, so the code alone does not tell which
// one moved.
int Joystick::buttonCode(int button, bool down) {
    unsigned int base = JOYSTICK | static_cast<unsigned int>(OTHER);
    if (button >= 0 && button < 4)
        base = JOYSTICK | (static_cast<unsigned int>(BUTTON1) << button);
    return toCode(base | (down ? DOWN_CODE : UP_CODE));
}

// Opens joystick 0 on first use; SDL itself and its joystick subsystem are
// started here rather than at program start.
void Joystick::open() {
    // Set before anything can fail, so an early return is final and idle events do not repeat the
    // whole attempt.
    openTried = true;
    LogScope scope(&theLog(), "Joystick::open");
    if (!mayHaveJoystick()) {
        theLog() << "No joystick detected" << complete;
        return;
    }
    const SdlLibrary* sdl = SdlLibrary::get();
    if (!sdl) {
        theLog() << decLevel << "Problem initializing SDL" << incLevel << complete;
        return;
    }
    // A subsystem already running belongs to someone else, so startedSubsystem stays false and the
    // destructor leaves it running.
    if (!sdl->WasInit(SDL_INIT_JOYSTICK)) {
        if (sdl->InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            theLog() << decLevel << "Problem initializing SDL" << incLevel << complete;
            return;
        }
        startedSubsystem = true;
    }
    const int count = sdl->NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const char* deviceName = sdl->JoystickName(i);
        theLog() << i << ": " << (deviceName ? deviceName : "") << complete;
    }
    if (count <= 0) {
        theLog() << "No joystick detected" << complete;
        return;
    }
    theLog() << "Opening joystick 0" << complete;
    SDL_Joystick* stick = sdl->JoystickOpen(0);
    if (!stick) {
        theLog() << "failed" << complete;
        return;
    }
    device = stick;
    state.axisCount = sdl->JoystickNumAxes(stick);
    state.buttonCount = sdl->JoystickNumButtons(stick);
    state.hatCount = sdl->JoystickNumHats(stick);
    // SDL reports an error as a negative count; converted to size_t below, it would ask for an
    // enormous array.
    if (state.axisCount < 0)
        state.axisCount = 0;
    if (state.buttonCount < 0)
        state.buttonCount = 0;
    if (state.hatCount < 0)
        state.hatCount = 0;
    theLog() << "Number of Axes: " << state.axisCount << complete;
    theLog() << "Number of Buttons: " << state.buttonCount << complete;
    theLog() << "Number of Hats: " << state.hatCount << complete;
    state.axisValues.assign(static_cast<size_t>(state.axisCount), 0);
    state.buttonStates.assign(static_cast<size_t>(state.buttonCount), 0);
    state.hatValues.assign(static_cast<size_t>(state.hatCount), 0);
    state.axisReadings.assign(static_cast<size_t>(state.axisCount), 0);
    state.buttonReadings.assign(static_cast<size_t>(state.buttonCount), 0);
    state.hatReadings.assign(static_cast<size_t>(state.hatCount), 0);
    // The first reading is stored as already reported, so a button held down at this moment raises
    // no event until it changes.
    readDevice(*sdl, stick, state.axisValues, state.buttonStates, state.hatValues);
}

void Joystick::poll() {
    if (!openTried)
        open();
    if (!device)
        return;
    // Reads into the readings arrays, leaving the last reported values intact for the comparison.
    readDevice(*SdlLibrary::get(), static_cast<SDL_Joystick*>(device), state.axisReadings,
               state.buttonReadings, state.hatReadings);
    raiseChanges();
}

void Joystick::raiseChanges() {
    for (int i = 0; i < state.axisCount; ++i) {
        const int reading = state.axisReadings[i];
        // With continuous on, an axis held at 12000 raises an event on each poll. Back at 0 it
        // differs from the stored 12000 and raises one last event, then stays silent.
        if (reading != state.axisValues[i] || (state.continuous && reading != 0)) {
            state.axisValues[i] = reading;
            raise(axisCode(i));
        }
    }
    for (int i = 0; i < state.buttonCount; ++i) {
        const int reading = state.buttonReadings[i];
        if (reading != state.buttonStates[i]) {
            // Stored before raising, so a handler finds the new value in the state. Controls later
            // in the order still show their previous value there, though the readings arrays
            // already hold the whole poll.
            state.buttonStates[i] = reading;
            raise(buttonCode(i, reading == 1));
        }
    }
    for (int i = 0; i < state.hatCount; ++i) {
        const int reading = state.hatReadings[i];
        if (reading != state.hatValues[i]) {
            state.hatValues[i] = reading;
            // All hats share this code; a handler learns the position from hatValues.
            raise(toCode(HAT_CODE));
        }
    }
}

// A joystick event goes to the interactors stacked on this joystick only;
// its data points to the state block.
void Joystick::raise(int code) {
    // The event is freed when this method returns. Its data points into this joystick and is no
    // copy, so a pointer kept by a handler shows the values of later polls.
    std::unique_ptr<Event> event(new Event(code));
    event->data = static_cast<const void*>(&state);
    // HandleInput drops events without this target, so it must be set before the call.
    event->target = this;
    HandleInput(code, event.get());
}

int Joystick::HandleInput(int type, Event* event) {
    if (type == EventCode::Idle) {
        poll();
        // Answers 0 so that the idle event goes on to the other interactors.
        return 0;
    }
    // This joystick is itself stacked on the global mediator and is offered events meant for
    // others. Passing those to its stack would let the consume-all interactor at the bottom take
    // them.
    if (event && event->target.get() == this)
        return InputMediator::HandleInput(type, event);
    return 0;
}

std::string Joystick::eventName(int type) {
    const unsigned int bits = static_cast<unsigned int>(type);
    if (!(bits & JOYSTICK))
        return InputMediator::eventName(type);
    if (!(bits & ANY_CONTROL))
        return "unknown";
    static const unsigned int buttons[4] = {0x10000u, 0x20000u, 0x40000u, 0x80000u};
    static const unsigned int axes[4] = {0x400000u, 0x800000u, 0x1000000u, 0x2000000u};
    // Down and up are tested before the axes because ANY_AXIS includes the "other" bit: 0x88100000
    // would otherwise be named "joystickOtherAxis" instead of "joystickOtherDown".
    if ((bits & DOWN_CODE) == DOWN_CODE) {
        const int index = firstControl(bits, buttons);
        if (index >= 0)
            return controlName(index, "Down");
    }
    if ((bits & UP_CODE) == UP_CODE) {
        const int index = firstControl(bits, buttons);
        if (index >= 0)
            return controlName(index, "Up");
    }
    if (bits & ANY_AXIS) {
        const int index = firstControl(bits, axes);
        if (index >= 0)
            return controlName(index, "Axis");
    }
    // Compares the whole code, so a hat bit combined with anything else is not named as a hat.
    if (bits == HAT_CODE)
        return "joystickHat";
    return "unknown";
}

int Joystick::parseEvent(const std::string& name) {
    if (name.compare(0, 8, "joystick") != 0)
        return InputMediator::parseEvent(name);
    // A name that begins with "joystick" but is not in the table ends as Unknown and is not passed
    // to the base class.
    for (const NamedCode& entry : joystickCodes)
        if (name == entry.name)
            return toCode(entry.code);
    return EventCode::Unknown;
}

// continuouslyGenerate axis [value]: with a value, sets whether a non-zero
// axis raises an event on every poll; answers the setting as 0 or 1.
int Joystick::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // The command word without an argument does not match here and goes to the base class.
    if (argc >= 2 && std::strcmp(argv[0], "continuouslyGenerate") == 0) {
        if (std::strcmp(argv[1], "axis") != 0) {
            Tcl_AppendResult(interp, "Usage: continuouslyGenerate axis [value]", (char*)nullptr);
            return TCL_ERROR;
        }
        if (argc >= 3)
            state.continuous = static_cast<unsigned char>(std::atoi(argv[2])) != 0;
        Tcl_SetObjResult(interp, Tcl_NewIntObj(state.continuous ? 1 : 0));
        return TCL_OK;
    }
    return InputMediator::perform(argc, argv, interp);
}

int Joystick::listCommands(Tcl_Interp* interp) {
    // The trailing space separates this name from those the base class appends to the same result.
    Tcl_AppendResult(interp, "continuouslyGenerate ", (char*)nullptr);
    return InputMediator::listCommands(interp);
}
