// The imitating animator: steps bounded by its speed in position, angles
// and scale, the one "imitationStabilized" per settling, the arrow keys,
// the break of a playback and its one freeze, deletion by a handler of its
// own event or during its step, and its sub-commands through tq.

#include "interactors/ImitatingAnimator.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

using namespace PoseMask;

constexpr std::uint32_t imitatingAll = CURRENT | ATTRIBUTES;

// Runs imitatingOnChange at each change of its posable.
std::function<void()> imitatingOnChange;

// Turns a change notification into a call of the test's function, which is how a case gets to act
// from inside the animator's step.
class ImitatingListener : public PosableStateUser {
public:
    void posableChanged(PosableStateBase*, std::uint32_t) override {
        if (imitatingOnChange)
            imitatingOnChange();
    }
    const char* className() const override { return "ImitatingListener"; }
};

class ImitatingTest : public TqInterpTest {
protected:
    void SetUp() override {
        TqInterpTest::SetUp();
        for (const char* name : {"imTarget", "imBase", "imOffset"}) {
            auto pose = std::make_unique<ObjectPoseState>(nullptr, name);
            // Entering the poses in the posable category lets the tq commands find them by name.
            CategoryNodes::posable()->addChild(pose->getAddress());
            poses.push_back(std::move(pose));
        }
        stabilized.action = [this](int type, Event* event) {
            if ((type & ~7) == (getImitationStabilizedEventType() & ~7)) {
                // Recorded before the callback runs, since that may delete the animator. The
                // addresses are kept for comparing and counting and are not followed afterwards.
                settled.push_back({event->data.asAddressable(), event->modifier.asAddressable()});
                if (onSettled)
                    onSettled();
            }
            return 0;
        };
        InputMediator::getUser()->push(&stabilized);
    }
    // The order matters: the recorder leaves the mediator first, animators made by commands are
    // deleted while the interpreter still works, and only then do the poses they refer to go. The
    // Tcl catch keeps the loop going past a deletion that fails.
    void TearDown() override {
        InputMediator::getUser()->remove(&stabilized);
        eval("foreach a [tq animator list] {catch {tq animator delete $a}}");
        poses.clear();
        TqInterpTest::TearDown();
    }

public:
    // The cases' setters and readers reach these.
    PosableStateBase* target() { return poses[0].get(); }
    PosableStateBase* base() { return poses[1].get(); }
    PosableStateBase* offset() { return poses[2].get(); }
    double x() { return target()->getPosition(CURRENT | POSITION)[0]; }
    double heading() { return target()->getAngles(CURRENT | ORIENTATION)[1]; }

    std::vector<std::unique_ptr<ObjectPoseState>> poses;
    RecordingInteractor stabilized;
    std::vector<std::pair<Addressable*, Addressable*>> settled;
    std::function<void()> onSettled;
};

TEST_F(ImitatingTest, TenStepsOfOneThenOneEventOnly) {
    ImitatingAnimator animator(target(), nullptr);
    animator.setEffect("x");
    animator.setOperand(base(), ImitatingAnimator::BASE);
    base()->setPositionXYZ(10, 0, 0, CURRENT | POSITION);
    // The default speed moves one unit a step, so the tenth step lands on 10. Arrival itself
    // raises nothing; the event waits for the first step that finds nothing left to move, the
    // eleventh.
    for (int step = 1; step <= 10; ++step) {
        animator.animate();
        // The step is scaled in single precision.
        EXPECT_NEAR(x(), step, 1e-6) << step;
        EXPECT_TRUE(settled.empty());
    }
    animator.animate();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].first, static_cast<Addressable*>(&animator));
    EXPECT_EQ(settled[0].second, static_cast<Addressable*>(target()));
    EXPECT_FALSE(animator.isMoving());
    animator.animate();
    EXPECT_EQ(settled.size(), 1u);
    // The base moves: the next settling raises again.
    base()->setPositionXYZ(10.5, 0, 0, CURRENT | POSITION);
    // The first call covers the remaining 0.5, less than a full step; the second finds the goal
    // reached and raises the second event.
    animator.animate();
    animator.animate();
    EXPECT_EQ(settled.size(), 2u);
}

