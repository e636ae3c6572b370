/*
 * Exercises the mediator as a stack: interactors are pushed above a fixed bottom entry,
 * HandleInput offers an event from the top down, and the first nonzero answer ends the walk.
 * RecordingInteractor serves as the listener, keeping what it was offered and which mediators
 * removed it, and its action lets a test change the stack, raise events or release objects in the
 * middle of a dispatch. Mediators also stack themselves on the shared global mediator, so tests
 * look at the ends of that stack or at single entries, not at its exact size. Later tests cover
 * lifetime, cycles and the interactor-destroyed event.
 */
#include "engine/events/InputMediator.h"

#include <memory>

#include <gtest/gtest.h>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/Joystick.h"
#include "utilities/DottedAddress.h"

namespace {

// An interactor may be stacked more than once, so membership is a count above zero, not a count of
// one.
bool onStack(const InputMediator& mediator, const Interactor* interactor) {
    return mediator.countEntries(interactor) > 0;
}

TEST(InputMediatorStartup, GlobalStackEndsWithJoystickUserInternalAndConsumeAll) {
    CategoryNodes::attachToRoot();
    InputMediator* global = InputMediator::getGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(InputMediator::getInteractor(), global);
    std::vector<Interactor*> order = global->stackOrder();
    ASSERT_GE(order.size(), 4u);
    // Positions are counted from the end because other mediators may be stacked above these four.
    const size_t n = order.size();
    EXPECT_EQ(order[n - 4], InputMediator::getJoystick());
    EXPECT_EQ(order[n - 3], InputMediator::getUser());
    EXPECT_EQ(order[n - 2], InputMediator::getInternal());
    EXPECT_EQ(order[n - 1], Interactor::consumeAllInteractor());

    TclInterp tcl;
    ASSERT_EQ(tcl.tell(*global, {"listOrder"}), TCL_OK);
    const std::string tail =
        ".EventMediator.joystick .EventMediator.user .EventMediator.internal {}";
    const std::string listing = tcl.result();
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);

    // The cast gives the braced list a single element type; Joystick* and InputMediator* together
    // would not deduce one.
    for (InputMediator* m : {global, InputMediator::getInternal(), InputMediator::getUser(),
                             static_cast<InputMediator*>(InputMediator::getJoystick())}) {
        EXPECT_TRUE(m->isSystem());
        EXPECT_EQ(m->getKind(), 1);
        EXPECT_EQ(m->getAddress()->getParent(), CategoryNodes::eventMediator());
    }
    EXPECT_EQ(global->getAddress()->getFullName(), ".EventMediator.interactor");
    EXPECT_EQ(DottedAddress::root()->findItem(".EventMediator.joystick"),
              static_cast<Addressable*>(InputMediator::getJoystick()));
    EXPECT_STREQ(InputMediator::getJoystick()->className(), "Joystick");
}

// The constructor argument picks the bottom entry: 1 puts the consume-all interactor there and 0
// the pass-all one. With nothing pushed, the bottom's answer is the mediator's answer.
TEST(InputMediator, FreshMediatorsAnswerTheirBottom) {
    InputMediator takesAll(1);
    InputMediator passesAll(0);
    Event event(0x11);
    EXPECT_EQ(takesAll.HandleInput(0x11, &event), 1);
    EXPECT_EQ(passesAll.HandleInput(0x11, &event), 0);
    EXPECT_EQ(takesAll.stackOrder(), std::vector<Interactor*>{Interactor::consumeAllInteractor()});
    EXPECT_EQ(passesAll.stackOrder(), std::vector<Interactor*>{Interactor::passAllInteractor()});
}

TEST(InputMediator, StacksItselfOnTheGlobalMediatorWhileAlive) {
    InputMediator* global = InputMediator::getGlobal();
    const Interactor* address;
    {
        InputMediator mediator("h2Stacked", 0);
        // Kept as a value to search for after the mediator has gone out of scope.
        address = &mediator;
        EXPECT_EQ(global->stackOrder().front(), &mediator);
        EXPECT_EQ(mediator.getAddress()->getParent(), CategoryNodes::eventMediator());
        EXPECT_FALSE(onStack(*global, global));
    }
    EXPECT_EQ(global->countEntries(address), 0);
}

