// The animator base and `tq animator` in a real interpreter, with a kind of
// the test's own registered in the animator-type registry: effect letters,
// operand slots, the run flag and its freezes, deleted posables, scene-file
// attributes, and deletion of animators that sit on mediators, also from
// inside the idle dispatch that steps them.

#include "interactors/Animator.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include <kelp/Xml.h>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/TranslatableState.h"
#include "tq/tqCommandInterface.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// Counts its steps; a step may run a script (to delete itself).
class CountingAnimator : public Animator {
public:
    // The 2 is the operand capacity, which the slot tests fill up and then try to exceed.
    CountingAnimator() : Animator(nullptr, 2) {}
    // The count goes up before the script runs and no member is read after it, so a script may
    // delete this very animator during the step.
    int animate() override {
        ++steps;
        if (!stepScript.empty() && stepInterp)
            Tcl_Eval(stepInterp, stepScript.c_str());
        return 0;
    }
    // Both factories build this class, so an animator created as "OtherAnimator" also answers the
    // CountingAnimator record.
    const AnimatorTypeRecord* getType() const override { return record; }

    int steps = 0;
    // These three are static because the registry's factories take no arguments: a test can set
    // the script before the animator exists. They outlive each test, so the fixture resets the
    // script and the interpreter, while the record stays for the whole run.
    static inline AnimatorTypeRecord* record = nullptr;
    static inline std::string stepScript;
    static inline Tcl_Interp* stepInterp = nullptr;
};

// A factory hands back a raw pointer; whoever calls it owns the animator until it joins the tree.
Animator* makeCounting() { return new CountingAnimator; }
Animator* makeOther() { return new CountingAnimator; }

// SetUp calls this for each test, but the registry lasts as long as the process. The guard on the
// record lets only the first call register, so the count stays at the three program kinds plus
// these two.
void registerTestKinds() {
    if (CountingAnimator::record)
        return;
    CountingAnimator::record = registerAnimatorType("CountingAnimator", &makeCounting);
    registerAnimatorType("OtherAnimator", &makeOther);
}

const std::string programKinds = "ImitatingAnimator PathAnimator VectorAnimator";

// Compared as a whole with the command's answer, down to the last newline, so a change to the
// command's usage text has to be made here too.
const std::string animatorUsage =
    "Incorrect use of animator subcommand.  Usage options:\n"
    "tq animator types\n"
    "tq animator create <parent> <newname> <type> [<target> <operand>*]\n"
    "tq animator delete <name>\n"
    "tq animator list [<name>]\n";

// This must match the command's own text letter for letter, its spelling included.
const std::string operandHelp =
    "Invalid subcommand.  Valid fomrats:\n"
    "operand add <pose>\n"
    "operand remove {at <index> | <old-pose>}\n"
    "operand replace {at <index> | <old-pose>} <new-pose>\n";

class AnimatorTest : public TqInterpTest {
protected:
    // The kinds are registered before any script can name them, and the interpreter is copied only
    // after the base class has set up. The script is cleared because a static would carry the last
    // test's script into this one.
    void SetUp() override {
        registerTestKinds();
        TqInterpTest::SetUp();
        CountingAnimator::stepInterp = tcl;
        CountingAnimator::stepScript.clear();
        for (const char* name : {"anA", "anB", "anC"}) {
            auto pose = std::make_unique<TranslatableState>(nullptr, name);
            // Joining the posable category is what lets scripts find a pose as "anA" or
            // ".Posable.anA".
            CategoryNodes::posable()->addChild(pose->getAddress());
            poses.push_back(std::move(pose));
        }
    }
    // The order matters: animators and the handler go first, while the interpreter still runs
    // scripts and the poses still live. The catch lets the clean-up continue past a command that
    // fails, such as deleting a handler the test never made. The step interpreter is cleared
    // before the base class tears down, so that no later step evaluates a script in it.
    void TearDown() override {
        eval("foreach a [tq animator list] {catch {tq animator delete $a}}");
        eval("catch {tq event handler delete anKiller}");
        poses.clear();
        CountingAnimator::stepInterp = nullptr;
        TqInterpTest::TearDown();
    }
    // Answers null for an address that is not there as well as for an item of another class, so
    // the tests also use it to show that an animator is gone.
    CountingAnimator* animator(const std::string& address) {
        return dynamic_cast<CountingAnimator*>(DottedAddress::root()->findItem(address));
    }
    // Gives null once a test has reset that entry; the fixture keeps ownership.
    PosableStateBase* pose(int i) { return poses[static_cast<size_t>(i)].get(); }
    // Sends one idle event through the internal mediator, where "tq animator create" puts its
    // animators, so that each running one with a target takes a step.
    static int idle() {
        Event event(EventCode::Idle);
        return InputMediator::getInternal()->HandleInput(EventCode::Idle, &event);
    }

