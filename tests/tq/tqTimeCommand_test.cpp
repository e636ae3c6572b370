// tq time in a real interpreter: the scene's time buffer and the time bar's
// real-time source, with their messages and usage text.

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "engine/pose/TranslatableState.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/RTSource.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "tq/tqCommandInterface.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

// Compared as a whole string, so the line breaks, including the last one, are part of the expected
// answer.
const std::string timeUsage =
    "Incorrect use of time subcommand.  Usage options:\n"
    "tq time buffer [+ | - | +-] [<amount> | <percentage>%]\n"
    "tq time rtSource [<realtimeSource>]\n";

// Differs from the 4242.0 a feed supplies below, so the bar's time shows which of the two it came
// from.
double fixedClock() { return 1000.0; }

// A scene object with a named pose: every scene object keeps its own time.
class TrackedObject : public Object {
public:
    // The name goes to the pose, not to Object, so the object's address in the tree comes from its
    // pose.
    explicit TrackedObject(const std::string& name) {
        setPosableState(new TranslatableState(this, name));
    }
};

// A live feed named in the tree.
class Feed : public Addressable, public RTSource {
public:
    // Addressable gives the feed a place in the tree and RTSource gives it a time; choosing a
    // source by name needs both.
    explicit Feed(const std::string& name) : Addressable(name) {}
};

class TqTimeTest : public TqSceneInterpTest {
protected:
    // The clock is replaced before the bar exists, so the bar can't meet the real one. The bar
    // comes after the base SetUp because it is built on the fixture's tcl. The command reaches it
    // through timeControl.
    void SetUp() override {
        CategoryNodes::attachToRoot();
        TimeControl::setClockFunction(&fixedClock);
        TqSceneInterpTest::SetUp();
        bar = new TimeControl(tcl);
        timeControl = bar;
    }
    // Undoes SetUp in reverse: the bar goes while the base fixture is still up, and the clock
    // function is reset last so that fixedClock doesn't carry over into other tests.
    void TearDown() override {
        delete bar;
        TqSceneInterpTest::TearDown();
        TimeControl::setClockFunction(nullptr);
    }
    // Uses EXPECT, so a failing script doesn't stop the test: its error message is returned and
    // shows up in the caller's comparison as well.
    std::string answer(const std::string& script) {
        EXPECT_EQ(TCL_OK, eval(script)) << script << ": " << result;
        return result;
    }
    // Hangs the node below the scene's root, as the scene does for objects.
    void place(DottedAddress* node) { CategoryNodes::posableObject()->addChild(node); }

    // Owned by the fixture and deleted in TearDown. It is kept apart from timeControl so that a
    // test can null that pointer and the bar is still freed.
    TimeControl* bar = nullptr;
};

