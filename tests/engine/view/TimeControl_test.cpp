// The time bar's time model and `tqtime` in a real interpreter, driven by a
// clock the tests set; and the bar's widget in a real Tk with Togl (under
// Xvfb).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <tcl.h>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/RTSource.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/WindowMediator.h"
#include "tq/tqCommandInterface.h"
#include "tests/engine/view/TkTestSupport.h"
#include "utilities/Addressable.h"
#include "utilities/BBox.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

double fakeNow = 1000.0;
double fakeClock() { return fakeNow; }

// A live feed: an addressable thing with its own clock.
class FeedSource : public Addressable, public RTSource {
public:
    explicit FeedSource(const std::string& name) : Addressable(name) {}
};

class TimeControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = 1000.0;
        TimeControl::setClockFunction(&fakeClock);
        tcl = Tcl_CreateInterp();
        bar = new TimeControl(tcl);
        eval("proc countWrite {name args} {incr ::writes($name)}");
    }
    void TearDown() override {
        delete bar;
        Tcl_DeleteInterp(tcl);
        TimeControl::setClockFunction(nullptr);
    }
    int eval(const std::string& script) {
        const int code = Tcl_EvalEx(tcl, script.c_str(), -1, TCL_EVAL_GLOBAL);
        result = Tcl_GetStringResult(tcl);
        return code;
    }
    std::string answer(const std::string& script) {
        EXPECT_EQ(TCL_OK, eval(script)) << script << ": " << result;
        return result;
    }
    void range(double start, double end) {
        box.start = start;
        box.end = end;
        bar->setTimeRange(&box);
    }
    // Moves the clock on and lets the bar update as an idle pass does.
    void advance(double seconds) {
        fakeNow += seconds;
        bar->updateTime(false);
    }

    Tcl_Interp* tcl = nullptr;
    TimeControl* bar = nullptr;
    BBox box;
    std::string result;
};

TEST_F(TimeControlTest, StartsAtRateOneWithRepeatAndLinksItsVariables) {
    EXPECT_EQ(0.0, TimeControl::getTime());
    EXPECT_EQ(1.0, bar->getRate());
    EXPECT_EQ(0.0, bar->getOffset());
    EXPECT_TRUE(bar->getRepeat());
    EXPECT_FALSE(bar->isStopped());
    EXPECT_EQ(nullptr, bar->getRTSource());
    EXPECT_EQ("TQtimestr TQtime currentTQtime", answer("set globalVariables"));
    // The text and currentTQtime are the program's: scripts cannot write them.
    EXPECT_EQ(TCL_ERROR, eval("set TQtimestr x"));
    EXPECT_EQ(TCL_ERROR, eval("set currentTQtime 3"));
    bar->updateTime(false);
    EXPECT_EQ("1000.0", answer("set currentTQtime"));
    EXPECT_EQ(TimeControl::getTimeText(), answer("set TQtimestr"));
}