    // Sole owner of the poses. A test resets an entry to let that posable die while animators
    // still refer to it.
    std::vector<std::unique_ptr<TranslatableState>> poses;
};

TEST_F(AnimatorTest, RegistryKeepsOrderAndMatchesNamesExactly) {
    // The program's kinds come first (registered at start-up), the test's
    // after them.
    ASSERT_EQ(getAnimatorTypeCount(), 5);
    // Slots 0 to 2 hold the program's kinds, so the test's two begin at 3, in the order they were
    // registered.
    EXPECT_EQ("CountingAnimator", getAnimatorTypes()[3]->name);
    EXPECT_EQ("OtherAnimator", getAnimatorTypes()[4]->name);
    EXPECT_EQ(CountingAnimator::record, findAnimatorType("CountingAnimator"));
    EXPECT_EQ(nullptr, findAnimatorType("countinganimator"));
    EXPECT_EQ(nullptr, createAnimator("Nothing"));
    ASSERT_EQ(TCL_OK, eval("tq animator types"));
    EXPECT_EQ(programKinds + " CountingAnimator OtherAnimator", result);

    // The caller owns what createAnimator returns. A fresh animator has no address yet, and it is
    // running without being active: these are two separate flags.
    std::unique_ptr<Animator> fresh(createAnimator("CountingAnimator"));
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(Animator::bareEffect, fresh->getEffectMask());
    EXPECT_EQ(nullptr, fresh->getAddress());
    EXPECT_TRUE(fresh->isRunning());
    EXPECT_FALSE(fresh->isActive());
    EXPECT_EQ(2, fresh->getOperandCapacity());
}

