// The path animator: its step along a keyframed sequence by speed and by
// the scene time, the direction of travel and the attribute columns, the
// surface it stays above, driving a time line (which refuses), the arrow
// keys and the joystick, the scene-file attributes, and every sub-command
// and usage text through tq.

#include "interactors/PathAnimator.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <kelp/Xml.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/view/TimeControl.h"
#include "lines/TimeLine.h"
#include "tests/engine/pose/KeyframeHolder.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

// Gives the joystick a device's axes and one poll's readings, as its poll
// does after reading SDL: no device is needed.
struct JoystickTestAccess {
    static void feed(Joystick& stick, std::vector<int> axes) {
        Joystick::State& state = stick.state;
        // The size is read before the vector is moved from, since its size afterwards is
        // unspecified.
        state.axisCount = static_cast<int>(axes.size());
        // The old values are zeroed on every feed, so nothing carries over from the readings of
        // the feed before.
        state.axisValues.assign(axes.size(), 0);
        state.axisReadings = std::move(axes);
        // The device has no buttons or hats, so their counts and reading lists are emptied
        // together and stay consistent.
        state.buttonCount = state.hatCount = 0;
        state.buttonReadings.clear();
        state.hatReadings.clear();
        stick.raiseChanges();
    }
};

namespace {

using namespace PoseMask;

// No test changes this value, so the scene time moves only where a test calls setTime.
double pathClockNow = 1000.0;
double pathClock() { return pathClockNow; }

// A surface at height 5 everywhere.
class PathGround : public Object {
public:
    double getHeight(double, double) override { return 5.0; }
};

// Builds a target to be moved, a plain pose, and a wrapper that walks the holder's keyframes.
// Animators hold pointers to these, so a test's own animators are locals that end before TearDown,
// and those registered by name are deleted there first.
class PathTest : public TqInterpTest {
protected:
    void SetUp() override {
        TqInterpTest::SetUp();
        // Installed before the control is built, so the control has the fixed clock from its
        // construction on.
        TimeControl::setClockFunction(&pathClock);
        bar = new TimeControl(tcl);
        // The tests never hand the bar to an animator, yet "now" must give its time, so the global
        // has to point at it.
        timeControl = bar;
        target = std::make_unique<ObjectPoseState>(nullptr, "paTarget");
        CategoryNodes::posable()->addChild(target->getAddress());
        path = std::make_unique<ObjectPoseState>(nullptr, "paPlain");
        CategoryNodes::posable()->addChild(path->getAddress());
        // Keyframes at x 0, 4, 8 at times 0, 10, 20; depth 3 everywhere.
        holder.setItem(0, {0, 4, 8}, {0, 10, 20});
        // Of the holder's columns, values[0] is read under the name "time" and values[1] under
        // "depth".
        holder.items[0].values[1] = {3, 3, 3};
        wrapper = std::make_unique<TranslatableWrapper>(nullptr, "paWrapper");
        CategoryNodes::posable()->addChild(wrapper->getAddress());
        // The three dimensions appear among the attribute names as index0, index1 and index2.
        wrapper->setIndexDimensions(3);
        wrapper->attachTo(&holder);
    }
    void TearDown() override {
        // Deletes animators made through tq or createAnimator while the poses they point at still
        // exist. The catch keeps one failed deletion from ending the loop.
        eval("foreach a [tq animator list] {catch {tq animator delete $a}}");
        wrapper.reset();
        path.reset();
        target.reset();
        // The global is cleared before the control is deleted, so it never points at a dead
        // object, and the clock is handed back after that.
        timeControl = nullptr;
        delete bar;
        TimeControl::setClockFunction(nullptr);
        TqInterpTest::TearDown();
    }
    // An animator on the wrapper, moving x, y, z and heading.
    std::unique_ptr<PathAnimator> animatorOnWrapper(const char* effect = "xyzh") {
        // The second argument is the offset's pose; with null there, positions come from the
        // wrapper alone.
        auto animator = std::make_unique<PathAnimator>(target.get(), nullptr);
        animator->setOperand(wrapper.get(), PathAnimator::WRAPPER);
        animator->setEffect(effect);
        return animator;
    }
    const double* at() { return target->getPosition(CURRENT | POSITION); }
    // Angles are stored as pitch, heading, roll, so heading is index 1.
    double heading() { return target->getAngles(CURRENT | ORIENTATION)[1]; }