TEST_F(TimeControlTest, SubCommandAnswersAndArgumentErrors) {
    struct Case {
        const char* script;
        int code;
        const char* result;
    };
    const Case cases[] = {
        {"tqtime", TCL_ERROR, ""},
        {"tqtime timescale", TCL_OK, "1.000000"},
        {"tqtime timescale 0.5 0.7", TCL_ERROR, "Usage: tqtime timescale [newscale]"},
        {"tqtime multscale", TCL_ERROR, ""},
        {"tqtime multscale 2 3", TCL_ERROR, ""},
        {"tqtime timezone", TCL_ERROR, ""},
        {"tqtime timezone 1 2", TCL_ERROR, ""},
        {"tqtime set", TCL_ERROR, ""},
        {"tqtime get", TCL_OK, "0.000000"},
        {"tqtime play", TCL_OK, ""},
        {"tqtime rev", TCL_OK, ""},
        {"tqtime repeat", TCL_OK, ""},
        {"tqtime dontrepeat", TCL_OK, ""},
        {"tqtime rt", TCL_OK, ""},
        {"tqtime startloop", TCL_OK, ""},
        {"tqtime endloop", TCL_OK, ""},
        {"tqtime loop", TCL_OK, ""},
        {"tqtime dontloop", TCL_OK, ""},
        {"tqtime stop", TCL_OK, ""},
        {"tqtime Get", TCL_ERROR,
         "tqtime Get \nnot yet supported\n"
         "Choose from timescale, play, stop, rev, repeat, dontrepeat, rt, endloop,\n"
         "loop, dontloop, startloop, multscale, timezone, get, and set.\n"},
        {"tqtime {} {a b}", TCL_ERROR,
         "tqtime  a b \nnot yet supported\n"
         "Choose from timescale, play, stop, rev, repeat, dontrepeat, rt, endloop,\n"
         "loop, dontloop, startloop, multscale, timezone, get, and set.\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.script);
        EXPECT_EQ(item.code, eval(item.script));
        EXPECT_EQ(item.result, result);
    }
}

TEST_F(TimeControlTest, RatesBelowOneMillionthKeepTheirSign) {
    EXPECT_EQ("", answer("tqtime multscale 0"));
    EXPECT_EQ(-1e-6, bar->getRate());
    EXPECT_EQ("-0.000001", answer("tqtime timescale"));
    answer("tqtime set 100 0.0000001");
    EXPECT_EQ(1e-6, bar->getRate());
    EXPECT_EQ("100.000000", answer("tqtime get"));
    answer("tqtime set 100 0");
    EXPECT_EQ(-1e-6, bar->getRate());
    answer("tqtime set 100 -0.00000001");
    EXPECT_EQ(-1e-6, bar->getRate());
    // Without its scale word set keeps the rate; words after it are ignored.
    answer("tqtime set 7 3");
    answer("tqtime set 8");
    EXPECT_EQ(3.0, bar->getRate());
    answer("tqtime set 9 2 5");
    EXPECT_EQ(3.0, bar->getRate());
    EXPECT_EQ("9.000000", answer("tqtime get"));
}

TEST_F(TimeControlTest, SetJumpsAndTheTimeGoesOnFromThere) {
    answer("tqtime set 100 2");
    EXPECT_EQ("100.000000", answer("tqtime get"));
    advance(5);
    EXPECT_EQ(110.0, TimeControl::getTime());
    EXPECT_EQ(100.0, bar->getPreviousTime());
    answer("tqtime rev");
    advance(1);
    EXPECT_EQ(108.0, TimeControl::getTime());
    answer("tqtime multscale 0.5");
    EXPECT_EQ(-1.0, bar->getRate());
    advance(3);
    EXPECT_EQ(105.0, TimeControl::getTime());
    answer("tqtime play");
    advance(2);
    EXPECT_EQ(107.0, TimeControl::getTime());
    EXPECT_EQ(1.0, bar->getRate());
}

TEST_F(TimeControlTest, HeldTimeStaysButJumpsStillMoveIt) {
    range(0, 100);
    answer("tqtime set 10");
    answer("tqtime stop");
    advance(20);
    EXPECT_EQ(10.0, TimeControl::getTime());
    // A jump to the middle of the range also while stopped, and it stays.
    answer("tqtime timescale 0.5");
    EXPECT_EQ(50.0, TimeControl::getTime());
    advance(30);
    EXPECT_EQ(50.0, TimeControl::getTime());
    EXPECT_EQ("0.5", answer("set TQtime"));
    // Recording holds the time as well.
    TimeControlTest::TearDown();
    SetUp();
    answer("tqtime set 10");
    bar->holdForRecording(true);
    advance(20);
    EXPECT_EQ(10.0, TimeControl::getTime());
    // Two holds (two windows recording): the time stands until both are
    // given back, and a give-back too many is none.
    bar->holdForRecording(true);
    bar->holdForRecording(false);
    advance(5);
    EXPECT_EQ(10.0, TimeControl::getTime());
    bar->holdForRecording(false);
    bar->holdForRecording(false);
    advance(1);
    EXPECT_EQ(11.0, TimeControl::getTime());
    bar->holdForRecording(true);
    advance(1);
    EXPECT_EQ(11.0, TimeControl::getTime());
    bar->holdForRecording(false);
}

TEST_F(TimeControlTest, AMastersOffsetAndRateMoveAHeldBarWhichStaysHeld) {
    // A synchronisation master's time is clock x rate + offset. A running
    // bar follows it; a paused one takes the time it makes now and holds
    // it, and runs on from there at the master's rate once it plays.
    struct Case {
        bool held;
        double offset, rate;
    };
    const Case cases[] = {{false, 5000.0, 0.0}, {false, 100.0, 2.0}, {true, 5000.0, 0.0},
                          {true, 100.0, 2.0}, {true, -3.0e9, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "held " << c.held << " rate " << c.rate);
        answer("tqtime set 77 1");
        if (c.held)
            answer("tqtime stop");
        advance(3);
        bar->setOffsetAndScale(c.offset, c.rate);
        const double now = c.offset + c.rate * fakeNow;
        EXPECT_EQ(now, TimeControl::getTime());
        EXPECT_EQ(c.offset, bar->getOffset());
        EXPECT_EQ(c.rate, bar->getRate());
        advance(10);
        EXPECT_EQ(c.held ? now : c.offset + c.rate * fakeNow, TimeControl::getTime());
        EXPECT_EQ(c.held, bar->isStopped());
        TimeControlTest::TearDown();
        SetUp();
    }
}

TEST_F(TimeControlTest, EqualRangeEndsBoundNothingAndTheTimeSetRunsOn) {
    // No timed object yet: the bar starts on the clock, and a time set
    // is kept and runs on at its rate.
    range(50, 50);
    bar->updateTime(false);
    EXPECT_EQ(fakeNow, TimeControl::getTime());
    answer("tqtime set 10 3");
    EXPECT_EQ(3.0, bar->getRate());
    EXPECT_EQ(10.0, TimeControl::getTime());
    advance(5);
    EXPECT_EQ(25.0, TimeControl::getTime());
    answer("tqtime stop");
    advance(5);
    EXPECT_EQ(25.0, TimeControl::getTime());
    EXPECT_EQ("1.0", answer("set TQtime"));
    // Once a timed object gives the range ends, the time set is bounded.
    answer("tqtime play");
    answer("tqtime set 150");
    range(100, 200);
    advance(0);
    EXPECT_EQ(150.0, TimeControl::getTime());
    EXPECT_EQ("0.5", answer("set TQtime"));
}

TEST_F(TimeControlTest, ATimeSetReadsBackExactlyAtAnyClockAndRate) {
    // A wall clock of today: a record exactly at the time set is in force.
    fakeNow = 1765843200.123;
    for (const char* rate : {"1", "3", "1e10", "-1e10", "0.001"}) {
        SCOPED_TRACE(rate);
        answer(std::string("tqtime set 150 ") + rate);
        EXPECT_EQ(150.0, TimeControl::getTime());
        EXPECT_EQ("150.000000", answer("tqtime get"));
        bar->updateTime(false);
        EXPECT_EQ(150.0, TimeControl::getTime());
        // Held, it stays exactly there however long the clock runs.
        answer("tqtime stop");
        for (int i = 0; i < 5; ++i)
            advance(0.001 * (i + 1));
        EXPECT_EQ(150.0, TimeControl::getTime());
        answer("tqtime play");
        answer("tqtime stop");
        advance(0.5);
        EXPECT_EQ(150.0, TimeControl::getTime());
        TimeControlTest::TearDown();
        SetUp();
        fakeNow = 1765843200.123;
    }
    // At a rate of 1e10 the time moves 1e7 s per millisecond of clock
    // (as closely as a clock of today holds a millisecond).
    answer("tqtime set 150 1e10");
    advance(0.001);
    EXPECT_NEAR(150.0 + 1e7, TimeControl::getTime(), 1e4);
    // The offset a synchronisation master sends still makes its time.
    EXPECT_NEAR(TimeControl::getTime(), bar->getClock() * bar->getRate() + bar->getOffset(),
                1e-9 * std::fabs(bar->getClock() * bar->getRate()));
}

TEST_F(TimeControlTest, PassingAnEndWrapsWithRepeatAndStopsWithout) {
    range(0, 100);
    answer("tqtime set 90");
    advance(20);
    EXPECT_EQ(0.0, TimeControl::getTime());
    EXPECT_FALSE(bar->isStopped());
    EXPECT_EQ("0.0", answer("set TQtime"));

    answer("tqtime set 10");
    answer("tqtime rev");
    advance(20);
    EXPECT_EQ(100.0, TimeControl::getTime());

    answer("tqtime play");
    answer("tqtime dontrepeat");
    answer("tqtime set 90");
    advance(20);
    EXPECT_EQ(100.0, TimeControl::getTime());
    EXPECT_TRUE(bar->isStopped());
    advance(10);
    EXPECT_EQ(100.0, TimeControl::getTime());
    // play sets the rate but the time stays held.
    answer("tqtime play");
    advance(10);
    EXPECT_EQ(100.0, TimeControl::getTime());

    TimeControlTest::TearDown();
    SetUp();
    range(0, 100);
    answer("tqtime dontrepeat");
    answer("tqtime set 5 -1");
    advance(10);
    EXPECT_EQ(0.0, TimeControl::getTime());
    EXPECT_TRUE(bar->isStopped());
}

TEST_F(TimeControlTest, LoopRunsOnlyOverASectionWithLength) {
    range(0, 1000);
    answer("tqtime set 20");
    answer("tqtime startloop");
    answer("tqtime endloop");
    answer("tqtime loop");
    EXPECT_FALSE(bar->isLooping());
    advance(30);
    EXPECT_EQ(50.0, TimeControl::getTime());

    answer("tqtime set 20");
    answer("tqtime startloop");
    answer("tqtime set 40");
    answer("tqtime endloop");
    answer("tqtime loop");
    EXPECT_TRUE(bar->isLooping());
    EXPECT_EQ(20.0, bar->getLoopBegin());
    EXPECT_EQ(40.0, bar->getLoopEnd());
    advance(5);
    EXPECT_EQ(20.0, TimeControl::getTime());
    advance(5);
    EXPECT_EQ(25.0, TimeControl::getTime());
    answer("tqtime dontloop");
    advance(20);
    EXPECT_EQ(45.0, TimeControl::getTime());
}

TEST_F(TimeControlTest, TheTextIsPushedOnlyWhenItChanges) {
    eval("trace add variable TQtimestr write {countWrite TQtimestr}");
    eval("trace add variable currentTQtime write {countWrite currentTQtime}");
    bar->updateTime(false);
    bar->updateTime(false);
    bar->updateTime(false);
    EXPECT_EQ("1 3", answer("list $writes(TQtimestr) $writes(currentTQtime)"));
    // At rate 1 the text shows whole seconds.
    fakeNow = 1000.4;
    bar->updateTime(false);
    EXPECT_EQ("1 4", answer("list $writes(TQtimestr) $writes(currentTQtime)"));
    fakeNow = 1001.0;
    bar->updateTime(false);
    EXPECT_EQ("2 5", answer("list $writes(TQtimestr) $writes(currentTQtime)"));
    EXPECT_EQ("Thu Jan  1 00:16:41 1970", answer("set TQtimestr"));
}

TEST_F(TimeControlTest, ANewTimeZoneShowsAtOnceAlsoWhileHeld) {
    answer("tqtime set 0");
    answer("tqtime stop");
    advance(10);
    EXPECT_EQ("Thu Jan  1 00:00:00 1970", answer("set TQtimestr"));
    answer("tqtime timezone 2");
    EXPECT_EQ(2.0f, bar->getTimeZone());
    EXPECT_EQ("Thu Jan  1 02:00:00 1970", answer("set TQtimestr"));
    advance(10);
    EXPECT_EQ("Thu Jan  1 02:00:00 1970", answer("set TQtimestr"));
    answer("tqtime timezone -1.5");
    EXPECT_EQ("Wed Dec 31 22:30:00 1969", answer("set TQtimestr"));
}

TEST_F(TimeControlTest, NumbersThatWouldSpoilTheTimeAreRefused) {
    // Before any update the rate would still multiply a clock of 0: the
    // check is against the time the next update would make.
    EXPECT_EQ(TCL_ERROR, eval("tqtime multscale 1e306"));
    EXPECT_EQ("tqtime: the time would leave the range of numbers", result);
    EXPECT_EQ(1.0, bar->getRate());
    answer("tqtime set 100 2");
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"tqtime set nan", "tqtime set: time \"nan\" is not a finite number"},
        {"tqtime set 5 inf", "tqtime set: rate \"inf\" is not a finite number"},
        {"tqtime set abc", "tqtime set: time \"abc\" is not a finite number"},
        {"tqtime set 5 2x", "tqtime set: rate \"2x\" is not a finite number"},
        {"tqtime timescale -inf", "tqtime timescale: fraction \"-inf\" is not a finite number"},
        {"tqtime timescale half", "tqtime timescale: fraction \"half\" is not a finite number"},
        {"tqtime multscale 1e999", "tqtime multscale: factor \"1e999\" is not a finite number"},
        {"tqtime multscale {}", "tqtime multscale: factor \"\" is not a finite number"},
        {"tqtime timezone nan", "tqtime timezone: hours \"nan\" is not a finite number"},
        {"tqtime timezone 1e300", "tqtime timezone: hours \"1e300\" is out of range"},
        {"tqtime set 1e308 1e306", "tqtime: the time would leave the range of numbers"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.script);
        EXPECT_EQ(TCL_ERROR, eval(item.script));
        EXPECT_EQ(item.message, result);
        EXPECT_EQ(2.0, bar->getRate());
        EXPECT_EQ("100.000000", answer("tqtime get"));
    }
    answer("tqtime set 100 2");
    answer("tqtime multscale 1e300");
    EXPECT_EQ(TCL_ERROR, eval("tqtime multscale 1e300"));
    EXPECT_EQ("tqtime: the time would leave the range of numbers", result);
    EXPECT_EQ(2e300, bar->getRate());
    // Numbers in any form Tcl reads them.
    answer("tqtime set 0x10 1");
    EXPECT_EQ("16.000000", answer("tqtime get"));
    answer("tqtime set { 7.5 } 1");
    EXPECT_EQ("7.500000", answer("tqtime get"));
    // A rate the checks allowed, driven out of range by the clock moving
    // on: the bar holds its last time, stopped, and every command after
    // it finds finite numbers.
    answer("tqtime set 0 1e300");
    const double before = TimeControl::getTime();
    advance(1e10);
    EXPECT_EQ(before, TimeControl::getTime());
    EXPECT_EQ(1.0, bar->getRate());
    EXPECT_TRUE(std::isfinite(bar->getOffset()));
    EXPECT_EQ(TCL_OK, eval("tqtime rev"));
    EXPECT_EQ(TCL_OK, eval("tqtime play"));
}