TEST(InputMediator, OffersFromTheTopUntilOneTakes) {
    InputMediator mediator(0);
    RecordingInteractor low(1), middle(0), high(0);
    mediator.push(&low);
    mediator.push(&middle, 7);  // priorities do not order the stack
    mediator.push(&high);
    Event event(0x11);
    // high and middle answer 0, so the walk goes on to low, whose 1 is returned before the
    // pass-all bottom is reached.
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 1);
    EXPECT_EQ(high.types.size(), 1u);
    EXPECT_EQ(middle.types.size(), 1u);
    EXPECT_EQ(low.types.size(), 1u);

    // The taker's own number comes back unchanged, 5 here and not a plain 1, and middle's count
    // stays at one from the first dispatch.
    high.setConsumeResult(5);
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 5);
    EXPECT_EQ(middle.types.size(), 1u);  // not offered below the taker
}

// pop looks at the top entry alone; an interactor or priority passed to it is a condition that
// entry must meet. After the two pushes the stack is b, then a with priority 2, then the bottom,
// which cannot be popped.
TEST(InputMediator, PopRemovesOnlyAMatchingTop) {
    InputMediator mediator(1);
    RecordingInteractor a(0), b(0);
    EXPECT_FALSE(mediator.pop());  // only the bottom entry
    mediator.push(&a, 2);
    mediator.push(&b);
    EXPECT_FALSE(mediator.pop(&a));       // a is not on top
    EXPECT_TRUE(mediator.pop());          // whatever is on top
    EXPECT_FALSE(mediator.pop(&a, 3));    // wrong priority
    EXPECT_TRUE(mediator.pop(&a, 2));
    EXPECT_FALSE(mediator.pop());
    EXPECT_TRUE(a.removedFrom.empty());   // popping does not tell
    EXPECT_TRUE(b.removedFrom.empty());
}

TEST(InputMediator, RemoveTakesTheTopmostMatchAndTells) {
    InputMediator mediator(1);
    RecordingInteractor a(0), b(0);
    mediator.push(&a, 1);
    mediator.push(&b);
    mediator.push(&a, 2);
    // From the top the stack is a(2), b, a(1). Without a priority the first a from the top goes,
    // leaving b and a(1); that is why priority 5 then finds nothing and priority 1 still matches.
    EXPECT_TRUE(mediator.remove(&a));
    EXPECT_EQ(mediator.stackOrder(),
              (std::vector<Interactor*>{&b, &a, Interactor::consumeAllInteractor()}));
    EXPECT_EQ(a.removedFrom, std::vector<InputMediator*>{&mediator});
    EXPECT_FALSE(mediator.remove(&a, 5));
    EXPECT_TRUE(mediator.remove(&a, 1));
    EXPECT_FALSE(mediator.remove(&a));
    EXPECT_FALSE(mediator.remove(nullptr));
    EXPECT_FALSE(mediator.remove(Interactor::consumeAllInteractor()));  // the bottom stays
}

TEST(InputMediator, MoveToTop) {
    InputMediator mediator(1);
    RecordingInteractor a(0), b(0), absent(0);
    mediator.push(&a);
    mediator.push(&b);
    // b is on top already, and that counts as success. Moving a afterwards keeps the order of the
    // others.
    EXPECT_TRUE(mediator.moveToTop(&b));
    EXPECT_EQ(mediator.stackOrder().front(), &b);
    EXPECT_TRUE(mediator.moveToTop(&a));
    EXPECT_EQ(mediator.stackOrder(),
              (std::vector<Interactor*>{&a, &b, Interactor::consumeAllInteractor()}));
    EXPECT_FALSE(mediator.moveToTop(&absent));
    EXPECT_FALSE(mediator.moveToTop(Interactor::consumeAllInteractor()));
    EXPECT_FALSE(mediator.push(nullptr));
}

