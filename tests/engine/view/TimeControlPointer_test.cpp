// The time bar's pointer control on a bar without a widget, driven by a
// clock the tests set: the wheel, the time-line drag, the glide and the
// shuttle of the middle button, the buttons, and what a bar without a
// slider ignores.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <tcl.h>

#include "engine/base/RTSource.h"
#include "engine/events/Event.h"
#include "engine/view/TimeControl.h"
#include "utilities/Addressable.h"
#include "utilities/BBox.h"

namespace {

double pointerNow = 1000.0;
double pointerClock() { return pointerNow; }

class PointerFeed : public Addressable, public RTSource {
public:
    PointerFeed() : Addressable("pointerFeed") {}
};

constexpr int MOUSE_DOWN = EventCode::FromWindow | EventCode::Down;
constexpr int MOUSE_UP = EventCode::FromWindow | EventCode::Up;
constexpr int MOTION = EventCode::FromWindow | EventCode::Motion;

class TimeBarPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointerNow = 1000.0;
        TimeControl::setClockFunction(&pointerClock);
        tcl = Tcl_CreateInterp();
        bar = new TimeControl(tcl);
        box.start = 0.0;
        box.end = 1e6;
        bar->setTimeRange(&box);
        bar->setTimeAndScale(500.0, 1.0);
        // The pointer control uses the seconds per pixel of the last drawing.
        idle();
    }
    void TearDown() override {
        delete bar;
        Tcl_DeleteInterp(tcl);
        TimeControl::setClockFunction(nullptr);
    }
    int send(int type, int x, int y, int data = 0, int state = 0) {
        Event event(bar, type);
        event.x = x;
        event.y = y;
        event.data = EventValue(data);
        event.modifier = EventValue(state);
        return bar->HandleInput(type, &event);
    }
    int press(int button, int x, int y, int state = 0) {
        const int bit = button <= 3 ? (0x20 << button) : 0;
        return send(MOUSE_DOWN | bit, x, y, button, state);
    }
    int release(int button, int x, int y) {
        return send(MOUSE_UP | (0x20 << button), x, y, button);
    }
    // As an idle pass: the scene advances the bar, then the idle event.
    int idle() {
        bar->updateTime(true);
        Event event(bar, EventCode::Idle);
        return bar->HandleInput(EventCode::Idle, &event);
    }

    Tcl_Interp* tcl = nullptr;
    TimeControl* bar = nullptr;
    BBox box;
};

TEST_F(TimeBarPointerTest, TheWheelSetsTheRateByItsModifiers) {
    struct Case {
        int button;
        int state;
        double factor;
    };
    const Case cases[] = {
        {5, 0, 1.25},
        {4, 0, 0.8},
        {5, 1, 1.0526315789473684},
        {4, 1, 0.95},
        {5, 4, 1.6666666666666667},
        {4, 4, 0.6},
        {5, 5, 1.6666666666666667},  // Control wins over Shift
    };
    for (const Case& c : cases) {
        bar->setTimeAndScale(500.0, 2.0);
        EXPECT_EQ(1, press(c.button, 10, 10, c.state)) << c.button << " " << c.state;
        EXPECT_DOUBLE_EQ(2.0 * c.factor, bar->getRate()) << c.button << " " << c.state;
        // The time goes on from where it was.
        EXPECT_EQ(500.0, TimeControl::getTime());
    }
}

TEST_F(TimeBarPointerTest, DraggingTheTimeLineMovesAndHoldsTheTime) {
    ASSERT_DOUBLE_EQ(0.02, bar->getSecondsPerPixel());
    EXPECT_EQ(1, press(1, 300, 10));
    EXPECT_TRUE(bar->isDragging());
    // 50 pixels right at rate 1: one second back.
    EXPECT_EQ(0, send(MOTION, 350, 10));
    EXPECT_DOUBLE_EQ(499.0, TimeControl::getTime());
    // The clock runs on; the held time does not.
    pointerNow += 5.0;
    idle();
    EXPECT_DOUBLE_EQ(499.0, TimeControl::getTime());
    // Beyond 100 pixels away vertically the span widens: 160 away is a
    // zoom of (160 - 100) / 3 + 1 = 21.
    send(MOTION, 350, 170);
    EXPECT_DOUBLE_EQ(21.0, bar->getRate());
    EXPECT_DOUBLE_EQ(499.0, TimeControl::getTime());
    // The release ends the drag and gives the rate back.
    EXPECT_EQ(0, release(1, 350, 170));
    EXPECT_FALSE(bar->isDragging());
    EXPECT_EQ(1.0, bar->getRate());
    pointerNow += 2.0;
    bar->updateTime(false);
    EXPECT_DOUBLE_EQ(501.0, TimeControl::getTime());
}

