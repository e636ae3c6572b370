/*
 * Exercises a forwarder that hands selected events on to an owner interactor and returns the
 * owner's answer. The first tests offer events straight to HandleInput, with recording owners that
 * give a fixed answer, so 0 shows that an event was held back. Others push the tentacle on a
 * mediator, to follow its removal by an answer or by its deletion. The last group makes the same
 * settings through Tcl words and checks both the interpreter's reply and the tentacle's getters.
 */
#include "interactors/InputTentacle.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <new>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "tests/engine/events/EventTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// Offers one new event of that code to the tentacle.
int offer(InputTentacle& tentacle, int type) {
    // Each call makes a fresh event with a newer serial number, which the ignore test relies on to
    // get past the held-back serial.
    Event event(type);
    return tentacle.HandleInput(type, &event);
}

TEST(InputTentacle, KeyAndIdleFilterForwardsKeysAndIdleOnly) {
    RecordingInteractor owner(7);
    InputTentacle tentacle("keysAndIdle");
    tentacle.setOwner(&owner);
    // Key codes carry 0x10 or 0x20 beside the window bit: 0x11 & 0x30 is 0x10, while 0x1041 & 0x30
    // is 0. Idle is type 0 and has no bit a mask could match, so it needs the separate flag.
    tentacle.setFilter(0x30, true);
    const struct {
        int type;
        int answer;
    } cases[] = {
        {0x11, 7},                            // key pressed in a window
        {0x21, 7},                            // key released
        {0, 7},                               // idle
        {0x1041, 0},                          // mouse 1 down
        {0x201, 0},                           // motion
        {0x601, 0},                           // enter
        {getSceneChangedEventType(), 0},      // user event
        {static_cast<int>(0x80400000u), 0},   // joystick axis
        {0x1, 0},                             // window bit alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.answer, offer(tentacle, c.type));
    }
    // The owner records what reaches it, so this proves that the refused events were not delivered
    // and merely answered with 0.
    EXPECT_EQ(3u, owner.types.size());
}

TEST(InputTentacle, IgnoreSerialHoldsBackThatEventAndOlderOnes) {
    RecordingInteractor owner(1);
    InputTentacle tentacle("ignoring");
    tentacle.setOwner(&owner);
    // All three presses below contain 0x1000, so the filter lets them through and only the serial
    // number can hold one back.
    tentacle.setFilter(0x1000, false);
    // The order of these two declarations matters: the event built first gets the lower serial,
    // and the ignored serial is the second one's.
    Event older(0x1041);
    Event seen(0x1081);
    tentacle.setIgnore(seen.serial);
    EXPECT_EQ(0, tentacle.HandleInput(older.type, &older));
    EXPECT_EQ(0, tentacle.HandleInput(seen.type, &seen));
    EXPECT_EQ(1, offer(tentacle, 0x1101));  // a new press of button 3
    EXPECT_EQ(1u, owner.types.size());
}

TEST(InputTentacle, UserEventFilterIgnoresFlagBitsButNotExtraInputBits) {
    RecordingInteractor owner(1);
    InputTentacle tentacle("userFilter");
    tentacle.setOwner(&owner);
    const int clicked = getObjectClickedEventType();  // kind 4 in the low bits
    // Clearing the low four bits drops the kind from the filter; the event still matches with its
    // kind, and with 0x1 added as well.
    tentacle.setFilter(static_cast<std::uint32_t>(clicked & ~0xF), false);
    EXPECT_EQ(1, offer(tentacle, clicked));
    EXPECT_EQ(1, offer(tentacle, clicked | 0x1));
    // A second user event is refused, so the filter selects one particular user event and not user
    // events in general.
    EXPECT_EQ(0, offer(tentacle, getObjectSelectedEventType()));
    // With an input bit beside it the user event matches no more, while
    // that input event passes.
    tentacle.setFilter(static_cast<std::uint32_t>(clicked | 0x10), false);
    EXPECT_EQ(0, offer(tentacle, clicked));
    EXPECT_EQ(1, offer(tentacle, 0x11));
}

