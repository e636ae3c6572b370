// The game controller (SDL joystick 0) as an input mediator: on every idle
// event it polls the device and raises axis, button and hat events on its
// own stack. The device is opened on the first poll; without one the
// joystick still mediates but polling does nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/events/InputMediator.h"

class Joystick : public InputMediator {
public:
    // Event codes (bit 31 marks a joystick event).
    static constexpr int BUTTON1 = 0x10000;
    static constexpr int BUTTON2 = 0x20000;
    static constexpr int BUTTON3 = 0x40000;
    static constexpr int BUTTON4 = 0x80000;
    static constexpr int DOWN = 0x100000;
    static constexpr int UP = 0x200000;
    static constexpr int AXIS1 = 0x400000;
    static constexpr int AXIS2 = 0x800000;
    static constexpr int AXIS3 = 0x1000000;
    static constexpr int AXIS4 = 0x2000000;
    static constexpr int HAT = 0x4000000;
    static constexpr int OTHER = 0x8000000;
    static constexpr int JOYSTICK_BIT = static_cast<int>(0x80000000u);

    // What every joystick event's data points to: the counts and the last
    // reported positions (axes in the signed 16-bit range, buttons 0/1,
    // hats as SDL hat bits), and the readings of the current poll.
    struct State {
        int axisCount = 0;
        int buttonCount = 0;
        int hatCount = 0;
        std::vector<int> axisValues;
        std::vector<int> buttonStates;
        std::vector<int> hatValues;
        bool continuous = true;  // a non-zero axis raises on every poll
        std::vector<int> axisReadings;
        std::vector<int> buttonReadings;
        std::vector<int> hatReadings;
    };

    explicit Joystick(const std::string& name);
    // Closes the device and releases SDL's joystick subsystem when this
    // joystick started it.
    ~Joystick() override;

    const char* className() const override { return "Joystick"; }

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // Idle (0): polls, answers 0. An event whose target is this joystick:
    // offered to its stack. Anything else: 0.
    int HandleInput(int type, Event* event) override;
    std::string eventName(int type) override;
    int parseEvent(const std::string& name) override;

    // Reads the device and raises events: axes, then buttons, then hats.
    // Opens the device on first use.
    void poll();

    const State& getState() const { return state; }
    bool isContinuous() const { return state.continuous; }
    void setContinuous(bool on) { state.continuous = on; }
    bool hasDevice() const { return device != nullptr; }

    // The code of axis i, and of button i going down or up.
    static int axisCode(int axis);
    static int buttonCode(int button, bool down);

private:
    friend struct JoystickTestAccess;  // feeds readings without a device

    void open();
    // Compares this poll's readings with the last reported values, stores
    // the changes and raises their events: axes, then buttons, then hats.
    void raiseChanges();
    void raise(int code);

    void* device = nullptr;     // SDL_Joystick*
    bool openTried = false;
    bool startedSubsystem = false;
    State state;
};