TEST_F(AnimatorTest, EffectLettersBuildTheMask) {
    CountingAnimator a;
    // One animator goes through all rows, which shows that each call starts again from the bare
    // mask 0x800000: the empty string after "xq" drops the x bits. Blanks, tabs and newlines are
    // skipped. A letter that is not known, capitals included, stops with false but keeps what came
    // before it, so "xq" leaves 0x800000 | 0x300 = 0x800300.
    const struct {
        const char* letters;
        bool ok;
        std::uint32_t mask;
    } cases[] = {
        {"xyz h", true, 0x800000 | 0x300 | 0xc00 | 0x3000 | 0xc0000},
        {"Xyz", false, 0x800000},
        {"xq", false, 0x800300},
        {"", true, 0x800000},
        {"p\tr\ns", true, 0x800000 | 0x30000 | 0x300000 | 0x3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(c.ok, a.setEffect(c.letters));
        EXPECT_EQ(c.mask, a.getEffectMask());
    }

    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anE CountingAnimator"));
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anE effect xy"));
    // x gives 0x300 and y gives 0xc00, so with the bare mask the sum is 0x800f00.
    EXPECT_EQ(0x800f00u, animator(".Animator.anE")->getEffectMask());
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject .Animator.anE effect xQ"));
    // rfind with position 0 can match only at the start, so this is a "begins with" check that
    // does not spell out the whole message.
    EXPECT_EQ(0, result.rfind("Bad or missing effect descriptor string.  Must consist of the "
                              "following:\n    x - X position\n", 0));
    // The sought text is 13 characters long, so finding it at size - 13 means that the message
    // ends with it, without a newline.
    EXPECT_EQ(result.size() - 13, result.rfind("    s - Scale"));
}

TEST_F(AnimatorTest, OperandSlotsFillUpAndFreeAsTabled) {
    CountingAnimator a;
    // Kinds start with two slots filled, empty ones null.
    EXPECT_EQ(0, a.addOperand(nullptr));
    EXPECT_EQ(1, a.addOperand(nullptr));
    // A null operand is appended as an empty slot, but a real pose takes the first empty slot: 0,
    // then 1, then -1 when both are full.
    EXPECT_EQ(0, a.addOperand(pose(0)));
    EXPECT_EQ(1, a.addOperand(pose(1)));
    EXPECT_EQ(-1, a.addOperand(pose(2)));
    // An index below zero reads slot 0, while setting index 7, past the two slots, changes
    // nothing.
    EXPECT_EQ(pose(0), a.getOperand(-3));
    a.setOperand(pose(2), 7);
    EXPECT_EQ(pose(0), a.getOperand(0));
    EXPECT_EQ(pose(1), a.getOperand(1));
    EXPECT_EQ(nullptr, a.getOperand(2));

    // The old operand comes first, the new one second. Slot 1 now holds pose 0 as well, which sets
    // up the duplicate that the removal below meets.
    a.replaceOperand(pose(1), pose(0));
    a.removeOperand(pose(0));  // in slots 0 and 1: one copy stays
    EXPECT_EQ(1, a.getOperandCount());
    EXPECT_EQ(pose(0), a.getOperand(0));

    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anO CountingAnimator"));
    CountingAnimator* b = animator(".Animator.anO");
    // An animator created through tq starts without slots, so two empty ones are added by hand
    // before the commands fill them.
    b->addOperand(nullptr);
    b->addOperand(nullptr);
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anO operand add anA"));
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anO operand add anB"));
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject .Animator.anO operand add anC"));
    EXPECT_EQ("Maximum number of operands reached.  Use set to replace an existing operand.\n",
              result);
    // Removal by index empties the slot but keeps it, so the count stays 2, whereas removal by
    // pose above shrank the count. The slots then go from (none, anB) to (anC, anB) by the add, to
    // (anC, anA) by the replacement at 1, and to (anB, anA) by the replacement of anC.
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anO operand remove at 0"));
    EXPECT_EQ(nullptr, b->getOperand(0));
    EXPECT_EQ(2, b->getOperandCount());
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anO operand add anC"));
    EXPECT_EQ(pose(2), b->getOperand(0));
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anO operand replace at 1 anA"));
    EXPECT_EQ(pose(0), b->getOperand(1));
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anO operand replace anC anB"));
    EXPECT_EQ(pose(1), b->getOperand(0));

    // Too few words bring the help text. A name that leads nowhere is an invalid address, and one
    // that leads to something other than a posable is an invalid posable.
    const struct {
        const char* script;
        const char* answer;
    } errors[] = {
        {"tq tellObject .Animator.anO operand add", operandHelp.c_str()},
        {"tq tellObject .Animator.anO operand remove at", operandHelp.c_str()},
        {"tq tellObject .Animator.anO operand replace anA", operandHelp.c_str()},
        {"tq tellObject .Animator.anO operand add nope", "Invalid address: nope"},
        {"tq tellObject .Animator.anO operand remove .EventMediator",
         "Invalid posable: .EventMediator"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.script);
        EXPECT_EQ(TCL_ERROR, eval(e.script));
        EXPECT_EQ(e.answer, result);
    }
}

TEST_F(AnimatorTest, RunFlagHoldsOneFreezeOnTheTarget) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anR CountingAnimator anA"));
    CountingAnimator* a = animator(".Animator.anR");
    ASSERT_NE(nullptr, a);
    // A new animator is already running, so taking anA as its target freezes it at once.
    EXPECT_TRUE(pose(0)->isFrozen());
    idle();
    EXPECT_EQ(1, a->steps);

    // Each row starts from the state the row before it left. The word alone means on. 256 counts
    // as off although 3 counts as on, which fits a flag kept in one byte, where 256 becomes 0.
    // Repeated rows check that switching on or off twice does not upset the freeze.
    const struct {
        const char* words;
        bool running;
    } flags[] = {{"activate 0", false}, {"activate", true},     {"activate 256", false},
                 {"activate 0", false}, {"activate 1", true},   {"activate 1", true},
                 {"activate 3", true}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.words);
        ASSERT_EQ(TCL_OK, eval(std::string("tq tellObject .Animator.anR ") + f.words));
        EXPECT_EQ(f.running, a->isRunning());
        EXPECT_EQ(f.running, pose(0)->isFrozen());
    }
    // A stopped animator takes no step on idle, but "animate" steps it.
    eval("tq tellObject .Animator.anR activate 0");
    idle();
    EXPECT_EQ(1, a->steps);
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.anR animate"));
    EXPECT_EQ(2, a->steps);

    // A new target is frozen only while running; the old one is given back.
    eval("tq tellObject .Animator.anR activate 1");
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.anR resultant anB"));
    EXPECT_FALSE(pose(0)->isFrozen());
    EXPECT_TRUE(pose(1)->isFrozen());
    // A failed change of target must leave the old one in place, which the last check of this
    // group confirms.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject .Animator.anR resultant nope"));
    EXPECT_EQ("Invalid address: nope", result);
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject .Animator.anR resultant .EventMediator"));
    EXPECT_EQ("Invalid posable: .EventMediator", result);
    EXPECT_EQ(pose(1), a->getTarget());

    // Someone else's freeze survives the animator.
    pose(1)->freeze(true);
    // Two freezes are on anB here, the animator's and the test's. Deletion gives back only the
    // animator's, so it takes the test's own freeze(false) to let the pose go.
    ASSERT_EQ(TCL_OK, eval("tq animator delete anR"));
    EXPECT_TRUE(pose(1)->isFrozen());
    pose(1)->freeze(false);
    EXPECT_FALSE(pose(1)->isFrozen());
}