TEST(InputTentacle, OwnersRemoveMeAnswerTakesTheTentacleOffItsMediator) {
    InputMediator mediator(0);
    // The answer -1 asks for removal. The tentacle passes it on as its own answer, so the mediator
    // must drop the tentacle's entry and not the owner's.
    RecordingInteractor owner(-1);
    InputTentacle tentacle("removable");
    tentacle.setOwner(&owner);
    tentacle.setFilter(0x10, false);
    mediator.push(&owner);  // under the tentacle: must stay
    mediator.push(&tentacle);
    mediator.trigger(0x11);
    EXPECT_EQ(0, mediator.countEntries(&tentacle));
    EXPECT_EQ(1, mediator.countEntries(&owner));
    // One record means the owner heard the event through the tentacle only; had the round gone on
    // to the owner's own entry, there would be two.
    ASSERT_EQ(1u, owner.types.size());
}

TEST(InputTentacle, NoOwnerOrADeadOwnerReceivesNothing) {
    InputTentacle tentacle("orphan");
    tentacle.setFilter(0x10, true);
    EXPECT_EQ(0, offer(tentacle, 0x11));
    auto owner = std::make_unique<RecordingInteractor>(1);
    tentacle.setOwner(owner.get());
    EXPECT_EQ(1, offer(tentacle, 0x11));
    // The owner goes without a setOwner(nullptr), so the tentacle has to notice the death by
    // itself, for key and idle events alike.
    owner.reset();
    EXPECT_EQ(0, offer(tentacle, 0x11));
    EXPECT_EQ(0, offer(tentacle, 0));
}

TEST(InputTentacle, AnInteractorBornWhereTheDeadOwnerLivedIsNoOwner) {
    InputTentacle tentacle("successor");
    tentacle.setFilter(0x10, false);
    // A suitably aligned buffer makes both interactors share one address for certain, which two
    // heap allocations could not promise.
    alignas(RecordingInteractor) unsigned char place[sizeof(RecordingInteractor)];
    auto* owner = new (place) RecordingInteractor(1);
    tentacle.setOwner(owner);
    EXPECT_EQ(1, offer(tentacle, 0x11));
    // Placement new leaves the storage to the test, so the destructor is called by hand and
    // nothing is deleted.
    owner->~RecordingInteractor();
    // Another interactor at the very same address.
    auto* stranger = new (place) RecordingInteractor(1);
    // Comparing addresses alone would take the stranger for the owner and answer 1.
    EXPECT_EQ(0, offer(tentacle, 0x11));
    EXPECT_TRUE(stranger->types.empty());
    EXPECT_EQ(nullptr, tentacle.getOwner());
    stranger->~RecordingInteractor();
}

TEST(InputTentacle, AnOwnerLeadingBackToTheTentacleEndsTheRound) {
    InputMediator mediator(0);
    InputTentacle tentacle("loop");
    tentacle.setFilter(0x10, false);
    tentacle.setOwner(&mediator);  // the mediator holds the tentacle itself
    mediator.push(&tentacle);
    // The event would travel from tentacle to mediator and back to the tentacle without end; the
    // second entry has to stop with 0. The self-owned tentacle below is the shortest such loop.
    EXPECT_EQ(0, offer(tentacle, 0x11));
    InputTentacle self("selfOwned");
    self.setFilter(0x10, false);
    self.setOwner(&self);
    EXPECT_EQ(0, offer(self, 0x11));
}

TEST(InputTentacle, SetOwnerMovesTheNodeBelowTheOwners) {
    Interactor owner("tentacleOwner", 1);
    InputTentacle tentacle("grabber");
    tentacle.setOwner(&owner);
    // Setting the owner in code also moves the address node, so the full name becomes the owner's
    // name plus the tentacle's. The Tcl owner command leaves the node where it is.
    EXPECT_EQ(owner.getAddress(), tentacle.getAddress()->getParent());
    EXPECT_EQ(owner.getAddress()->getFullName() + ".grabber", tentacle.getAddress()->getFullName());
}

TEST(InputTentacle, DeletedTentacleLeavesNoEntryBehind) {
    InputMediator mediator(0);
    auto tentacle = std::make_unique<InputTentacle>("shortLived");
    mediator.push(tentacle.get());
    tentacle.reset();
    // Nothing but the tentacle was pushed here, so 1 is the size the stack keeps once that entry
    // is gone.
    EXPECT_EQ(1u, mediator.stackOrder().size());
    // A leftover pointer would be called here after its object was freed; the test passes by
    // coming through this call.
    mediator.trigger(0x11);
}

