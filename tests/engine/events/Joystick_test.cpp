/*
 * Exercises the joystick's event vocabulary, its dispatch to pushed listeners, its polling and its
 * Tcl sub command. Polling is driven through JoystickTestAccess: attach sizes the state, then each
 * poll replaces the readings and calls raiseChanges, which compares them with the stored values
 * and sends events to the listeners. Those events carry the stick's own state as data. One test
 * depends on SDL not yet being loaded in the process, so polls that run before it matter.
 */
#include "engine/events/Joystick.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"

#include "tests/engine/events/JoystickTestAccess.h"

namespace {

// The codes have the top bit set and do not fit a positive int, so the table holds them unsigned
// and the tests cast them where the int interface needs it.
struct JoystickName {
    unsigned int code;
    const char* name;
};

// Every code has 0x80000000. Buttons 1 to 4 use 0x10000 to 0x80000 together with 0x100000 for down
// or 0x200000 for up, axes 1 to 4 use 0x400000 to 0x2000000, and 0x8000000 marks the others. So
// joystickOtherDown is 0x80000000 + 0x8000000 + 0x100000 = 0x88100000.
const JoystickName joystickNames[] = {
    {0x80110000u, "joystick1Down"},     {0x80120000u, "joystick2Down"},
    {0x80140000u, "joystick3Down"},     {0x80180000u, "joystick4Down"},
    {0x88100000u, "joystickOtherDown"}, {0x80210000u, "joystick1Up"},
    {0x80220000u, "joystick2Up"},       {0x80240000u, "joystick3Up"},
    {0x80280000u, "joystick4Up"},       {0x88200000u, "joystickOtherUp"},
    {0x80400000u, "joystick1Axis"},     {0x80800000u, "joystick2Axis"},
    {0x81000000u, "joystick3Axis"},     {0x82000000u, "joystick4Axis"},
    {0x88000000u, "joystickOtherAxis"}, {0x84000000u, "joystickHat"},
};

TEST(Joystick, NamesAndParsesItsCodes) {
    Joystick& stick = *InputMediator::getJoystick();
    for (const JoystickName& n : joystickNames) {
        const int code = static_cast<int>(n.code);
        EXPECT_EQ(stick.eventName(code), n.name);
        EXPECT_EQ(stick.parseEvent(n.name), code) << n.name;
    }
    // Numbered names end at 4; a fifth button is known only as joystickOtherDown.
    EXPECT_EQ(stick.parseEvent("joystick5Down"), 7);
    EXPECT_EQ(stick.parseEvent("joystick"), 7);
    EXPECT_EQ(stick.eventName(static_cast<int>(0x80000000u)), "unknown");
    // Down without a button bit or the other bit names nothing.
    EXPECT_EQ(stick.eventName(static_cast<int>(0x80100000u)), "unknown");
    // Everything else is the interactor's vocabulary.
    EXPECT_EQ(stick.parseEvent("keyDown"), 0x10);
    EXPECT_EQ(stick.eventName(0x11), "keyDown");
    EXPECT_EQ(stick.parseEvent("Joystick1Down"), 7);
}

// Indices count from 0 while names count from 1. Axis 3 is 0x400000 shifted left by 3, or
// 0x2000000, plus the top bit. From index 4 on, all share the other code, so a listener must look
// in the state to learn which one changed.
TEST(Joystick, CodesOfAxesAndButtons) {
    EXPECT_EQ(Joystick::axisCode(0), static_cast<int>(0x80400000u));
    EXPECT_EQ(Joystick::axisCode(3), static_cast<int>(0x82000000u));
    EXPECT_EQ(Joystick::axisCode(4), static_cast<int>(0x88000000u));
    EXPECT_EQ(Joystick::buttonCode(0, true), static_cast<int>(0x80110000u));
    EXPECT_EQ(Joystick::buttonCode(3, false), static_cast<int>(0x80280000u));
    EXPECT_EQ(Joystick::buttonCode(7, true), static_cast<int>(0x88100000u));
    EXPECT_EQ(Joystick::buttonCode(9, false), static_cast<int>(0x88200000u));
}

TEST(Joystick, OffersOnlyEventsAddressedToIt) {
    Joystick stick("h2Stick");
    RecordingInteractor listener(1);
    stick.push(&listener);

    Event idle(0);
    EXPECT_EQ(stick.HandleInput(0, &idle), 0);  // polls; the idle event goes on
    EXPECT_TRUE(listener.types.empty());

    // This event carries a joystick code but no target, so the stick passes it on without offering
    // it to its listeners.
    Event foreign(static_cast<int>(0x80110000u));
    EXPECT_EQ(stick.HandleInput(foreign.type, &foreign), 0);
    EXPECT_TRUE(listener.types.empty());

    // trigger addresses the event to the stick itself, which is why the same code now reaches the
    // listener.
    stick.trigger(static_cast<int>(0x80110000u));
    EXPECT_EQ(listener.types, std::vector<int>{static_cast<int>(0x80110000u)});

    TclInterp tcl;
    ASSERT_EQ(tcl.tell(stick, {"trigger", "joystickHat"}), TCL_OK) << tcl.result();
    EXPECT_EQ(listener.types.back(), static_cast<int>(0x84000000u));
}

// SDL is opened by the first poll, and only where SDL could find a joystick:
// a device file it looks at, or one SDL_JOYSTICK_DEVICE names.
TEST(Joystick, PollOpensSdlOnlyWhereAJoystickCanBe) {
    const auto sdlLoaded = [] {
        // RTLD_NOLOAD returns a handle only if the library is already resident, so asking does not
        // load it. A handle obtained this way adds a reference, which dlclose gives back.
        void* handle = dlopen("libSDL-1.2.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    // Fails if anything earlier in the process has loaded SDL, since the checks below could then
    // prove nothing.
    ASSERT_FALSE(sdlLoaded());
    bool deviceFiles = false;
    for (const char* path : {"/dev/input/event0", "/dev/input/js0", "/dev/js0"})
        deviceFiles = deviceFiles || access(path, F_OK) == 0;
    // Skipped on machines where a device file or the variable exists, because there the poll may
    // open SDL.
    if (!deviceFiles && !std::getenv("SDL_JOYSTICK_DEVICE")) {
        Joystick without("h2NoDevice");
        without.poll();
        EXPECT_FALSE(without.hasDevice());
        EXPECT_FALSE(sdlLoaded());
    }
    // The path need not exist: having the variable set is enough for the first poll to open SDL.
    setenv("SDL_JOYSTICK_DEVICE", "/nonexistent/joystick", 1);
    Joystick named("h2NamedDevice");
    named.poll();
    unsetenv("SDL_JOYSTICK_DEVICE");
    EXPECT_TRUE(sdlLoaded());
}

TEST(Joystick, PollWithoutADeviceDoesNothing) {
    Joystick stick("h2Idle");
    RecordingInteractor listener(1);
    stick.push(&listener);
    for (int i = 0; i < 3; ++i)
        stick.poll();
    // A machine with a real joystick may deliver events, so silence is required only without one.
    if (!stick.hasDevice()) {
        EXPECT_TRUE(listener.types.empty());
    }
}

TEST(Joystick, ContinuouslyGenerateSubCommand) {
    Joystick stick("h2Continuous");
    TclInterp tcl;
    struct Case {
        std::vector<std::string> words;
        int code;
        const char* result;
    } cases[] = {
        {{"continuouslyGenerate", "axis"}, TCL_OK, "1"},
        {{"continuouslyGenerate", "axis", "0"}, TCL_OK, "0"},
        {{"continuouslyGenerate", "axis", "3"}, TCL_OK, "1"},
        {{"continuouslyGenerate", "axis", "256"}, TCL_OK, "0"},  // kept in 8 bits
        {{"continuouslyGenerate", "axis", "yes"}, TCL_OK, "0"},
        {{"continuouslyGenerate", "button", "1"}, TCL_ERROR, "Usage: continuouslyGenerate axis [value]"},
        {{"continuouslyGenerate"}, TCL_ERROR,
         "Unrecognized command sent to .EventMediator.h2Continuous: continuouslyGenerate\n"
         "Use 'list' to list valid commands."},
    };
    // The cases run in order on one stick, so a setting made by one stays for the next. 3 is
    // reported as 1, 256 keeps only its low 8 bits and becomes 0, and a word that is not a number
    // counts as 0.
    for (const Case& c : cases) {
        EXPECT_EQ(tcl.tell(stick, c.words), c.code);
        EXPECT_EQ(tcl.result(), c.result);
    }
    // The last accepted value was "yes", read as 0; the two failing commands after it left the
    // setting alone.
    EXPECT_FALSE(stick.isContinuous());
    ASSERT_EQ(tcl.tell(stick, {"list"}), TCL_OK);
    EXPECT_EQ(tcl.result(),
              "continuouslyGenerate push pop moveToTop remove trigger listOrder getName list "
              ":<cmd>&<cmd>...");
}

TEST(Joystick, PollsRaiseChangesAxesFirstWithTheStateAsData) {
    Joystick stick("h2Polled");
    // Five axes and six buttons reach past the four numbered ones, so index 4 of each raises an
    // other code. All values start at 0, the state the first poll is compared with.
    JoystickTestAccess::attach(stick, 5, 6, 1);
    RecordingInteractor listener(1);
    stick.push(&listener);
    std::vector<int> axisSeen;
    listener.action = [&](int type, Event* event) {
        // The data points at the live state, not a copy, and the new values are already stored
        // when the event arrives. A listener that needs them later must copy them, as axisSeen
        // does.
        const auto* state = static_cast<const Joystick::State*>(event->data.asPointer());
        EXPECT_EQ(state, &stick.getState());
        EXPECT_EQ(event->target.get(), &stick);
        if (type == Joystick::axisCode(1))
            axisSeen.push_back(state->axisValues[1]);
        return 1;
    };
    const int down1 = Joystick::buttonCode(0, true);
    const int up1 = Joystick::buttonCode(0, false);
    const int down5 = static_cast<int>(0x88100000u);
    const int hat = static_cast<int>(0x84000000u);

    // Button 1 and button 5 pressed, axis 2 deflected, the hat moved.
    JoystickTestAccess::poll(stick, {0, 900, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {4});
    // Axes come first, then buttons, then hats, each in index order. Axes resting at 0 raise
    // nothing.
    EXPECT_EQ(listener.types, (std::vector<int>{Joystick::axisCode(1), down1, down5, hat}));
    EXPECT_EQ(stick.eventName(down5), "joystickOtherDown");
    EXPECT_EQ(axisSeen, std::vector<int>{900});

    // Held: no new button or hat events; the deflected axis repeats.
    listener.types.clear();
    JoystickTestAccess::poll(stick, {0, 900, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {4});
    EXPECT_EQ(listener.types, std::vector<int>{Joystick::axisCode(1)});

    // Without continuous generation a steady axis is reported once.
    stick.setContinuous(false);
    listener.types.clear();
    JoystickTestAccess::poll(stick, {0, 900, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {4});
    EXPECT_TRUE(listener.types.empty());
    // Axis 2 returning to 0 is a change and is reported, as is axis 5 going to -5 under the other
    // code. Button 1 is released; button 5 and the hat keep their values and stay silent.
    JoystickTestAccess::poll(stick, {0, 0, 0, 0, -5}, {0, 0, 0, 0, 1, 0}, {4});
    EXPECT_EQ(listener.types,
              (std::vector<int>{Joystick::axisCode(1), static_cast<int>(0x88000000u), up1}));
    EXPECT_EQ(stick.getState().axisValues, (std::vector<int>{0, 0, 0, 0, -5}));
}

}  // namespace