TEST_F(AnimatorTest, ADeletedPosableLeavesTargetAndOperands) {
    // The first pose after the type is the target, the rest are operands, so anA is here both as
    // target and as the second operand.
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anD CountingAnimator anA anB anA"));
    CountingAnimator* a = animator(".Animator.anD");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(2, a->getOperandCount());
    poses[0].reset();  // raises "posableDeleted" on internal
    EXPECT_EQ(nullptr, a->getTarget());
    // The dead pose's slot is dropped rather than left empty: the count goes from 2 to 1 and anB
    // stays in slot 0.
    EXPECT_EQ(1, a->getOperandCount());
    EXPECT_EQ(pose(1), a->getOperand(0));
    // Without a target an idle pass takes no step, although the animator is still on the mediator.
    idle();
    EXPECT_EQ(0, a->steps);

    // Off every mediator it still learns of the death through its watch.
    CountingAnimator loose;
    loose.setTarget(pose(2));
    loose.addOperand(pose(1));
    EXPECT_TRUE(pose(2)->isFrozen());
    poses[2].reset();
    poses[1].reset();
    EXPECT_EQ(nullptr, loose.getTarget());
    EXPECT_EQ(nullptr, loose.getOperand(0));
    // The command succeeds, yet with no target even an explicit "animate" takes no step.
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Animator.anD animate"));
    EXPECT_EQ(0, a->steps);
}