TEST_F(TimeControlTest, RealTimeClocksTheBarByItsSource) {
    auto* feed = new FeedSource("feed");
    feed->setTime(5000.0);
    bar->setRTSource(feed);
    EXPECT_EQ(feed, bar->getRTSource());
    answer("tqtime set 3 2");
    answer("tqtime rt");
    EXPECT_TRUE(bar->isRealTime());
    bar->updateTime(false);
    EXPECT_EQ(5000.0, bar->getClock());
    EXPECT_EQ(5000.0, TimeControl::getTime());
    feed->setTime(5010.0);
    advance(1);
    EXPECT_EQ(5010.0, TimeControl::getTime());
    // Destroying the source leaves the bar without one.
    delete feed;
    EXPECT_EQ(nullptr, bar->getRTSource());
    advance(1);
    EXPECT_EQ(1002.0, TimeControl::getTime());
    // Out of real-time mode the source is not read.
    FeedSource other("other");
    other.setTime(9000.0);
    bar->setRTSource(&other);
    answer("tqtime multscale 2");
    EXPECT_FALSE(bar->isRealTime());
    bar->updateTime(false);
    EXPECT_EQ(1002.0, bar->getClock());
    answer("tqtime rt");
    answer("tqtime play");
    bar->updateTime(false);
    EXPECT_FALSE(bar->isRealTime());
    // A source that cannot be watched is refused.
    RTSource unwatched;
    bar->setRTSource(&unwatched);
    EXPECT_EQ(nullptr, bar->getRTSource());
}