// An answer of -1 asks to be taken off the stack. The mediator unlinks the entry, tells the
// interactor as remove does, and reports 1, so below sees nothing until the second dispatch.
TEST(InputMediator, MinusOneUnlinksNotifiesAndCountsAsTaken) {
    InputMediator mediator(0);
    RecordingInteractor below(0), leaver(-1);
    mediator.push(&below);
    mediator.push(&leaver);
    Event event(0x11);
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 1);
    EXPECT_TRUE(below.types.empty());
    EXPECT_EQ(leaver.removedFrom, std::vector<InputMediator*>{&mediator});
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 0);
    EXPECT_EQ(leaver.types.size(), 1u);
    EXPECT_EQ(below.types.size(), 1u);
}

TEST(InputMediator, PriorityMediatorComesFirstAndMayChangeTheType) {
    InputMediator mediator("h2WithPriority", 0);
    // The priority mediator is made on first request: peek reports null until then, and later
    // requests return the same object.
    EXPECT_EQ(mediator.peekPriorityMediator(), nullptr);
    InputMediator* priority = mediator.getPriorityMediator();
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(mediator.getPriorityMediator(), priority);
    EXPECT_EQ(priority->getAddress()->getFullName(), ".EventMediator.h2WithPriority.priority");
    EXPECT_EQ(priority->getKind(), 0);

    RecordingInteractor doubler(0), stacked(0);
    // Writes the changed type into the event itself, since the int parameter is only a copy.
    doubler.action = [](int type, Event* event) {
        event->type = type | EventCode::Double;
        return 0;
    };
    priority->push(&doubler);
    mediator.push(&stacked);
    Event event(0x1041);
    // The priority mediator sees 0x1041. The doubler turns it into 0x5041, and the mediator's own
    // stack is offered that new type although HandleInput was called with the old one.
    EXPECT_EQ(mediator.HandleInput(event.type, &event), 0);
    EXPECT_EQ(doubler.types, std::vector<int>{0x1041});
    EXPECT_EQ(stacked.types, std::vector<int>{0x5041});

    doubler.action = nullptr;
    doubler.setConsumeResult(1);
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 1);
    EXPECT_EQ(stacked.types.size(), 1u);  // taken by the priority mediator
}

TEST(InputMediator, TriggerStoresDataOnlyForAKindAndSetsTheTarget) {
    InputMediator mediator(0);
    RecordingInteractor listener(0);
    mediator.push(&listener);
    Addressable thing;
    // A type of kind 0 declares no data, so both the object and the 9 are dropped and the slots
    // stay zero. The kind-4 type below keeps both of its values.
    mediator.trigger(0x80C0, &thing, 9);                        // kind 0
    mediator.trigger(getObjectSelectedEventType(), &thing, 2);  // kind 4
    ASSERT_EQ(listener.types, (std::vector<int>{0x80C0, 0x8074}));
    EXPECT_TRUE(listener.data[0].isZero());
    EXPECT_TRUE(listener.modifiers[0].isZero());
    EXPECT_EQ(listener.data[1].asAddressable(), &thing);
    EXPECT_EQ(listener.modifiers[1].asInt(), 2);
    EXPECT_EQ(listener.targets[1], &mediator);
    EXPECT_EQ(listener.synthetic[1], 1);
    EXPECT_GT(listener.serials[1], listener.serials[0]);
}

TEST(InputMediator, NestedTriggersCompleteBeforeTheOuterDispatchGoesOn) {
    InputMediator mediator(0);
    RecordingInteractor bottom(0), raiser(0);
    mediator.push(&bottom);
    mediator.push(&raiser);
    raiser.action = [&](int type, Event*) {
        // The nested event runs through the whole stack, the raiser included, so without this test
        // on the type it would trigger itself without end.
        if (type == 0x80C0)
            mediator.trigger(0x80D0);
        return 0;
    };
    mediator.trigger(0x80C0);
    // bottom hears 0x80D0 first because the inner dispatch finishes inside the raiser's action;
    // only then does the outer walk bring 0x80C0 down. The inner event was created later and so
    // has the higher serial.
    EXPECT_EQ(bottom.types, (std::vector<int>{0x80D0, 0x80C0}));
    EXPECT_GT(bottom.serials[0], bottom.serials[1]);
}