TEST_F(AnimatorTest, CreateListAndDeleteThroughTq) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anT CountingAnimator"));
    EXPECT_EQ("", result);
    CountingAnimator* a = animator(".Animator.anT");
    ASSERT_NE(nullptr, a);
    // Creation puts the animator on the internal mediator exactly once; a second entry would step
    // it twice per idle.
    EXPECT_EQ(1, InputMediator::getInternal()->countEntries(a));
    EXPECT_EQ(nullptr, a->getTarget());
    // The parent may itself be an animator. "list" then shows one level only: anT at the top, and
    // anChild only when anT is asked for.
    ASSERT_EQ(TCL_OK, eval("tq animator create anT anChild OtherAnimator anA anB"));
    ASSERT_EQ(TCL_OK, eval("tq animator list"));
    EXPECT_EQ(".Animator.anT", result);
    ASSERT_EQ(TCL_OK, eval("tq animator list anT"));
    EXPECT_EQ(".Animator.anT.anChild", result);
    ASSERT_EQ(TCL_OK, eval("tq animator types anT"));
    EXPECT_EQ(programKinds + " CountingAnimator OtherAnimator", result);

    // An unresolved operand leaves the animator in the tree, off the mediator.
    EXPECT_EQ(TCL_ERROR, eval("tq animator create .Animator anU CountingAnimator anA nope"));
    EXPECT_EQ("Invalid address: nope", result);
    CountingAnimator* u = animator(".Animator.anU");
    ASSERT_NE(nullptr, u);
    // The target is resolved before the operands, so it is already set when "nope" fails.
    EXPECT_EQ(pose(0), u->getTarget());
    EXPECT_EQ(0, InputMediator::getInternal()->countEntries(u));
    EXPECT_EQ(TCL_ERROR, eval("tq animator create .Animator anV CountingAnimator .EventMediator"));
    EXPECT_EQ("Invalid posable: .EventMediator", result);

    const struct {
        const char* script;
        std::string answer;
    } errors[] = {
        {"tq animator", animatorUsage},
        {"tq animator create", animatorUsage},
        {"tq animator delete", animatorUsage},
        {"tq animator juggle anT", animatorUsage},
        {"tq animator create .Animator anW", animatorUsage},
        {"tq animator delete anT extra", animatorUsage},
        {"tq animator create .Animator anW Nothing",
         "Invalid animator type Nothing.  Use \"tq animator types\" to list valid types.\n"},
        {"tq animator create nowhere anW CountingAnimator", "Invalid address: nowhere"},
        {"tq animator delete .EventMediator", "Invalid animator: .EventMediator"},
        {"tq animator types .EventMediator", "Invalid animator: .EventMediator"},
        {"tq animator delete nothing", "Invalid address: nothing"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.script);
        EXPECT_EQ(TCL_ERROR, eval(e.script));
        EXPECT_EQ(e.answer, result);
    }
    // None of the failing rows above may leave a half-made anW in the tree.
    EXPECT_EQ(nullptr, animator(".Animator.anW"));

    ASSERT_EQ(TCL_OK, eval("tq animator delete anT.anChild"));
    ASSERT_EQ(TCL_OK, eval("tq animator list anT"));
    EXPECT_EQ("", result);
    // anU took anA as its target before its creation failed, so anA may still be frozen on its
    // behalf. What must not remain is a freeze that anU does not hold, such as one left by the
    // deleted anChild.
    EXPECT_FALSE(pose(0)->isFrozen() && !u->holdsTargetFrozen());
}

TEST_F(AnimatorTest, DeletionLeavesEveryMediatorAlsoDuringIdle) {
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anM CountingAnimator anA"));
    CountingAnimator* a = animator(".Animator.anM");
    // Puts the animator on a second mediator as well, so that deletion has more than the internal
    // one to clear.
    InputMediator::getUser()->push(a, -1);
    ASSERT_EQ(TCL_OK, eval("tq animator delete anM"));
    EXPECT_EQ(nullptr, animator(".Animator.anM"));
    EXPECT_FALSE(pose(0)->isFrozen());
    // The animator is gone by now; its old pointer serves only for comparing addresses and must
    // not be followed.
    for (Interactor* i : InputMediator::getInternal()->stackOrder())
        EXPECT_NE(static_cast<Interactor*>(a), i);
    for (Interactor* i : InputMediator::getUser()->stackOrder())
        EXPECT_NE(static_cast<Interactor*>(a), i);
    idle();  // nothing left to reach the freed animator

    // Its own step deletes it: the step finishes on live memory.
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anS CountingAnimator anA"));
    CountingAnimator::stepScript = "tq animator delete anS";
    idle();
    EXPECT_EQ(nullptr, animator(".Animator.anS"));
    EXPECT_FALSE(pose(0)->isFrozen());
    idle();

    // A handler above it on the same dispatch deletes it first: not stepped.
    CountingAnimator::stepScript = "set ::stepped 1";
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anK CountingAnimator anB"));
    ASSERT_EQ(TCL_OK, eval("tq event handler create anKiller for idle "
                           "{catch {tq animator delete anK}; return 0}"));
    // Pushed after anK, the handler sits above it and gets the idle event first. It returns 0, so
    // the dispatch goes on down to where anK was.
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.internal push anKiller"));
    eval("unset -nocomplain ::stepped");
    idle();
    EXPECT_EQ(nullptr, animator(".Animator.anK"));
    // Reading a Tcl variable that was never set is an error, so TCL_ERROR here proves that the
    // step script did not run.
    EXPECT_EQ(TCL_ERROR, eval("set ::stepped"));
    EXPECT_FALSE(pose(1)->isFrozen());
}