    TimeControl* bar = nullptr;
    // The wrapper is attached to this member, which stays alive until after TearDown has reset the
    // wrapper.
    KeyframeHolder holder;
    std::unique_ptr<ObjectPoseState> target;
    std::unique_ptr<ObjectPoseState> path;
    std::unique_ptr<TranslatableWrapper> wrapper;
};

TEST_F(PathTest, SpeedAdvancesAlongThePathAndTurnsTheTargetAlongIt) {
    auto animator = animatorOnWrapper();
    // The default speed adds 0.1 to index 0 per step, and neighbouring keyframes lie 4 apart in x,
    // hence 0.4 a step: after five steps the index is 0.5 and x is 2.
    for (int step = 1; step <= 5; ++step) {
        animator->animate();
        EXPECT_NEAR(wrapper->getIndexFloat(0), 0.1 * step, 1e-5);
        EXPECT_NEAR(at()[0], 0.4 * step, 1e-4);
    }
    EXPECT_NEAR(heading(), 90.0, 1e-4);
    EXPECT_NEAR(animator->getLastHeading(), 90.0, 1e-4);

    // Backwards, it still faces forwards.
    animator->setSpeed(-0.2f);
    // The index goes from 0.5 back to 0.3, so x is 0.3 * 4 = 1.2. The movement is toward smaller
    // x, yet the heading stays at 90 rather than turning round.
    animator->animate();
    EXPECT_NEAR(at()[0], 1.2, 1e-4);
    EXPECT_NEAR(heading(), 90.0, 1e-4);

    // A step that does not move keeps the last heading plus the offset.
    animator->setSpeed(0.0f);
    // With speed 0 there is no movement to take a direction from, so the result is the remembered
    // 90 plus this 10.
    animator->setHeadingOffset(10.0);
    animator->animate();
    EXPECT_NEAR(heading(), 100.0, 1e-4);
    EXPECT_NEAR(at()[0], 1.2, 1e-4);
}

TEST_F(PathTest, StaysAboveASurfaceThatItForgetsOnceDeleted) {
    PathAnimator animator(target.get(), path.get());  // no wrapper: the offset's pose
    animator.setEffect("xyzs");
    // Starting from 3 shows that the 1.0 expected below was written by the "s" effect and was not
    // there already.
    target->setScale(3, CURRENT | SCALE);
    auto* ground = new PathGround;
    animator.setStayAbove(ground, 2.0f);
    // The lowest allowed height is the surface's 5 plus the clearance of 2: a path at z 3 is
    // lifted to 7, one at 9 is already above and stays.
    for (const auto& [z, expected] : std::vector<std::pair<double, double>>{{3, 7}, {9, 9}}) {
        path->setPositionXYZ(1, 2, z, CURRENT | POSITION);
        animator.animate();
        EXPECT_EQ(at()[2], expected) << z;
        EXPECT_EQ(target->getScale(CURRENT | SCALE), 1.0);
    }
    // After the release the animator must hold no pointer to the surface, and z 3 comes through
    // without being lifted.
    ground->release();
    EXPECT_EQ(animator.getStayAbove(), nullptr);
    path->setPositionXYZ(1, 2, 3, CURRENT | POSITION);
    animator.animate();
    EXPECT_EQ(at()[2], 3);
}

TEST_F(PathTest, AttributeColumnsGiveScaleAndAngles) {
    // As an exponent, depth 3 gives 2^3 = 8, and inverted as well 1/8 = 0.125. A value as small as
    // 0.00005 is used as it is instead of being inverted to 20000, and -2 counts by its size, 2.
    const struct {
        const char* what;
        bool exponent, invert;
        float depth;
        double scale;
    } cases[] = {
        {"plain", false, false, 3, 3},        {"exponent", true, false, 3, 8},
        {"both", true, true, 3, 0.125},       {"tiny inverted", false, true, 0.00005f, 0.00005},
        {"negative", false, false, -2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All keyframes get the same depth because each case's step moves the shared wrapper's
        // index on by 0.1; interpolation then gives the same value wherever it stands.
        holder.items[0].values[1] = {c.depth, c.depth, c.depth};
        auto animator = animatorOnWrapper("s");
        ASSERT_TRUE(animator->setScaleAttribute(wrapper.get(), "depth"));
        animator->setScaleAsExponent(c.exponent);
        animator->setInvertScale(c.invert);
        animator->animate();
        EXPECT_NEAR(target->getScale(CURRENT | SCALE), c.scale, 1e-9);
    }

    // Heading, pitch and roll from columns; a column the wrapper lacks
    // leaves that angle alone.
    holder.items[0].values[0] = {370, 370, 370};
    holder.items[0].values[1] = {-20, -20, -20};
    target->setPitchHeading(0, 33, CURRENT | ORIENTATION);
    auto animator = animatorOnWrapper("hpr");
    // An unknown column is reported by the return value, and animating goes on with the heading
    // untouched at 33.
    EXPECT_FALSE(animator->setHeadingAttribute(wrapper.get(), "bearing"));
    animator->animate();
    EXPECT_NEAR(heading(), 33, 1e-9);
    ASSERT_TRUE(animator->setHeadingAttribute(wrapper.get(), "time"));
    ASSERT_TRUE(animator->setPitchAttribute(wrapper.get(), "depth"));
    ASSERT_TRUE(animator->setRollAttribute(wrapper.get(), "index0"));
    wrapper->setIndexFloat(2.0f, 0);
    // Speed 0 keeps the index at 2, the last keyframe, so roll, which reads index0, must come out
    // as 2.
    animator->setSpeed(0.0f);
    animator->animate();
    const double* angles = target->getAngles(CURRENT | ORIENTATION);
    EXPECT_NEAR(angles[1], 10, 1e-4);  // fmod(370, 360)
    EXPECT_NEAR(angles[0], -20, 1e-4);
    EXPECT_NEAR(angles[2], 2, 1e-4);  // the index itself
    // Past the last keyframe the columns have no values: the angles stay.
    animator->setSpeed(0.5f);
    // The speed of 0.5 takes the index from 2 to 2.5, beyond the last keyframe. Heading starts at
    // 2 here so that a stale 10 from the column would show.
    target->setPitchHeading(1, 2, CURRENT | ORIENTATION);
    animator->animate();
    EXPECT_NEAR(target->getAngles(CURRENT | ORIENTATION)[1], 2, 1e-4);

    // An index cached on a wrapper with more attributes than the next one
    // has is left out rather than read out of range.
    TranslatableWrapper bare(nullptr, "");
    animator->setOperand(&bare, PathAnimator::WRAPPER);
    animator->animate();
    EXPECT_NEAR(target->getAngles(CURRENT | ORIENTATION)[1], 2, 1e-4);
}

TEST_F(PathTest, TheSceneTimeDrivesATimeColumn) {
    auto animator = animatorOnWrapper("x");
    // The scene time is set first because "now" stores the time at the moment of the call.
    bar->setTime(500, false);
    ASSERT_TRUE(animator->setTimeOffset("now"));
    EXPECT_EQ(animator->getTimeOffset(), 500);
    ASSERT_TRUE(animator->setTimeAttribute(wrapper.get(), "time"));
    // Choosing a time attribute leaves a restart pending, and the first animate below clears it.
    EXPECT_TRUE(animator->needsRestart());
    // The column is searched for the scene time less the offset: 505 - 500 = 5 lies halfway
    // between the keyframe times 0 and 10, so x is 2; 515 gives 15, halfway from 4 to 8, so 6.
    for (const auto& [now, x] : std::vector<std::pair<double, double>>{{500, 0}, {505, 2}, {515, 6}}) {
        bar->setTime(now, false);
        animator->animate();
        EXPECT_FALSE(animator->needsRestart());
        EXPECT_NEAR(at()[0], x, 1e-4) << now;
    }
    // Half the speed: two scene seconds a unit.
    EXPECT_FALSE(animator->setTimeScale(0.0));
    // Both values are refused since the elapsed time is divided by the scale. With 2 accepted
    // next, (520 - 500) / 2 = 10 is the second keyframe's time, so x is 4.
    EXPECT_FALSE(animator->setTimeScale(NAN));
    EXPECT_TRUE(animator->setTimeScale(2.0));
    bar->setTime(520, false);
    animator->animate();
    EXPECT_NEAR(at()[0], 4, 1e-4);
    // A time that is not finite drives nothing.
    ASSERT_TRUE(animator->setTimeOffset("inf"));
    animator->animate();
    EXPECT_NEAR(at()[0], 4, 1e-4);
    // A time that cannot be used leaves the attribute selected, whereas a line that refuses to be
    // driven makes the animator drop it.
    EXPECT_EQ(animator->getTimeAttribute(), "time");

    EXPECT_TRUE(animator->setTimeAttribute(wrapper.get(), ""));
    // An empty name also clears the selection in the wrapper, where -1 means that no attribute is
    // selected.
    EXPECT_EQ(wrapper->getSelectedAttribute(), -1);
}

TEST_F(PathTest, ATimeLineRefusesToBeDrivenAndTheAttributeIsDropped) {
    TimeLine timeLine;
    for (int i = 0; i < 3; ++i)
        timeLine.appendPoint(i, i * 10.0, 0, 0);
    TranslatableWrapper onLine(nullptr, "");
    onLine.attachTo(&timeLine);
    PathAnimator animator(target.get(), nullptr);
    animator.setOperand(&onLine, PathAnimator::WRAPPER);
    animator.setEffect("x");
    // A speed of 1 moves a whole node per step, so the positions after the refusal fall exactly on
    // nodes.
    animator.setSpeed(1.0f);
    // Setting the attribute succeeds; the refusal only comes when animate tries to drive the line
    // by it.
    ASSERT_TRUE(animator.setTimeAttribute(&onLine, "index0"));
    testing::internal::CaptureStderr();
    animator.animate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error using index0 to drive PathAnimator.  Attribute disabled.\n");
    EXPECT_EQ(animator.getTimeAttribute(), "");
    // From now on by speed: node by node (1-based) along the line.
    animator.animate();
    EXPECT_EQ(at()[0], 0);
    animator.animate();
    // Index 1 is the node at x 0 and index 2 the one at x 10.
    EXPECT_EQ(at()[0], 10);
}

TEST_F(PathTest, ArrowKeysAndTheJoystick) {
    auto animator = animatorOnWrapper();
    const auto key = [&](int type, int code) {
        Event event(type);
        event.data = code;
        return animator->HandleInput(type, &event);
    };
    // The two presses are each answered with 1 and together bring the speed back to 1; the release
    // between them and the check is answered with 0 and must not alter it.
    animator->setSpeed(1.0f);
    EXPECT_EQ(key(EventCode::KeyDown, 0xff52), 1);  // any source
    EXPECT_EQ(key(EventCode::KeyDown | EventCode::FromWindow, 0xff54), 1);
    EXPECT_EQ(key(EventCode::KeyUp, 0xff52), 0);
    EXPECT_FLOAT_EQ(animator->getSpeed(), 1.0f);
    animator->setKeyboard(false);
    // The same press that was taken above is now refused, and the speed stays.
    EXPECT_EQ(key(EventCode::KeyDown, 0xff52), 0);
    EXPECT_FLOAT_EQ(animator->getSpeed(), 1.0f);

    Joystick& stick = *InputMediator::getJoystick();
    stick.push(animator.get(), -1);
    animator->setNegativeFactor(0.5f);
    // Read from the animator, since the joystick speeds below are expected as multiples of the
    // idle speed.
    const float idle = animator->getIdleSpeed();
    // Fully back gives half the size of fully forward because of the negative factor 0.5: 1.98585
    // * 0.5 is about 0.99292, with the sign turned. Within the dead zone the speed is the idle
    // speed itself, not 0.
    const struct {
        int forward;  // axis 1
        float speed;
    } cases[] = {
        {-10000, idle},                   // within the dead zone
        {-32767, 1.98585f * idle},        // pushed fully forward
        {32767, -0.99292f * idle},        // fully back, halved
    };
    for (const auto& c : cases) {
        // Axis 0 is held at 20000 through all three feeds and the heading offset stays at 10, so
        // it follows the stick's position and does not add up.
        JoystickTestAccess::feed(stick, {20000, c.forward});
        EXPECT_NEAR(animator->getSpeed(), c.speed, 1e-6) << c.forward;
        EXPECT_NEAR(animator->getHeadingOffset(), 10.0, 1e-9);
    }
    animator->setJoystickSpeed(false);
    animator->setJoystickHeading(false);
    // With both switches off, readings that differ from the last ones must leave the heading
    // offset and the speed as they were.
    JoystickTestAccess::feed(stick, {-4000, -32767});
    EXPECT_NEAR(animator->getHeadingOffset(), 10.0, 1e-9);
    EXPECT_NEAR(animator->getSpeed(), -0.99292f * idle, 1e-6);

    // A joystick code raised with a number for data is not followed.
    animator->setJoystickSpeed(true);
    // Joystick speed is on again by now, so the answer 0 is due to the event's data and not to the
    // switch.
    Event forged(Joystick::AXIS2 | Joystick::JOYSTICK_BIT);
    forged.data = 12345;
    EXPECT_EQ(animator->HandleInput(forged.type, &forged), 0);
    EXPECT_NEAR(animator->getSpeed(), -0.99292f * idle, 1e-6);
    // Taken off the joystick with the same -1 it was pushed with, before the animator goes out of
    // scope.
    stick.remove(animator.get(), -1);

    // A session's break thaws the target once; stopping does not again.
    EXPECT_TRUE(target->isFrozen());
    Event breaking(BREAK_EVENT);
    EXPECT_EQ(animator->HandleInput(BREAK_EVENT, &breaking), 0);
    EXPECT_FALSE(target->isFrozen());
    // This freeze is the test's own. The animator's was already undone by the break, so switching
    // its freezing off must not thaw the target a second time.
    target->freeze(true);
    animator->setFreezeTarget(false);
    EXPECT_TRUE(target->isFrozen());
    target->freeze(false);
}

TEST_F(PathTest, SceneFileAttributesMakeAWrapperOnTheSupport) {
    // The operand names the holder's own pose: the animator makes its
    // wrapper on the holder.
    ASSERT_TRUE(holder.getPosableState());
    // The pose needs a name and a place under the posable node before the operand address in the
    // XML can find it.
    holder.getPosableState()->setName("paHolder");
    CategoryNodes::posable()->addChild(holder.getPosableState()->getAddress());
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText(
        "<Animator type=\"PathAnimator\" label=\"paXml\" target=\".Posable.paTarget\" "
        "operand=\".Posable.paHolder\" effect=\"x\" spline=\"false\" time_name=\"time\" "
        "time_offset=\"100\" time_scale=\"0\" heading_name=\"depth\" scale_name=\"nothing\"/>"));
    Animator* made = createAnimator("PathAnimator");
    ASSERT_NE(made, nullptr);
    testing::internal::CaptureStderr();
    made->LoadXML(xml);
    // The whole output is compared, so the scale_name, which no column of the holder bears, must
    // pass without a message of its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid time_scale 0 for XML PathAnimator (a number other than 0).\n");
    auto* animator = dynamic_cast<PathAnimator*>(made);
    ASSERT_NE(animator, nullptr);
    PosableStateWrapper* own = animator->getWrapper();
    ASSERT_NE(own, nullptr);
    // The operand named a pose, but the wrapper has to sit on the object behind that pose, where
    // the keyframes are.
    EXPECT_EQ(own->getSupport(), &holder);
    EXPECT_EQ(own->getIndexDimensions(), 2);
    EXPECT_STREQ(own->getIndexTypeName(1), "Integer");  // spline="false"
    EXPECT_EQ(animator->getTimeAttribute(), "time");
    EXPECT_EQ(animator->getTimeOffset(), 100);
    EXPECT_EQ(animator->getTimeScale(), 1.0);  // 0 refused
    EXPECT_EQ(InputMediator::getInternal()->countEntries(animator), 1);
    // The refused scale left 1 in place, so (110 - 100) / 1 = 10 is the second keyframe's time and
    // x is 4.
    bar->setTime(110, false);
    animator->animate();
    EXPECT_NEAR(at()[0], 4, 1e-4);

    // An operand that is no wrapper support: the rest of the element is
    // skipped, the animator stays registered.
    ASSERT_TRUE(xml.parseText(
        "<Animator type=\"PathAnimator\" label=\"paPlainXml\" operand=\".Posable.paPlain\" "
        "time_name=\"time\"/>"));
    Animator* plain = createAnimator("PathAnimator");
    testing::internal::CaptureStderr();
    plain->LoadXML(xml);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to create a wrapper for XML animator target.\n");
    // The time_name comes after the failed operand and is never taken over, though the plain pose
    // itself stays in the wrapper's slot.
    EXPECT_EQ(dynamic_cast<PathAnimator*>(plain)->getTimeAttribute(), "");
    EXPECT_EQ(plain->getOperand(PathAnimator::WRAPPER), path.get());
    EXPECT_EQ(InputMediator::getInternal()->countEntries(plain), 1);
}

TEST_F(PathTest, SubCommandsAndUsage) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator paTold PathAnimator paTarget paWrapper"));
    auto* animator =
        dynamic_cast<PathAnimator*>(DottedAddress::root()->findItem(".Animator.paTold"));
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->getWrapper(), wrapper.get());
    // The message lists the three index names before the holder's columns; "time" stands in it
    // twice and the comparison is exact.
    const std::string unknown =
        "Unable to find attribute bearing.  Did you mean one of these?\n"
        "\tindex0\n\tindex1\n\tindex2\n\ttime\n\tdepth\n\tlabel\n\ttime\n";
    const struct {
        const char* words;
        int code;
        std::string answer;
    } cases[] = {
        {"speed", TCL_OK, "0.100000"},
        {"speed 0.25", TCL_OK, "0.250000"},
        {"speed idle", TCL_OK, "0.005000"},
        {"speed idle 0.5", TCL_OK, "0.500000"},
        {"speed negativeFactor", TCL_OK, "1.000000"},
        {"speed usage", TCL_OK, "Usage: speed {usage | {[idle | negativeFactor] [<value>]}}"},
        {"timeAttribute", TCL_OK, ""},
        {"timeAttribute name", TCL_OK, ""},
        {"timeAttribute name bearing", TCL_ERROR, unknown},
        {"timeAttribute name", TCL_OK, "bearing"},
        {"timeAttribute name -", TCL_OK, ""},
        {"timeAttribute name time", TCL_OK, ""},
        {"timeAttribute offset 12.5", TCL_OK, ""},
        {"timeAttribute offset", TCL_OK, "12.500000"},
        {"timeAttribute scale 0", TCL_ERROR,
         "Invalid time scale 0: the scene time is divided by it, so it must be a number other "
         "than 0."},
        {"timeAttribute scale", TCL_OK, "1.000000"},
        {"timeAttribute scale 4", TCL_OK, ""},
        {"timeAttribute when", TCL_ERROR,
         "Invalid syntax.  Usage:\ntimeAttribute name [<attribute> | -]\n"
         "timeAttribute offset [<startingTime> | now]\ntimeAttribute scale [<timeScale>]\n"},
        {"headingAttribute", TCL_OK, ""},
        {"headingAttribute nom", TCL_ERROR, "Usage: headingAttribute name [<attribute> | -]\n"},
        {"pitchAttribute nom", TCL_ERROR, "Usage: pitchAttribute name [<attribute> | -]\n"},
        {"rollAttribute nom", TCL_ERROR, "Usage: rollAttribute name [<attribute> | -]\n"},
        {"headingAttribute name bearing", TCL_ERROR, unknown},
        {"headingAttribute name depth", TCL_OK, ""},
        {"headingAttribute name", TCL_OK, "depth"},
        {"scaleAttribute invert", TCL_OK, "0"},
        {"scaleAttribute invert 257", TCL_OK, ""},
        {"scaleAttribute invert", TCL_OK, "1"},
        {"scaleAttribute asExponent 1", TCL_OK, ""},
        {"scaleAttribute asExponent", TCL_OK, "1"},
        {"scaleAttribute name depth", TCL_OK, ""},
        {"scaleAttribute flip", TCL_ERROR,
         "Invalid syntax.  Usage:\nscaleAttribute name [<attribute> | -]\n"
         "scaleAttribute invert [0 | 1]\nscaleAttribute asExponent [0 | 1]\n"},
        {"wrapper", TCL_ERROR, "Usage: wrapper <pose>"},
        {"wrapper paPlain", TCL_ERROR, "paPlain is not a wrapper."},
        {"wrapper nowhere", TCL_ERROR, "Invalid address: nowhere"},
        {"wrapper paWrapper", TCL_OK, ""},
        {"stayabove paPlain", TCL_ERROR, "Usage: stayabove <object-pose> <z-offset>"},
        {"stayabove paPlain 2", TCL_ERROR, "paPlain is not a valid object"},
        {"offset", TCL_ERROR, "Usage: offset <pose>"},
        {"offset paPlain", TCL_OK, ""},
        {"keyboard", TCL_OK, "1"},
        {"keyboard 256", TCL_OK, ""},
        {"keyboard", TCL_OK, "0"},
        {"joystick", TCL_ERROR, "Usage: joystick {speed | heading} [0 | 1]"},
        {"joystick tilt", TCL_ERROR, "Usage: joystick {speed | heading} [0 | 1]"},
        {"joystick speed", TCL_OK, "1"},
        {"joystick heading 0", TCL_OK, ""},
        {"joystick heading", TCL_OK, "0"},
        {"advanceLine", TCL_OK, "1"},
        {"advanceLine @3", TCL_OK, "3"},
        {"advanceLine -1", TCL_OK, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // eval returns the Tcl code and leaves the text in result, so errors are checked by code
        // and wording alike.
        EXPECT_EQ(eval(std::string("tq tellObject .Animator.paTold ") + c.words), c.code);
        EXPECT_EQ(result, c.answer);
    }
    EXPECT_EQ(animator->getOperand(PathAnimator::OFFSET), path.get());
    EXPECT_TRUE(animator->needsRestart());
    // The line was advanced through another index; index 0 must stand at the beginning, with a
    // restart pending.
    EXPECT_EQ(wrapper->getIndexFloat(0), 0.0f);
    EXPECT_EQ(animator->getTimeScale(), 4.0);

    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.paTold list"));
    // rfind with position 0 can only match at the front, so this pins the order of the first words
    // and leaves the rest of the list open.
    EXPECT_EQ(result.rfind("keyboard speed wrapper offset stayabove advanceLine timeAttribute "
                           "headingAttribute pitchAttribute rollAttribute scaleAttribute "
                           "resultant operand effect activate animate ",
                           0),
              0u)
        << result;
    // The joystick sub-command works, as the rows above show, but the list does not name it.
    EXPECT_EQ(result.find("joystick"), std::string::npos);

    // Without a wrapper advanceLine cannot work.
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.paTold operand replace at 0 paPlain"));
    // Slot 0 is the wrapper's, and a plain pose there has no line to advance, so the command must
    // answer with an error.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject .Animator.paTold advanceLine"));
    EXPECT_EQ(result, "Cannot advanceLine--no wrapper target has been specified.");
}

}  // namespace