TEST(InputMediator, HandlersMayChangeTheStackDuringDispatch) {
    InputMediator mediator(0);
    RecordingInteractor bottom(0), victim(0), actor(0), pushed(0);
    mediator.push(&bottom);
    mediator.push(&victim);
    mediator.push(&actor);
    // The walk stands at actor when this runs, with victim and bottom still to come. Entries can
    // therefore appear above it and vanish below it within one dispatch.
    actor.action = [&](int, Event*) {
        mediator.push(&pushed);    // above the walk: not offered this event
        mediator.remove(&victim);  // below the walk: not offered either
        return 0;
    };
    Event event(0x11);
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 0);
    EXPECT_TRUE(pushed.types.empty());
    EXPECT_TRUE(victim.types.empty());
    EXPECT_EQ(bottom.types.size(), 1u);
    // Cleared so that the second dispatch leaves the stack alone and shows that the earlier push
    // did take effect.
    actor.action = nullptr;
    mediator.HandleInput(0x11, &event);
    EXPECT_EQ(pushed.types.size(), 1u);
}

// Deletes another interactor and then itself while it is offered an event.
class SelfDeleting : public Interactor {
public:
    explicit SelfDeleting(Interactor* victim) : Interactor(0), victim(victim) {}
    int HandleInput(int, Event*) override {
        // The victim goes first because the member cannot be read once this object is gone. After
        // that only a constant is returned.
        delete victim;
        delete this;
        return 0;
    }

private:
    Interactor* victim;
};

TEST(InputMediator, AnInteractorMayDeleteItselfOrAnotherDuringDispatch) {
    InputMediator mediator(0);
    RecordingInteractor bottom(0);
    auto* doomedBelow = new RecordingInteractor(0);
    mediator.push(&bottom);
    mediator.push(doomedBelow);
    // Must come from new, since it deletes itself. It sits directly above doomedBelow, so the walk
    // loses both the entry it is at and the one it would visit next.
    mediator.push(new SelfDeleting(doomedBelow));
    Event event(0x11);
    EXPECT_EQ(mediator.HandleInput(0x11, &event), 0);
    EXPECT_EQ(bottom.types.size(), 1u);
    EXPECT_EQ(mediator.stackOrder(),
              (std::vector<Interactor*>{&bottom, Interactor::passAllInteractor()}));
}

// An interactor whose teardown raises an event through the mediator that
// still holds it, after declaring its death.
class NoisyDying : public RecordingInteractor {
public:
    explicit NoisyDying(InputMediator& mediator) : mediator(mediator) {}
    ~NoisyDying() override {
        // Has to come before the event: the mediator still has an entry for this object, and the
        // mark is what makes the walk pass over it while it is half destroyed.
        declareDead();
        Event event(0x11);
        mediator.HandleInput(0x11, &event);
    }

private:
    InputMediator& mediator;
};

TEST(InputMediator, DyingInteractorsAreNotOfferedEvents) {
    // Released while something holds it: dead, still stacked until let go.
    InputMediator mediator(0);
    RecordingInteractor bottom(0), actor(0);
    auto* released = new RecordingInteractor(0);
    mediator.push(&bottom);
    mediator.push(released);
    mediator.push(&actor);
    {
        // Keeps the object in memory after release, so that its record can still be read below.
        // When the hold ends with this block the object goes, and its entry leaves the stack.
        Mortal::KeepAlive hold(released);
        actor.action = [&](int, Event*) {
            // actor is above released, so the object dies after the dispatch has begun but before
            // the walk reaches it.
            released->release();
            return 0;
        };
        Event event(0x11);
        mediator.HandleInput(0x11, &event);
        EXPECT_TRUE(released->types.empty());
        EXPECT_EQ(bottom.types.size(), 1u);
        actor.action = nullptr;
        mediator.HandleInput(0x11, &event);  // dead before the dispatch began
        EXPECT_TRUE(released->types.empty());
        EXPECT_EQ(bottom.types.size(), 2u);
    }
    EXPECT_EQ(mediator.stackOrder(),
              (std::vector<Interactor*>{&actor, &bottom, Interactor::passAllInteractor()}));

    // Its destructor under way: the events of its teardown pass it by.
    auto* dying = new NoisyDying(mediator);
    mediator.push(dying);
    delete dying;
    // Two dispatches in the block above and one from the destructor make three. The dying object
    // sat on top, and the walk went past it to both of the others.
    EXPECT_EQ(actor.types.size(), 3u);
    EXPECT_EQ(bottom.types.size(), 3u);
}