TEST_F(TimeControlTest, ALiveSourceAheadOfTheRangeHoldsAtItsEndAndStaysLive) {
    // The source's clock moves before the range its fixes extend catches
    // up, and stands still while the feed pauses: the time holds at the
    // range's end, in real time, and follows the source once the range
    // has grown; nothing wraps to the start.
    FeedSource feed("feed");
    feed.setTime(5000.0);
    range(4990.0, 5000.0);
    bar->setRTSource(&feed);
    answer("tqtime rt");
    bar->updateTime(false);
    EXPECT_EQ(5000.0, TimeControl::getTime());
    feed.setTime(5001.0);
    advance(1);
    EXPECT_EQ(5000.0, TimeControl::getTime());
    EXPECT_TRUE(bar->isRealTime());
    range(4990.0, 5001.0);
    advance(1);
    EXPECT_EQ(5001.0, TimeControl::getTime());
    advance(3);
    EXPECT_EQ(5001.0, TimeControl::getTime());
    feed.setTime(5040.0);
    range(4990.0, 5040.0);
    advance(1);
    EXPECT_EQ(5040.0, TimeControl::getTime());
    EXPECT_TRUE(bar->isRealTime());
    // Behind the range it holds at the start, live as well.
    feed.setTime(4000.0);
    advance(1);
    EXPECT_EQ(4990.0, TimeControl::getTime());
    EXPECT_TRUE(bar->isRealTime());
    bar->setRTSource(nullptr);
}