TEST_F(ImitatingTest, StepsByAttribute) {
    // Speed counts differently for each attribute. At speed 1 a position moves one unit a step and
    // an angle a tenth of a degree, with 350 taken as -10, the short way round. Scale moves by
    // ratio: speed 10 multiplies it by e^0.1, about 1.105, so reaching 2, whose natural logarithm
    // is 0.693, needs six full steps and a seventh for the rest.
    const struct {
        const char* what;
        const char* effect;
        float speed;
        bool scaleSpeed;
        std::function<void(ImitatingTest&)> set;
        std::function<double(ImitatingTest&)> read;
        std::vector<double> expected;  // after each step
    } cases[] = {
        {"heading 350 is -10: a tenth of a degree a step", "h", 1.0f, false,
         [](ImitatingTest& t) { t.base()->setPitchHeading(0, 350, CURRENT | ORIENTATION); },
         [](ImitatingTest& t) { return t.heading(); }, {-0.1, -0.2, -0.3}},
        {"base plus offset", "xy", 1.0f, false,
         [](ImitatingTest& t) {
             // Base and offset add up to the goal (3, 4), at a distance of 5. One unit along that
             // line is (0.6, 0.8), so y grows by 0.8 and arrives after five steps; the sixth must
             // not overshoot.
             t.base()->setPositionXYZ(3, 0, 0, CURRENT | POSITION);
             t.offset()->setPositionXYZ(0, 4, 0, CURRENT | POSITION);
         },
         [](ImitatingTest& t) { return t.target()->getPosition(CURRENT | POSITION)[1]; },
         {0.8, 1.6, 2.4, 3.2, 4.0, 4.0}},
        {"speed 0 stands still", "x", 0.0f, false,
         [](ImitatingTest& t) { t.base()->setPositionXYZ(5, 0, 0, CURRENT | POSITION); },
         [](ImitatingTest& t) { return t.x(); }, {0, 0, 0}},
        {"a negative speed runs away", "x", -1.0f, false,
         [](ImitatingTest& t) { t.base()->setPositionXYZ(5, 0, 0, CURRENT | POSITION); },
         [](ImitatingTest& t) { return t.x(); }, {-1, -2, -3}},
        {"scale ratio 2 at speed 10: e^0.1 a step, then the rest", "s", 10.0f, false,
         [](ImitatingTest& t) { t.base()->setScale(2, CURRENT | SCALE); },
         [](ImitatingTest& t) { return t.target()->getScale(CURRENT | SCALE); },
         {std::exp(0.1), std::exp(0.2), std::exp(0.3), std::exp(0.4), std::exp(0.5),
          std::exp(0.6), 2.0, 2.0}},
        {"scale speed at scale 0: speed 0.001 is one unit", "x", 0.001f, true,
         [](ImitatingTest& t) {
             // With scale speed on, the target's scale enters the step length: at scale 0 a speed
             // of 0.001 covers a whole unit, a thousand times what it covers with the switch off.
             t.target()->setScale(0, CURRENT | SCALE);
             t.base()->setPositionXYZ(5, 0, 0, CURRENT | POSITION);
         },
         [](ImitatingTest& t) { return t.x(); }, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the poses, so what one left behind must go before the next animator is
        // built. The previous animator has already ended with its pass of the loop.
        for (auto& pose : poses)
            pose->resetValues(EVERYTHING);
        ImitatingAnimator animator(target(), offset());
        animator.setOperand(base(), ImitatingAnimator::BASE);
        animator.setEffect(c.effect);
        animator.setSpeed(c.speed);
        animator.setScaleSpeed(c.scaleSpeed);
        c.set(*this);
        settled.clear();
        for (double value : c.expected) {
            animator.animate();
            EXPECT_NEAR(c.read(*this), value, 1e-5);
        }
        // At speed 0 the gap of 5 never closes, so there is no settling to report.
        if (c.speed == 0.0f) {
            EXPECT_TRUE(settled.empty());  // always "moving"
        }
    }
}

TEST_F(ImitatingTest, WithoutBaseOrOffsetNothingMoves) {
    ImitatingAnimator animator(target(), nullptr);
    animator.setEffect("xyz");
    base()->setPositionXYZ(5, 5, 5, CURRENT | POSITION);
    animator.animate();
    EXPECT_EQ(x(), 0);
    EXPECT_TRUE(settled.empty());
    // The offset alone is a goal too.
    animator.setOperand(base(), ImitatingAnimator::OFFSET);
    // The goal is now (5, 5, 5); one unit along that diagonal brings x to about 0.577.
    animator.animate();
    EXPECT_GT(x(), 0);
}

TEST_F(ImitatingTest, ArrowKeysOfAWindowChangeTheSpeed) {
    ImitatingAnimator animator(target(), nullptr);
    const auto key = [&](int type, int code) {
        Event event(type);
        event.data = code;
        return animator.HandleInput(type, &event);
    };
    const int windowKeyDown = EventCode::FromWindow | EventCode::KeyDown;
    // Each press of 0xff52 multiplies the speed by 1.25: from 1 to 1.25, 1.5625 and 1.953125. The
    // press of 0xff54 divides by the same factor and so undoes exactly one of them. An answer of 1
    // takes the key, 0 passes it on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key(windowKeyDown, 0xff52), 1);
    EXPECT_FLOAT_EQ(animator.getSpeed(), 1.953125f);
    EXPECT_EQ(key(windowKeyDown, 0xff54), 1);
    EXPECT_FLOAT_EQ(animator.getSpeed(), 1.5625f);
    // Other keys, key-ups and keys no window posted go on.
    EXPECT_EQ(key(windowKeyDown, 0xff51), 0);
    EXPECT_EQ(key(EventCode::FromWindow | EventCode::KeyUp, 0xff52), 0);
    EXPECT_EQ(key(EventCode::KeyDown, 0xff52), 0);
    EXPECT_FLOAT_EQ(animator.getSpeed(), 1.5625f);
}

TEST_F(ImitatingTest, BreakThawsOnceAndTheAnimatorRemembers) {
    {
        ImitatingAnimator animator(target(), nullptr);
        // The constructor has frozen the target. The break gives that freeze back and still
        // answers 0, so that other interactors see the event too.
        EXPECT_TRUE(target()->isFrozen());
        Event breaking(BREAK_EVENT);
        EXPECT_EQ(animator.HandleInput(BREAK_EVENT, &breaking), 0);
        EXPECT_FALSE(target()->isFrozen());
        EXPECT_FALSE(animator.holdsTargetFrozen());
        // Another holder's freeze survives the animator's stop and end.
        target()->freeze(true);
        // The animator holds no freeze of its own here, so neither switching freezing off nor
        // changing the target may thaw the pose: that would release the freeze taken by the other
        // holder.
        animator.setFreezeTarget(false);
        animator.setTarget(base());
        EXPECT_TRUE(target()->isFrozen());
        animator.setTarget(target());
        animator.HandleInput(BREAK_EVENT, &breaking);
        EXPECT_TRUE(target()->isFrozen());
        // Freezes add up: this puts the animator's own on top of the other holder's. The end of
        // the block releases one, and the target stays frozen until the explicit thaw below
        // releases the last.
        animator.setFreezeTarget(true);  // runs again: its own freeze back
    }
    EXPECT_TRUE(target()->isFrozen());
    target()->freeze(false);
    EXPECT_FALSE(target()->isFrozen());
}

TEST_F(ImitatingTest, DeletedByAHandlerOfItsOwnEventOrDuringItsStep) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator imGone ImitatingAnimator imTarget imBase"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.imGone effect x"));
    // Settled at once (nothing to move): the handler deletes it.
    onSettled = [this] { eval("tq animator delete imGone"); };
    Event idle(EventCode::Idle);
    // An idle event on the internal mediator drives the animator's step. The handler then deletes
    // the animator while its event is still being delivered, so nothing may touch it on the way
    // back.
    InputMediator::getInternal()->HandleInput(EventCode::Idle, &idle);
    EXPECT_EQ(settled.size(), 1u);
    EXPECT_EQ(TCL_OK, eval("tq animator list"));
    EXPECT_EQ(result, "");
    onSettled = nullptr;

    // Its step moves the target, whose user then deletes the animator and
    // itself with the target.
    auto* listener = new ImitatingListener;
    // Naming the listener as the user makes a change of this pose call its posableChanged.
    listener->setPosableState(new ObjectPoseState(listener, "imDoomed"));
    CategoryNodes::posable()->addChild(listener->getPosableState()->getAddress());
    ASSERT_EQ(TCL_OK,
              eval("tq animator create .Animator imStep ImitatingAnimator imDoomed imBase"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.imStep effect x"));
    // The gap of 10 gives the next idle step something to move; without a move there would be no
    // change to notify.
    base()->setPositionXYZ(10, 0, 0, CURRENT | POSITION);
    imitatingOnChange = [this, listener] {
        imitatingOnChange = nullptr;
        eval("tq animator delete imStep");
        delete listener;
    };
    InputMediator::getInternal()->HandleInput(EventCode::Idle, &idle);
    EXPECT_FALSE(imitatingOnChange);
    EXPECT_EQ(TCL_OK, eval("tq animator list"));
    EXPECT_EQ(result, "");
}

TEST_F(ImitatingTest, SubCommandsAndUsage) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator imTold ImitatingAnimator imTarget"));
    auto* animator =
        dynamic_cast<ImitatingAnimator*>(DottedAddress::root()->findItem(".Animator.imTold"));
    ASSERT_NE(animator, nullptr);
    const struct {
        // Rows run in order on one animator, and the checks after the loop rely on it: failing
        // rows must leave speed, base and offset as set before. A null answer skips the text
        // comparison, and list comes last so that its result is still there for the prefix check.
        const char* words;
        int code;
        const char* answer;
    } cases[] = {
        {"speed 2.5", TCL_OK, ""},
        {"speed usage", TCL_OK, "Usage: speed {<value> | usage}"},
        {"speed", TCL_ERROR, "Usage: speed {<value> | usage}"},
        {"base", TCL_ERROR, "Usage: base <pose>"},
        {"offset", TCL_ERROR, "Usage: offset <pose>"},
        {"scalespeed", TCL_ERROR, "Usage: scalespeed {1 | 0}"},
        {"scalespeed 257", TCL_OK, ""},
        {"base imBase", TCL_OK, ""},
        {"offset imOffset", TCL_OK, ""},
        {"base nowhere", TCL_ERROR, "Invalid address: nowhere"},
        {"offset .Animator", TCL_ERROR, "Invalid posable: .Animator"},
        {"list", TCL_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(eval(std::string("tq tellObject .Animator.imTold ") + c.words), c.code);
        if (c.answer) {
            EXPECT_EQ(result, c.answer);
        }
    }
    EXPECT_EQ(result.rfind("speed base offset scalespeed resultant operand effect activate animate ", 0), 0u)
        << result;
    EXPECT_FLOAT_EQ(animator->getSpeed(), 2.5f);
    // The word given was 257, so a number other than the 1 of the usage text also switches it on.
    EXPECT_TRUE(animator->getScaleSpeed());
    EXPECT_EQ(animator->getOperand(ImitatingAnimator::BASE), base());
    EXPECT_EQ(animator->getOperand(ImitatingAnimator::OFFSET), offset());
    EXPECT_EQ(animator->getType(), findAnimatorType("ImitatingAnimator"));
}

}  // namespace