TEST_F(TimeBarPointerTest, TheMiddleButtonGlidesThereInAQuarterSecond) {
    bar->stop();
    // 100 pixels right of the middle of a 400-pixel bar: 2 s on.
    press(2, 300, 10);
    EXPECT_TRUE(bar->isGliding());
    pointerNow += 0.125;
    idle();
    EXPECT_NEAR(501.0, TimeControl::getTime(), 1e-9);
    pointerNow += 0.2;
    idle();
    EXPECT_DOUBLE_EQ(502.0, TimeControl::getTime());
    EXPECT_FALSE(bar->isGliding());
    // A press in the lower half glides nowhere.
    press(2, 300, 30);
    EXPECT_FALSE(bar->isGliding());
}

TEST_F(TimeBarPointerTest, TheShuttleSpeedsUpOrDownOutsideItsDeadZone) {
    press(2, 200, 15);
    release(2, 200, 15);
    press(2, 200, 15);
    struct Case {
        int y;
        double direction;
    };
    for (const Case& c : {Case{25, 0.0}, Case{5, 0.0}, Case{26, 1.0}, Case{4, -1.0}}) {
        send(MOTION, 200, c.y);
        EXPECT_EQ(c.direction, bar->getShuttleDirection()) << c.y;
    }
    // Half a second of clock at direction -1: the rate divided by 1.5.
    const double rate = bar->getRate();
    pointerNow += 0.5;
    idle();
    EXPECT_DOUBLE_EQ(rate / 1.5, bar->getRate());
    release(2, 200, 4);
    EXPECT_EQ(0.0, bar->getShuttleDirection());
    // A press on the top row glides but starts no shuttle.
    press(2, 200, 0);
    send(MOTION, 200, 40);
    EXPECT_EQ(0.0, bar->getShuttleDirection());
}

TEST_F(TimeBarPointerTest, TheButtonsByTheirBands) {
    // Reverse, pause, forward, normal speed.
    press(1, 0, 30);
    EXPECT_LT(bar->getRate(), 0.0);
    press(1, 27, 30);
    EXPECT_LT(bar->getRate(), 0.0);  // already backwards
    press(1, 28, 30);
    EXPECT_TRUE(bar->isStopped());
    press(1, 55, 30);
    EXPECT_FALSE(bar->isStopped());
    press(1, 56, 30);
    EXPECT_GT(bar->getRate(), 0.0);
    bar->multiplyScale(3.0);
    bar->stop();
    press(1, 111, 30);
    EXPECT_EQ(1.0, bar->getRate());
    EXPECT_FALSE(bar->isStopped());
    EXPECT_EQ(500.0, TimeControl::getTime());
    // Real time only with a source.
    press(1, 139, 30);
    EXPECT_FALSE(bar->isRealTime());
    PointerFeed feed;
    feed.setTime(7000.0);
    bar->setRTSource(&feed);
    press(1, 112, 30);
    EXPECT_TRUE(bar->isRealTime());
    press(1, 140, 30);
    EXPECT_TRUE(bar->isRealTime());
    bar->setRTSource(nullptr);
}

TEST_F(TimeBarPointerTest, WithoutASliderNothingIsGrabbedOrPaged) {
    // Nothing was drawn: the bar has no slider.
    ASSERT_LE(bar->getSliderWidth(), 0);
    for (int x : {0, 150, 200, 399}) {
        press(1, x, 35);
        EXPECT_FALSE(bar->isDragging()) << x;
        send(MOTION, x + 300, 35);
        pointerNow += 1.0;
        idle();
        EXPECT_TRUE(std::isfinite(TimeControl::getTime())) << x;
        release(1, x + 300, 35);
    }
}

TEST_F(TimeBarPointerTest, RatesThatWouldOverflowAreRefused) {
    for (int i = 0; i < 2000; ++i)
        press(5, 10, 10, 4);
    EXPECT_TRUE(std::isfinite(bar->getRate()));
    EXPECT_GT(bar->getRate(), 1e300);
    pointerNow += 1.0;
    idle();
    press(2, 399, 10);
    pointerNow += 1.0;
    idle();
    send(MOTION, 399, 200);
    idle();
    EXPECT_TRUE(std::isfinite(TimeControl::getTime()));
    EXPECT_TRUE(std::isfinite(bar->getOffset()));
}

}  // namespace