TEST_F(TimeControlTest, ALiveFeedWithoutAClockRunsTheTimeOnPastTheRangesEnd) {
    // Reports stamped with the scene time as they come end the range a
    // frame behind the time: it runs on past that end, and the next report
    // moves the end up to it; the fraction stays 1.
    bar->updateTime(false);
    EXPECT_EQ(1000.0, TimeControl::getTime());
    range(990.0, 1000.0);
    {
        FeedSource feed("feed");
        bar->addLiveFeed(&feed);
        bar->addLiveFeed(&feed);
        advance(0.5);
        EXPECT_EQ(1000.5, TimeControl::getTime());
        EXPECT_EQ("1.0", answer("set TQtime"));
        range(990.0, 1000.5);
        advance(2.0);
        EXPECT_EQ(1002.5, TimeControl::getTime());

        // Moved back, it replays the range, and runs on past its end again.
        answer("tqtime set 995");
        advance(1.0);
        EXPECT_EQ(996.0, TimeControl::getTime());
        advance(6.0);
        EXPECT_EQ(1002.0, TimeControl::getTime());
        // Paused past the end, it holds there.
        answer("tqtime stop");
        advance(1.0);
        EXPECT_EQ(1002.0, TimeControl::getTime());
    }
    // A feed that has gone counts no more: the end wraps, as ever.
    EXPECT_FALSE(bar->hasLiveFeed());
    advance(1.0);
    EXPECT_EQ(990.0, TimeControl::getTime());
}

