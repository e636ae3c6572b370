// The joystick as scripts use it: handlers made with `tq event handler
// create` and pushed on the joystick with `tq tellObject`, which read the
// stick's positions through %J, and continuouslyGenerate told the same way.
// The readings are fed where SDL's would be read (no device is attached
// here).
#include <gtest/gtest.h>

#include <string>

#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "tests/engine/events/JoystickTestAccess.h"
#include "tests/tq/TqCommandTestSupport.h"

namespace {

class TqJoystickTest : public TqInterpTest {
protected:
    void SetUp() override {
        TqInterpTest::SetUp();
        JoystickTestAccess::attach(stick, 3, 5, 1);
        stick.setContinuous(true);
    }
    void TearDown() override {
        eval("foreach h {jsAxis} {"
             "catch {tq tellObject .EventMediator.joystick remove $h}; "
             "catch {tq event handler delete $h}}");
        JoystickTestAccess::attach(stick, 0, 0, 0);
        stick.setContinuous(true);
        TqInterpTest::TearDown();
    }
    std::string seen() {
        eval("set ::seen");
        return result;
    }
    Joystick& stick = *InputMediator::getJoystick();
};

}  // namespace

TEST_F(TqJoystickTest, HandlersReadTheSticksPositionsThroughJ) {
    ASSERT_EQ(TCL_OK, eval("set ::seen {}"));
    // The joystick offers its stack only its own events: a handler for
    // every event pushed there sees them all and tells them apart by %T.
    ASSERT_EQ(TCL_OK, eval("tq event handler create jsAxis "
                           "{lappend ::seen [list %T %JA %JA2 %JB %JB1 %JB5 %JH1 %JA9]; return 1}"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.joystick push jsAxis"));

    // Axis 2 deflected with button 1 held and the hat up-right; button 5
    // pressed.
    JoystickTestAccess::poll(stick, {0, -1200, 0}, {1, 0, 0, 0, 1}, {3});
    // Each control is stored as its event is raised: axes, buttons, hats.
    EXPECT_EQ(seen(), "{joystick2Axis 3 -1200 5 0 0 0 {}} {joystick1Down 3 -1200 5 1 0 0 {}} "
                      "{joystickOtherDown 3 -1200 5 1 1 0 {}} {joystickHat 3 -1200 5 1 1 3 {}}");
    // Held: a deflected axis is reported on every poll, the buttons and
    // the hat only when they change.
    eval("set ::seen {}");
    JoystickTestAccess::poll(stick, {0, -1200, 0}, {0, 0, 0, 0, 1}, {3});
    EXPECT_EQ(seen(), "{joystick2Axis 3 -1200 5 1 1 3 {}} {joystick1Up 3 -1200 5 0 1 3 {}}");

    // Without continuous generation a steady axis is reported once.
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.joystick continuouslyGenerate axis 0"));
    EXPECT_EQ(result, "0");
    eval("set ::seen {}");
    JoystickTestAccess::poll(stick, {0, -1200, 0}, {0, 0, 0, 0, 1}, {3});
    EXPECT_EQ(seen(), "");
    JoystickTestAccess::poll(stick, {0, 40, 0}, {0, 0, 0, 0, 1}, {3});
    EXPECT_EQ(seen(), "{joystick2Axis 3 40 5 0 1 3 {}}");
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.joystick continuouslyGenerate axis"));
    EXPECT_EQ(result, "0");
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.joystick continuouslyGenerate axis 1"));
    EXPECT_EQ(result, "1");
    EXPECT_TRUE(stick.isContinuous());
}
