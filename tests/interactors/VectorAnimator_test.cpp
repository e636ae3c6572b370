// The vector animator: the push per step from a direction posable's
// position or, at the origin, its heading and pitch, the length from a
// speed posable's scale, the turn towards the direction, and its
// sub-commands through tq.

#include "interactors/VectorAnimator.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/scene/ObjectPoseState.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

using namespace PoseMask;

// Three posables serve the tests, by index: 0 is the target, 1 the direction and 2 the speed. They
// are also hung below the posable category, so that the Tcl commands can find them by name.
class VectorTest : public TqInterpTest {
protected:
    void SetUp() override {
        TqInterpTest::SetUp();
        for (const char* name : {"vecTarget", "vecDirection", "vecSpeed"}) {
            auto pose = std::make_unique<ObjectPoseState>(nullptr, name);
            CategoryNodes::posable()->addChild(pose->getAddress());
            vectorPoses.push_back(std::move(pose));
        }
    }
    void TearDown() override {
        // Animators go before the poses they work on. The catch lets the loop carry on when one
        // delete fails.
        eval("foreach a [tq animator list] {catch {tq animator delete $a}}");
        vectorPoses.clear();
        // Last, because the eval above still needs the base fixture's interpreter.
        TqInterpTest::TearDown();
    }
    PosableStateBase* pose(int i) { return vectorPoses[static_cast<size_t>(i)].get(); }

    std::vector<std::unique_ptr<ObjectPoseState>> vectorPoses;
};