TEST_F(TimeControlTest, FractionJumpsNeedARange) {
    answer("tqtime set 30");
    answer("tqtime stop");
    answer("tqtime timescale 0.5");
    EXPECT_EQ(30.0, TimeControl::getTime());
    range(100, 200);
    answer("tqtime timescale 0.25");
    EXPECT_EQ(125.0, TimeControl::getTime());
    EXPECT_EQ("0.25", answer("set TQtime"));
}

TEST_F(TimeControlTest, DestroyingTheBarTakesItsCommandAlong) {
    timeControl = bar;
    delete bar;
    bar = nullptr;
    EXPECT_EQ(nullptr, timeControl);
    EXPECT_EQ("", answer("info commands tqtime"));
    // A command that a script deleted is not deleted again.
    bar = new TimeControl(tcl);
    answer("rename tqtime {}");
}

TEST_F(TimeControlTest, TheSceneAdvancesTheBarInEachIdlePass) {
    auto owned = std::make_unique<Scene3D>(0, nullptr);
    Scene3D& scene = *owned;
    timeControl = bar;
    EXPECT_EQ(0, scene.InitTcl(nullptr));
    EXPECT_EQ(bar, timeControl);
    ASSERT_NE(nullptr, bar->getTimeRange());
    answer("tqtime set 10 5");
    Event begin(BEGIN_IDLE_EVENT | 6);
    Event end(END_IDLE_EVENT | 6);
    fakeNow = 2000.0;
    EXPECT_EQ(1, scene.HandleInput(begin.type, &begin));
    // An empty scene's range has equal ends: it bounds nothing, and the
    // time runs on from the time set at its rate.
    EXPECT_EQ(5010.0, TimeControl::getTime());
    EXPECT_EQ(1, scene.HandleInput(end.type, &end));
    fakeNow = 2000.25;
    EXPECT_EQ(1, scene.HandleInput(end.type, &end));
    EXPECT_EQ(0.25, bar->getFrameDelta());
    EXPECT_EQ(5011.25, TimeControl::getTime());
    timeControl = nullptr;
    // Without a time bar the idle pass still answers.
    EXPECT_EQ(1, scene.HandleInput(begin.type, &begin));
    // A scene that goes takes its range away from the bar.
    timeControl = bar;
    owned.reset();
    EXPECT_EQ(nullptr, bar->getTimeRange());
    timeControl = nullptr;
}