TEST_F(TqTimeTest, WrongFormsAnswerTheUsage) {
    // Subcommand words are matched by case, and {} passes an empty word, which is refused like a
    // missing one.
    for (const char* script : {"tq time", "tq time Buffer", "tq time rtsource x", "tq time {}"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(TCL_ERROR, eval(script));
        EXPECT_EQ(timeUsage, result);
    }
}

TEST_F(TqTimeTest, BufferAmountsAndPercentagesReplaceEachOther) {
    struct Step {
        const char* script;
        const char* result;
    };
    // The steps share one scene and depend on their order: a set answers with an empty string, and
    // the next plain query shows what it left. After 10%, setting 5 reads back as "5", so the
    // percentage is gone.
    const Step steps[] = {
        {"tq time buffer", "0"},
        {"tq time buffer 10%", ""},
        {"tq time buffer", "10%"},
        {"tq time buffer 5", ""},
        {"tq time buffer", "5"},
        // A negative amount or percentage changes nothing.
        {"tq time buffer +- -5", ""},
        {"tq time buffer +- -5%", ""},
        {"tq time buffer", "5"},
        {"tq time buffer 12.5%", ""},
        {"tq time buffer", "12.5%"},
        {"tq time buffer 0.25", ""},
        {"tq time buffer", "0.25"},
        // Text that is no number reads as 0.
        {"tq time buffer abc", ""},
        {"tq time buffer", "0"},
        {"tq time buffer {}", ""},
        {"tq time buffer nan%", ""},
        {"tq time buffer", "0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.script);
        EXPECT_EQ(step.result, answer(step.script));
    }
    // The last set was nan%. NaN equals nothing, so this would fail if it had been stored instead
    // of 0.
    EXPECT_EQ(0.0, scene.getTimeBufferFraction());
}

TEST_F(TqTimeTest, SidesWordsChooseTheSidesAndAloneReportTheBuffer) {
    struct Case {
        const char* script;
        const char* result;
        bool minus;
        bool plus;
    };
    // Order matters here too: the 3 set in the first case is what the next two report, and 4%
    // lasts from the fourth to the end. The sides are replaced as a pair, so "-" after "+-" turns
    // plus off. Extra characters are tolerated: "-x" acts as "-" and "++" as "+".
    const Case cases[] = {
        {"tq time buffer + 3", "", false, true},
        {"tq time buffer +-", "3", true, true},
        {"tq time buffer -", "3", true, false},
        {"tq time buffer -+ 4%", "", true, true},
        {"tq time buffer +", "4%", false, true},
        {"tq time buffer -x", "4%", true, false},
        {"tq time buffer ++", "4%", false, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.script);
        EXPECT_EQ(item.result, answer(item.script));
        EXPECT_EQ(item.minus, scene.getTimeBufferMinus());
        EXPECT_EQ(item.plus, scene.getTimeBufferPlus());
    }
}

TEST_F(TqTimeTest, SceneSettersStoreOnlyWhatIsNotNegative) {
    // The setters return the value in force after the call, so a refused -1 still answers 5.
    // Storing a fraction clears the amount and the other way round; 0 counts as a value and clears
    // too.
    EXPECT_EQ(5.0, scene.setTimeBufferAmount(5));
    EXPECT_EQ(0.0, scene.getTimeBufferFraction());
    EXPECT_EQ(5.0, scene.setTimeBufferAmount(-1));
    EXPECT_EQ(0.2, scene.setTimeBufferFraction(0.2));
    EXPECT_EQ(0.0, scene.getTimeBufferAmount());
    EXPECT_EQ(0.2, scene.setTimeBufferFraction(-0.5));
    EXPECT_EQ(0.0, scene.setTimeBufferAmount(0));
    EXPECT_EQ(0.0, scene.getTimeBufferFraction());
    // A negative argument asks without changing: true in a fresh scene, then false once 0 has been
    // stored. Positive numbers such as 3 turn the side on.
    EXPECT_TRUE(scene.setTimeBufferMinus(-1));
    EXPECT_FALSE(scene.setTimeBufferMinus(0));
    EXPECT_FALSE(scene.setTimeBufferMinus(-1));
    EXPECT_TRUE(scene.setTimeBufferPlus(3));
    EXPECT_FALSE(scene.setTimeBufferPlus(0));
}

TEST_F(TqTimeTest, RtSourceReportsAndClears) {
    EXPECT_EQ("{}", answer("tq time rtSource"));
    EXPECT_EQ("{}", answer("tq time rtSource {}"));
    // Tcl strips one pair of braces, so the command receives the two characters {}. That is the
    // text a query prints for no source, so a reported answer can be passed back in.
    EXPECT_EQ("{}", answer("tq time rtSource {{}}"));
    EXPECT_EQ(nullptr, bar->getRTSource());
}

TEST_F(TqTimeTest, AFeedBecomesTheSourceAndTheBarGoesRealTime) {
    // On the heap because the test deletes it halfway, while the bar still uses it as its source.
    auto* feed = new Feed("gpsFeed");
    place(feed->getAddress());
    feed->setTime(4242.0);
    answer("tqtime set 10 3");
    // A short name is looked up below .Posable.Object, and the answer is the full address.
    EXPECT_EQ(".Posable.Object.gpsFeed", answer("tq time rtSource gpsFeed"));
    EXPECT_EQ(feed, bar->getRTSource());
    EXPECT_TRUE(bar->isRealTime());
    bar->updateTime(false);
    EXPECT_EQ(4242.0, TimeControl::getTime());
    EXPECT_EQ(".Posable.Object.gpsFeed", answer("tq time rtSource"));
    // Deleting the source clears it.
    delete feed;
    EXPECT_EQ("{}", answer("tq time rtSource"));
    EXPECT_EQ(nullptr, bar->getRTSource());
    bar->updateTime(false);
    // With the feed gone, the next update falls back to fixedClock's value.
    EXPECT_EQ(1000.0, TimeControl::getTime());
}

TEST_F(TqTimeTest, ASceneObjectIsNamedByItsPose) {
    TrackedObject ship("ship");
    // Adding the object to the scene is enough for its name to be found; unlike the feed, it needs
    // no call to place.
    ASSERT_EQ(0, scene.AddObject(&ship, tcl));
    EXPECT_EQ(".Posable.Object.ship", answer("tq time rtSource ship"));
    EXPECT_EQ(static_cast<RTSource*>(&ship), bar->getRTSource());
    EXPECT_TRUE(bar->isRealTime());
    EXPECT_EQ(".Posable.Object.ship", answer("tq time rtSource"));
    EXPECT_EQ(".Posable.Object.ship", answer("tq time rtSource .Posable.Object.ship"));
    // Also detaches the bar from ship, a local that is destroyed before TearDown deletes the bar.
    EXPECT_EQ("{}", answer("tq time rtSource {}"));
    EXPECT_EQ("{}", answer("tq time rtSource"));
}

TEST_F(TqTimeTest, WhatIsNoSourceIsDiscarded) {
    Addressable label("label");
    place(label.getAddress());
    Feed loose("looseFeed");
    // A real source in the wrong place, whereas label is in the right place but is no RTSource.
    // The two fail with different messages.
    CategoryNodes::posable()->addChild(loose.getAddress());
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"tq time rtSource nosuch", "Invalid address: nosuch"},
        {"tq time rtSource label", "label is not a valid real-time source.  Discarding."},
        // Found below "Posable" but not below its "Object" node.
        {"tq time rtSource looseFeed", "Invalid address: looseFeed"},
        {"tq time rtSource .Posable.Object.nosuch", "Invalid address: .Posable.Object.nosuch"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.script);
        EXPECT_EQ(TCL_ERROR, eval(item.script));
        EXPECT_EQ(item.message, result);
        // A refused name leaves the bar without a source and out of real time.
        EXPECT_EQ(nullptr, bar->getRTSource());
        EXPECT_FALSE(bar->isRealTime());
    }
}

TEST_F(TqTimeTest, WithoutATimeBarNothingCanBeChosen) {
    // Hides the bar from the command only; TearDown still deletes it through bar. Asking for the
    // source still succeeds, choosing one fails, and the buffer works because it belongs to the
    // scene.
    timeControl = nullptr;
    EXPECT_EQ("{}", answer("tq time rtSource"));
    EXPECT_EQ(TCL_ERROR, eval("tq time rtSource anything"));
    EXPECT_EQ("tq time rtSource: there is no time bar yet", result);
    EXPECT_EQ("0", answer("tq time buffer"));
}

}  // namespace
