// Gives a joystick a device's counts and one poll's readings, as poll does
// after reading SDL, so that the poll's rules can be tested without a
// device (none can be attached here).
#pragma once

#include <utility>
#include <vector>

#include "engine/events/Joystick.h"

struct JoystickTestAccess {
    static void attach(Joystick& stick, int axes, int buttons, int hats) {
        Joystick::State& state = stick.state;
        state.axisCount = axes;
        state.buttonCount = buttons;
        state.hatCount = hats;
        for (auto* values : {&state.axisValues, &state.axisReadings})
            values->assign(static_cast<size_t>(axes), 0);
        for (auto* values : {&state.buttonStates, &state.buttonReadings})
            values->assign(static_cast<size_t>(buttons), 0);
        for (auto* values : {&state.hatValues, &state.hatReadings})
            values->assign(static_cast<size_t>(hats), 0);
    }
    static void poll(Joystick& stick, std::vector<int> axes, std::vector<int> buttons,
                     std::vector<int> hats) {
        stick.state.axisReadings = std::move(axes);
        stick.state.buttonReadings = std::move(buttons);
        stick.state.hatReadings = std::move(hats);
        stick.raiseChanges();
    }
};