TEST_F(AnimatorTest, SceneFileAttributesConfigureAndRegister) {
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Animator type=\"CountingAnimator\" label=\"anX\" "
                              "target=\".Posable.anA\" operand=\".Posable.anB\" effect=\"xyz\" "
                              "activate=\"no\"/>"));
    auto* a = new CountingAnimator;
    // Two empty slots are there beforehand; the operand from the scene file fills the first.
    a->addOperand(nullptr);
    a->addOperand(nullptr);
    EXPECT_EQ(0, a->LoadXML(xml));
    EXPECT_EQ(a, animator(".Animator.anX"));
    EXPECT_EQ(pose(0), a->getTarget());
    EXPECT_EQ(pose(1), a->getOperand(0));
    // 0x800000 | 0x300 | 0xc00 | 0x3000 = 0x803f00.
    EXPECT_EQ(0x803f00u, a->getEffectMask());
    EXPECT_FALSE(a->isRunning());
    EXPECT_FALSE(pose(0)->isFrozen());
    // Being stopped does not keep it off the mediator: it holds no freeze, but can be started
    // later without registering again.
    EXPECT_EQ(1, InputMediator::getInternal()->countEntries(a));

    ASSERT_TRUE(xml.parseText("<Animator label=\"anY\" target=\"missing\" operand=\"gone\" "
                              "effect=\"xQ\"/>"));
    auto* b = new CountingAnimator;
    // Bad attributes are reported on standard error and do not fail the load, which still answers
    // 0, so the messages are the way to see that each was noticed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, b->LoadXML(xml));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, messages.find("Error finding target named missing for XML "
                                               "animator.\n"));
    EXPECT_NE(std::string::npos, messages.find("Error finding operand named gone for XML "
                                               "animator.\n"));
    EXPECT_NE(std::string::npos,
              messages.find("Error in effect string xQ for XML animator (choose any combo "
                            "from xyzhprs).\n"));
    EXPECT_EQ(nullptr, b->getTarget());
    // The operand that was not found still takes a slot: this animator began with none and now
    // counts one.
    EXPECT_EQ(1, b->getOperandCount());
    EXPECT_EQ(0x800300u, b->getEffectMask());
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(b, animator(".Animator.anY"));
}

TEST_F(AnimatorTest, OnlyAnActiveAnimatorTriggersAndNoneConsumes) {
    CountingAnimator a;
    // The key itself travels in the event's data, while the type says only that a key went down in
    // a window.
    Event escape(EventCode::KeyDown | EventCode::FromWindow);
    escape.data = EventCode::EscapeKey;
    EXPECT_FALSE(a.isTriggerEvent(escape.type, &escape));
    a.setActive(true);
    EXPECT_TRUE(a.isTriggerEvent(escape.type, &escape));
    // Even the event that triggers it is answered with 0, so interactors below still receive it.
    EXPECT_EQ(0, a.HandleInput(escape.type, &escape));
    ASSERT_EQ(TCL_OK, eval("tq animator create .Animator anL CountingAnimator"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject .Animator.anL list"));
    EXPECT_EQ(0, result.rfind("resultant operand effect activate animate ", 0));
}

}  // namespace