TEST(InputMediator, RefusesToStackAMediatorOnItself) {
    InputMediator a(0), b(0), c(0);
    EXPECT_FALSE(a.push(&a));
    EXPECT_TRUE(a.push(&b));
    EXPECT_TRUE(b.push(&c));
    // a already holds b and b holds c, so this push would close a ring, and the check has to
    // follow the chain and not just compare the two ends.
    EXPECT_FALSE(c.push(&a));  // a -> b -> c -> a
    // A priority mediator counts as part of its owner: a leads to b, b to its priority mediator,
    // and that one would lead back to a.
    EXPECT_FALSE(b.getPriorityMediator()->push(&a));
    Event event(0x11);
    // The dispatch comes to an end, which it could not do if a ring had been formed.
    EXPECT_EQ(a.HandleInput(0x11, &event), 0);
}

TEST(InputMediator, DestructionLeavesOtherStacksClean) {
    InputMediator host(1);
    RecordingInteractor stacked(0);
    auto* mediator = new InputMediator("h2Doomed", 0);
    mediator->push(&stacked);
    mediator->getPriorityMediator();
    host.push(mediator);
    // Stacked twice on purpose: destruction has to clear both entries, so that only the host's
    // bottom is left.
    host.push(mediator);
    InputMediator* priority = mediator->peekPriorityMediator();
    // The priority mediator has an entry of its own on the global stack, so it needs to be cleared
    // along with its owner.
    ASSERT_TRUE(onStack(*InputMediator::getGlobal(), priority));
    delete mediator;
    EXPECT_EQ(host.stackOrder().size(), 1u);
    EXPECT_EQ(InputMediator::getGlobal()->countEntries(mediator), 0);
    EXPECT_EQ(InputMediator::getGlobal()->countEntries(priority), 0);
    EXPECT_TRUE(stacked.removedFrom.empty());  // the stack is freed silently
    Event event(0x11);
    EXPECT_EQ(host.HandleInput(0x11, &event), 1);
}

// The event is acted on from the global mediator downwards: its own stack, its priority mediator
// and the mediators stacked on it. elsewhere has been taken off the global stack, so it lies
// outside that reach and keeps its entry.
TEST(InputMediator, InteractorDestroyedOnTheGlobalMediatorUnlinksEverywhereBelowIt) {
    InputMediator* global = InputMediator::getGlobal();
    InputMediator side(0);  // stacked on the global mediator
    InputMediator elsewhere(0);
    global->remove(&elsewhere);  // not offered what the global mediator raises
    RecordingInteractor gone("h2Gone", 0);
    RecordingInteractor witness(0);
    global->push(&gone);
    global->getPriorityMediator()->push(&gone);
    side.push(&witness);
    side.push(&gone);
    elsewhere.push(&gone);

    // Raised on another mediator it takes nothing away.
    elsewhere.trigger(getInteractorDestroyedEventType(), &gone);
    // The unlinking belongs to the global mediator, so the same event type raised here is an
    // ordinary one.
    EXPECT_EQ(elsewhere.countEntries(&gone), 1);

    global->trigger(getInteractorDestroyedEventType(), &gone);
    EXPECT_EQ(global->countEntries(&gone), 0);
    EXPECT_EQ(global->getPriorityMediator()->countEntries(&gone), 0);
    EXPECT_EQ(side.countEntries(&gone), 0);
    EXPECT_EQ(elsewhere.countEntries(&gone), 1);
    // Unlike remove, this unlinking does not tell the interactor.
    EXPECT_TRUE(gone.removedFrom.empty());
    EXPECT_TRUE(witness.types.empty());  // a mediator other than the global stops there
}

}  // namespace