TEST_F(VectorTest, PushesAlongTheDirectionAndTurnsTowardsIt) {
    // In the first row (3, 4, 0) has length 5, so the push is (0.6, 0.8, 0), and the heading is
    // atan2(3, 4) = 36.87 degrees, counted from +y towards +x. At the origin the angles decide
    // instead: heading 90 with scale 2 gives (2, 0, 0). A squared length of 1.0005 is close enough
    // to 1 to be left as it is, so the push keeps its 1.00025.
    const struct {
        const char* what;
        double direction[3];   // position of the direction posable
        double pitch, heading, roll;
        double speedScale;     // < 0: no speed posable
        double move[3];        // per step
        double toPitch, toHeading, toRoll;
    } cases[] = {
        {"a position: normalised", {3, 4, 0}, 0, 0, 0, -1, {0.6, 0.8, 0}, 0, 36.8699, 0},
        {"the origin: its heading", {0, 0, 0}, 0, 90, 7, 2, {2, 0, 0}, 0, 90, 7},
        {"pitch 90 points down", {0, 0, 0}, 90, 0, 0, 3, {0, 0, -3}, 90, 0, 0},
        {"squared length 1.0005 is a unit", {std::sqrt(1.0005), 0, 0}, 0, 0, 0, -1,
         {std::sqrt(1.0005), 0, 0}, 0, 90, 0},
        {"heading 270 written as -90", {0, 0, 0}, 0, 270, 0, 1, {-1, 0, 0}, 0, -90, 0},
        {"scale 0 turns without moving", {0, 5, 0}, 0, 0, 0, 0, {0, 0, 0}, 0, 0, 0},
        {"downwards by position", {0, 0, -2}, 0, 0, 0, -1, {0, 0, -1}, 90, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share the poses, so the position and angles left by the previous row must go
        // first.
        for (auto& p : vectorPoses)
            p->resetValues(EVERYTHING);
        pose(0)->setPitchHeading(11, 22, CURRENT | ORIENTATION);  // to be overwritten
        pose(1)->setPositionXYZ(c.direction[0], c.direction[1], c.direction[2], CURRENT | POSITION);
        // With this orientation type o1 is the pitch, o2 the heading and o3 the roll.
        Orientation facing = Orientation::identity(ORIENTATION_PITCH_HEADING);
        facing.o1 = c.pitch;
        facing.o2 = c.heading;
        facing.o3 = c.roll;
        pose(1)->setOrientation(facing, CURRENT | ORIENTATION);
        VectorAnimator animator(pose(0), pose(1));
        animator.setEffect("xyzhpr");
        // Scale 0 is a real speed and must be attached; only a negative entry leaves the speed
        // out, and the push then has length 1.
        if (c.speedScale >= 0) {
            pose(2)->setScale(c.speedScale, CURRENT | SCALE);
            animator.setOperand(pose(2), VectorAnimator::SPEED);
        }
        // Two steps show that the push adds up: in the first row x is 0.6, then 1.2.
        for (int step = 1; step <= 2; ++step) {
            animator.animate();
            const double* at = pose(0)->getPosition(CURRENT | POSITION);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(at[i], c.move[i] * step, 1e-5) << step << " " << i;
        }
        // The angles are set and not added: after two steps they still equal the direction's. They
        // come in the order pitch, heading, roll.
        const double* angles = pose(0)->getAngles(CURRENT | ORIENTATION);
        EXPECT_NEAR(angles[0], c.toPitch, 1e-3);
        EXPECT_NEAR(angles[1], c.toHeading, 1e-3);
        EXPECT_NEAR(angles[2], c.toRoll, 1e-3);
    }
}

TEST_F(VectorTest, TheEffectSelectsWhatMovesAndNothingWithoutADirection) {
    VectorAnimator animator(pose(0), nullptr);
    animator.setEffect("xh");
    animator.animate();  // no direction: nothing
    EXPECT_EQ(pose(0)->getPosition(CURRENT | POSITION)[0], 0);
    animator.setOperand(pose(1), VectorAnimator::DIRECTION);
    // (1, 1, 0) has length sqrt(2), so x moves by 0.7071 and the heading is 45. y would move as
    // far if the effect named it.
    pose(1)->setPositionXYZ(1, 1, 0, CURRENT | POSITION);
    animator.animate();
    const double* at = pose(0)->getPosition(CURRENT | POSITION);
    EXPECT_NEAR(at[0], std::sqrt(0.5), 1e-6);
    EXPECT_EQ(at[1], 0);  // y is not in the effect
    EXPECT_NEAR(pose(0)->getAngles(CURRENT | ORIENTATION)[1], 45, 1e-4);

    // A break thaws its target once.
    EXPECT_TRUE(pose(0)->isFrozen());
    Event breaking(BREAK_EVENT);
    // The answer 0 passes the break on, so that other interactors see it too.
    EXPECT_EQ(animator.HandleInput(BREAK_EVENT, &breaking), 0);
    EXPECT_FALSE(pose(0)->isFrozen());
}

TEST_F(VectorTest, SubCommandsAndUsage) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator vecTold VectorAnimator vecTarget"));
    // The cast checks that the type name in the create command really produced a VectorAnimator.
    // TearDown deletes it through `tq animator delete`.
    auto* animator =
        dynamic_cast<VectorAnimator*>(DottedAddress::root()->findItem(".Animator.vecTold"));
    ASSERT_NE(animator, nullptr);
    // The rows run in order on one animator. The failing "speed nowhere" comes after "speed
    // vecSpeed", so the operand check below also shows that a bad address leaves the earlier speed
    // in place.
    const struct {
        const char* words;
        int code;
        const char* answer;
    } cases[] = {
        {"direction", TCL_ERROR, "Usage: direction <pose>"},
        {"speed", TCL_ERROR, "Usage: speed {usage | <pose>}"},
        {"speed usage", TCL_ERROR, "Usage: speed {usage | <pose>}"},
        {"direction vecDirection", TCL_OK, ""},
        {"speed vecSpeed", TCL_OK, ""},
        {"speed nowhere", TCL_ERROR, "Invalid address: nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(eval(std::string("tq tellObject .Animator.vecTold ") + c.words), c.code);
        EXPECT_EQ(result, c.answer);
    }
    EXPECT_EQ(animator->getOperand(VectorAnimator::DIRECTION), pose(1));
    EXPECT_EQ(animator->getOperand(VectorAnimator::SPEED), pose(2));
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.vecTold list"));
    // rfind with position 0 matches only at the start, so this tests the prefix: the animator's
    // own words come first, and what follows is left open.
    EXPECT_EQ(result.rfind("speed direction resultant operand ", 0), 0u) << result;
}

}  // namespace