TEST(TimeControlFormat, CtimeTextWithoutItsNewline) {
    setenv("TZ", "UTC", 1);
    tzset();
    char text[64];
    EXPECT_EQ(25, TimeControl::formatTime(text, sizeof text, 0.9));
    EXPECT_STREQ("Thu Jan  1 00:00:00 1970", text);
    EXPECT_EQ(25, TimeControl::formatTime(text, sizeof text, 86400.0 * 365 + 61));
    EXPECT_STREQ("Fri Jan  1 00:01:01 1971", text);
    char small[5];
    EXPECT_EQ(25, TimeControl::formatTime(small, sizeof small, 0));
    EXPECT_STREQ("Thu ", small);
    for (double bad : {std::nan(""), HUGE_VAL, 1e30}) {
        EXPECT_EQ(0, TimeControl::formatTime(text, sizeof text, bad));
        EXPECT_STREQ("", text);
    }
}

// The bar's widget in the program's own Tk set-up.
class TimeControlWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }

    static void SetUpTestSuite() {
        // GLUT ends the process when it cannot open a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        tk = createTkTestInterp();
        ASSERT_EQ(TCL_OK, ToglWindow::appInit(tk)) << Tcl_GetStringResult(tk);
    }
    static std::string eval(const std::string& script) {
        EXPECT_EQ(TCL_OK, Tcl_EvalEx(tk, script.c_str(), -1, TCL_EVAL_GLOBAL))
            << script << ": " << Tcl_GetStringResult(tk);
        return Tcl_GetStringResult(tk);
    }

    static Tcl_Interp* tk;
};

Tcl_Interp* TimeControlWidgetTest::tk = nullptr;

TEST_F(TimeControlWidgetTest, AThinBarAtTheBottomSharingTheMainContext) {
    WindowMediator windows("Window");
    eval("togl .main -ident main -rgba true -double true -depth true -width 160 -height 120;"
         " pack .main; update");
    // Stereo is wanted, but Togl is asked for it only where GLX has it.
    eval("set useStereo 1");
    const bool stereo = eval("stereoVisualAvailable") == "1";
    auto* bar = new TimeControl();
    eval("update");
    ASSERT_NE(nullptr, bar->getToglHandle());
    EXPECT_EQ(bar, ToglWindow::windowOf(bar->getToglHandle()));
    EXPECT_EQ(nullptr, ToglWindow::getPendingWindow());
    EXPECT_STREQ("timecontrol", bar->getIdent());
    EXPECT_EQ(stereo ? "native" : "", eval(".timecontrol cget -stereo"));
    EXPECT_EQ("main", eval(".timecontrol cget -sharecontext"));
    EXPECT_EQ("40", eval("winfo height .timecontrol"));
    EXPECT_EQ("-in . -anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 0 -pady 0 "
              "-side bottom",
              eval("pack info .timecontrol"));
    EXPECT_EQ("<MouseWheel> <Motion> <ButtonRelease> <Button>",
              eval("lsort -decreasing [bind .timecontrol]"));
    EXPECT_EQ(".timecontrol motion %x %y %s 0", eval("bind .timecontrol <Motion>"));
    EXPECT_EQ(1, windows.countEntries(bar));
    EXPECT_EQ("tqtime", eval("info commands tqtime"));
    // Togl's own callbacks reach the bar: it draws (an empty bar) on request.
    eval(".timecontrol render");
    // Destroying the widget destroys the bar, and with it its command.
    timeControl = bar;
    eval("destroy .timecontrol; update");
    EXPECT_EQ(nullptr, timeControl);
    EXPECT_EQ("", eval("info commands tqtime"));
    EXPECT_EQ(0, windows.countEntries(bar));
}

}  // namespace