class InputTentacleCommands : public ::testing::Test {
protected:
    // The category nodes must hang under the root before a command looks up an address. The
    // tentacle, being a member, is already built by then.
    void SetUp() override { CategoryNodes::attachToRoot(); }
    TclInterp tcl;
    InputTentacle tentacle{"commanded"};
};

const char* const tentacleUsage =
    "usage:\nowner <interactor>\nfilter {set | add | remove} <basic-event>\n"
    "ignore <serial-number>\n";

TEST_F(InputTentacleCommands, OwnerIsLookedUpBelowInteractor) {
    Interactor owner("namedOwner", 1);
    EXPECT_EQ(TCL_OK, tcl.tell(tentacle, {"owner", "namedOwner"}));
    EXPECT_EQ("", tcl.result());
    EXPECT_EQ(&owner, tentacle.getOwner());
    // The owner command does not move nodes.
    EXPECT_EQ(CategoryNodes::interactor(), tentacle.getAddress()->getParent());

    // A failed lookup must not disturb the owner set before, unlike an address that exists but
    // names something else.
    EXPECT_EQ(TCL_ERROR, tcl.tell(tentacle, {"owner", "nobodyHere"}));
    EXPECT_EQ("Invalid address: nobodyHere", tcl.result());
    EXPECT_EQ(&owner, tentacle.getOwner());

    // A node that is no interactor leaves the tentacle without owner.
    EXPECT_EQ(TCL_OK, tcl.tell(tentacle, {"owner", ".Event.sceneChanged"}));
    EXPECT_EQ(nullptr, tentacle.getOwner());
}

TEST_F(InputTentacleCommands, FilterSetsAddsAndRemoves) {
    struct Step {
        const char* mode;
        const char* event;
        std::uint32_t mask;
        bool idle;
    };
    // The steps run in order on one tentacle, each starting from the mask the last one left:
    // 0x1040 | 0x10 is 0x1050, and taking 0x1040 away again leaves 0x10. "set" replaces both the
    // mask and the idle flag, while "add" and "remove" with idle touch the flag alone.
    const Step steps[] = {
        {"set", "mouse1Down", 0x1040, false},
        {"add", "keyDown", 0x1050, false},
        {"add", "idle", 0x1050, true},
        {"remove", "mouse1Down", 0x10, true},
        {"remove", "idle", 0x10, false},
        {"set", "idle", 0, true},
        {"set", "sceneChanged", static_cast<std::uint32_t>(getSceneChangedEventType()), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.mode) + " " + step.event);
        EXPECT_EQ(TCL_OK, tcl.tell(tentacle, {"filter", step.mode, step.event}));
        EXPECT_EQ(step.mask, tentacle.getFilter());
        EXPECT_EQ(step.idle, tentacle.getPassIdle());
    }
}

TEST_F(InputTentacleCommands, ErrorsAndUsage) {
    EXPECT_EQ(TCL_ERROR, tcl.tell(tentacle, {"filter", "set", "noSuchEvent"}));
    EXPECT_EQ("Invalid address: noSuchEvent", tcl.result());
    // This address exists but is no event, hence a different message from the unknown name above.
    EXPECT_EQ(TCL_ERROR, tcl.tell(tentacle, {"filter", "set", ".Interactor"}));
    EXPECT_EQ("Invalid event: .Interactor", tcl.result());
    // A missing argument and an unknown filter mode both bring the full usage text, not one for
    // the single sub-command.
    for (std::vector<std::string> words :
         {std::vector<std::string>{"owner"}, {"ignore"}, {"filter", "set"}, {"filter", "swap", "keyUp"}}) {
        EXPECT_EQ(TCL_ERROR, tcl.tell(tentacle, words));
        EXPECT_EQ(tentacleUsage, tcl.result());
    }
    EXPECT_EQ(TCL_OK, tcl.tell(tentacle, {"ignore", "42"}));
    EXPECT_EQ(42, tentacle.getIgnore());
    EXPECT_EQ(TCL_OK, tcl.tell(tentacle, {"list"}));
    EXPECT_EQ("owner filter ignore getName list :<cmd>&<cmd>...", tcl.result());
    EXPECT_EQ(TCL_ERROR, tcl.tell(tentacle, {"wiggle"}));
}

}  // namespace
