/*
 * Checks the process-wide table of event types and the forwarding of events to a Tcl procedure.
 * Registering a type gives it the next index, a code built from that index, and a node below Event
 * by which lookupCode finds it from its name. notifyTcl takes an event of certain types, turns its
 * data and modifier into words and calls userEvent in the interpreter set beforehand. Tests that
 * add or delete types do so in a child process, so that the table stays as the others expect it.
 */
#include "engine/events/EventType.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"
#include "utilities/DottedAddress.h"

namespace {

// The code follows from the index: 0x8000, plus the index shifted left by 4, plus a value in the
// low three bits. For objectClicked that is 0x8000 + 0x60 + 4 = 0x8064; for textureScreen, index
// 31, it is 0x8000 + 0x1F0 + 5 = 0x81F5.
struct EngineTypeCase {
    int index;
    const char* name;
    int code;
    int (*accessor)();
};

// Scripts rely on these indices and codes: registration order is fixed.
const EngineTypeCase engineTypes[] = {
    {4, "interactorDestroyed", 0x8044, getInteractorDestroyedEventType},
    {5, "interpolationBounds", 0x8054, getInterpolationBoundsEventType},
    {6, "objectClicked", 0x8064, getObjectClickedEventType},
    {7, "objectSelected", 0x8074, getObjectSelectedEventType},
    {8, "objectPoseChanged", 0x8084, getObjectPoseChangedEventType},
    {9, "objectStabilized", 0x8094, getObjectStabilizedEventType},
    {10, "posableDeleted", 0x80A4, getPosableDeletedEventType},
    {11, "wrapperPoseChanged", 0x80B4, getWrapperPoseChangedEventType},
    {12, "addObject", 0x80C0, getAddObjectEventType},
    {13, "sceneChanged", 0x80D0, getSceneChangedEventType},
    {14, "sceneReset", 0x80E0, getSceneResetEventType},
    {15, "objectChanged", 0x80F0, getObjectChangedEventType},
    {16, "viewChanged", 0x8102, getViewChangedEventType},
    {17, "viewStabilized", 0x8110, getViewStabilizedEventType},
    {18, "spaceWarped", 0x8120, getSpaceWarpedEventType},
    {19, "windowChanged", 0x8130, getWindowChangedEventType},
    {20, "boundaryCrossedIn", 0x8144, getBoundaryCrossedInEventType},
    {21, "boundaryCrossedOut", 0x8154, getBoundaryCrossedOutEventType},
    {22, "inProximity", 0x8164, getInProximityEventType},
    {23, "inCloseProximity", 0x8174, getInCloseProximityEventType},
    {24, "outOfProximity", 0x8184, getOutOfProximityEventType},
    {25, "outOfCloseProximity", 0x8194, getOutOfCloseProximityEventType},
    {26, "proximityHighlightChange", 0x81A4, getProximityHighlightChangeEventType},
    {27, "clutChanged", 0x81B6, getClutChangedEventType},
    {28, "click", 0x81C6, getClickEventType},
    {29, "doubleClick", 0x81D6, getDoubleClickEventType},
    {30, "imitationStabilized", 0x81E4, getImitationStabilizedEventType},
    {31, "textureScreen", 0x81F5, getTextureScreenEventType},
};

class EventTypeTest : public ::testing::Test {
protected:
    // Lookups by name go through the Event node, so the tree must be in place first. Running this
    // before each test is harmless because attaching again adds no second node.
    void SetUp() override { CategoryNodes::attachToRoot(); }
};

TEST_F(EventTypeTest, EngineTypesHaveTheirFixedIndicesAndCodes) {
    for (const EngineTypeCase& c : engineTypes) {
        EXPECT_EQ(c.accessor(), c.code) << c.name;
        EventType* type = EventType::at(c.index);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->getCode(), c.code) << c.name;
        EXPECT_EQ(type->getIndex(), c.index);
        EXPECT_TRUE(type->isSystem());
        EXPECT_EQ(type->getAddress()->getFullName(), std::string(".Event.") + c.name);
        // The low three bits play no part in finding a type: 0x8074 with them cleared is 0x8070,
        // which still leads to index 7.
        EXPECT_EQ(EventType::forCode(c.code & ~7), type);
    }
    EXPECT_EQ(sceneChangedEvent(), 0x80D0);
    EXPECT_EQ(objectChangedEvent(), 0x80F0);
    EXPECT_EQ(windowChangedEvent(), 0x8130);
    // Indices 0 to 31 are taken by the built-in and engine types; the bound is a minimum so that
    // further registrations do not break it.
    EXPECT_GE(EventType::count(), 32);
}

TEST_F(EventTypeTest, BuiltInsSitBelowIndexFourWithoutTheUserBit) {
    const char* names[] = {"idle", "beginIdle", "endIdle", "break"};
    for (int i = 0; i < 4; ++i) {
        EventType* type = EventType::at(i);
        ASSERT_NE(type, nullptr);
        // For break, index 3, the plain code is 0x30 and the user code 0x8030.
        EXPECT_EQ(type->getCode(), i << 4);
        EXPECT_EQ(type->userCode(), 0x8000 | (i << 4));
        EXPECT_EQ(type->getAddress()->getName(), names[i]);
    }
    EXPECT_EQ(EventType::lookupCode("beginIdle", nullptr, nullptr), BEGIN_IDLE_EVENT);
    EXPECT_EQ(EventType::lookupCode("endIdle", nullptr, nullptr), END_IDLE_EVENT);
    EXPECT_EQ(EventType::lookupCode("break", nullptr, nullptr), BREAK_EVENT);
}

TEST_F(EventTypeTest, LookupTriesTheParserThenTheEventNode) {
    TclInterp tcl;
    // The parser's 0x10 is also the plain code of index 1, so a code without the 0x8000 bit does
    // not by itself say which of the two it came from.
    EXPECT_EQ(EventType::lookupCode("keyDown", nullptr, tcl.interp), 0x10);
    EXPECT_EQ(tcl.result(), "");
    // The parser does not settle this name, so the node below Event does, and the empty result
    // checked below shows that the first attempt leaves no message behind.
    EXPECT_EQ(EventType::lookupCode("sceneChanged", nullptr, tcl.interp), 0x80D0);
    EXPECT_EQ(EventType::lookupCode(".Event.objectSelected", nullptr, tcl.interp), 0x8074);
    EXPECT_EQ(tcl.result(), "");

    // 7 is the answer for a failed lookup, and the reason is left in the interpreter's result.
    EXPECT_EQ(EventType::lookupCode("noSuchEvent", nullptr, tcl.interp), 7);
    EXPECT_EQ(tcl.result(), "Invalid address: noSuchEvent");

    // Found below "Event" but not an event type.
    Addressable stranger("h2NotAnEvent");
    // This name does resolve to a node, so the failure comes from the later check that its item is
    // an event type, and the message says "event" instead of "address".
    CategoryNodes::event()->addChild(stranger.getAddress());
    Tcl_ResetResult(tcl.interp);
    EXPECT_EQ(EventType::lookupCode("h2NotAnEvent", nullptr, tcl.interp), 7);
    EXPECT_EQ(tcl.result(), "Invalid event: h2NotAnEvent");

    Tcl_ResetResult(tcl.interp);
    // An empty name fails like an empty address: code 7 and no message.
    EXPECT_EQ(EventType::lookupCode("", nullptr, tcl.interp), 7);
    EXPECT_EQ(tcl.result(), "");
}

// Registrations change the process-wide table, which other tests in this
// program see; they run in a child process.
TEST_F(EventTypeTest, RegistrationTakesTheNextIndexAndGrowsTheTableBy50) {
    // The parent sees only the exit status, so the checks are gathered in ok and reported as 0 or
    // 1. With 32 types already present, the new one would get index 32 and code 0x8000 + 0x200 + 5
    // = 0x8205. When all 50 slots are full, the next registration gets index 50 and doubles the
    // capacity, and entries made before the growth must still be found at their indices.
    EXPECT_EXIT(
        {
            const int before = EventType::count();
            EventType* mine = EventType::registerType("h2Registered", 5);
            bool ok = mine && mine->getIndex() == before &&
                      mine->getCode() == (0x8000 | (before << 4) | 5) &&
                      EventType::count() == before + 1 && EventType::at(before) == mine &&
                      mine->getAddress()->getParent() == CategoryNodes::event() &&
                      EventType::capacity() == 50;
            // Fill the first 50 slots; the next registration grows to 100.
            while (EventType::count() < 50)
                EventType::registerType("h2Filler" + std::to_string(EventType::count()), 0);
            ok = ok && EventType::capacity() == 50;
            EventType* grown = EventType::registerType("h2Grown", 1);
            ok = ok && grown && grown->getIndex() == 50 && EventType::capacity() == 100 &&
                 EventType::at(before) == mine && EventType::at(7)->getCode() == 0x8074 &&
                 EventType::at(0)->getCode() == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EventTypeTest, RegistrationStopsWhenTheIndexBitsAreFull) {
    // The index has the 11 bits between the low four and the 0x8000 bit, which allows 2048 types.
    // The last index, 2047, gives 0x8000 + 0x7FF0 = 0xFFF0; one more would spill out of 16 bits,
    // so registration answers null and leaves the count alone.
    EXPECT_EXIT(
        {
            EventType* last = nullptr;
            while (EventType::count() < 2048)
                last = EventType::registerType("h2Many" + std::to_string(EventType::count()), 0);
            const bool ok = last && last->getCode() == 0xFFF0 &&
                            EventType::registerType("h2TooMany", 0) == nullptr &&
                            EventType::count() == 2048;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EventTypeTest, DeletedTypeLeavesNoDanglingSlot) {
    // Index and code are read before the delete because the type cannot be asked afterwards. Every
    // way back to it must then fail cleanly: the slot and the code give null, the name reads
    // "unknown", and the lookup answers 7.
    EXPECT_EXIT(
        {
            EventType* type = EventType::registerType("h2Deleted", 0);
            const int index = type->getIndex();
            const int code = type->getCode();
            delete type;
            Interactor namer(0);
            const bool ok = EventType::at(index) == nullptr &&
                            EventType::forCode(code) == nullptr &&
                            namer.eventName(code) == "unknown" &&
                            EventType::lookupCode("h2Deleted", nullptr, nullptr) == 7;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The GUI's userEvent procedure receives the names as words.
class NotifyTclTest : public EventTypeTest {
protected:
    // The base set-up comes first because it attaches the category nodes. The first object's name
    // holds spaces, brackets and braces, so a call built by pasting text together would split it
    // or run [odd] as a command. Each call of userEvent adds one element to calls, its whole
    // argument list.
    void SetUp() override {
        EventTypeTest::SetUp();
        EventType::setNotifyInterpreter(tcl.interp);
        ASSERT_EQ(tcl.eval("proc userEvent args { lappend ::calls $args }"), TCL_OK);
        object.reset(new Addressable("h2 [odd] {name}"));
        DottedAddress::root()->addChild(object->getAddress());
        other.reset(new Addressable("h2Other"));
        DottedAddress::root()->addChild(other->getAddress());
    }
    // The interpreter is a member of the fixture and is deleted with it, while the setting
    // outlives the test; clearing it here keeps later events from reaching a deleted interpreter.
    void TearDown() override { EventType::setNotifyInterpreter(nullptr); }

    // Creates the variable when userEvent has never run, so that no calls reads as "" and not as
    // an error. It replaces the interpreter's result, so a test must check that result before
    // calling this.
    std::string calls() {
        tcl.eval("if {![info exists ::calls]} { set ::calls {} }; set ::calls");
        return tcl.result();
    }

    TclInterp tcl;
    std::unique_ptr<Addressable> object;
    std::unique_ptr<Addressable> other;
};

TEST_F(NotifyTclTest, ForwardsTheListedEventsWithAddressesAsWords) {
    Event selected(getObjectSelectedEventType());
    selected.data = object.get();
    selected.modifier = 3;
    // TCL_STATIC lets Tcl point at the string without copying or freeing it, which suits a
    // literal.
    Tcl_SetResult(tcl.interp, const_cast<char*>("kept"), TCL_STATIC);
    EXPECT_TRUE(EventType::notifyTcl(selected.type, &selected));
    EXPECT_EQ(tcl.result(), "kept");  // a raising command keeps its result

    Event proximity(getOutOfCloseProximityEventType());
    proximity.data = object.get();
    proximity.modifier = other.get();
    EXPECT_TRUE(EventType::notifyTcl(proximity.type, &proximity));

    Event screen(getTextureScreenEventType());
    screen.data = other.get();
    // For this type the modifier carries a text pointer, which must arrive as a single word
    // although it contains a space.
    screen.modifier = static_cast<const void*>("a b");
    EXPECT_TRUE(EventType::notifyTcl(screen.type, &screen));

    // This type sends its object alone, so no modifier is set and the call has just two words.
    Event bounds(getInterpolationBoundsEventType());
    bounds.data = other.get();
    EXPECT_TRUE(EventType::notifyTcl(bounds.type, &bounds));

    EXPECT_EQ(calls(),
              "{objectSelected {.h2 [odd] {name}} 3} "
              "{outOfCloseProximity {.h2 [odd] {name}} .h2Other} "
              "{textureScreen .h2Other {a b}} "
              "{interpolationBounds .h2Other}");
}

TEST_F(NotifyTclTest, RefusesMissingDataAndOtherEvents) {
    // Made without a name, so it has no address to send; a real object in the slot is not enough.
    Addressable homeless;
    Event selected(getObjectSelectedEventType());
    EXPECT_FALSE(EventType::notifyTcl(selected.type, &selected));  // no object
    selected.data = &homeless;
    EXPECT_FALSE(EventType::notifyTcl(selected.type, &selected));  // no address

    Event proximity(getInProximityEventType());
    proximity.data = object.get();
    EXPECT_FALSE(EventType::notifyTcl(proximity.type, &proximity));  // second missing

    Event screen(getTextureScreenEventType());
    screen.data = object.get();
    EXPECT_FALSE(EventType::notifyTcl(screen.type, &screen));  // no text

    // A valid event, but not of a type that is forwarded, so it is refused whatever it carries.
    Event changed(sceneChangedEvent());
    EXPECT_FALSE(EventType::notifyTcl(changed.type, &changed));
    EXPECT_EQ(calls(), "");
}

// A script may raise these types with numbers where objects belong
// ("trigger inProximity -a x -i 5"): the numbers are never followed.
TEST_F(NotifyTclTest, NumbersInObjectSlotsAreRefused) {
    Event selected(getObjectSelectedEventType());
    // The slot remembers that it holds a number. Treating 0x40 as an object pointer would read
    // memory at that address.
    selected.data = 0x40;
    EXPECT_FALSE(EventType::notifyTcl(selected.type, &selected));
    Event proximity(getInProximityEventType());
    proximity.data = object.get();
    proximity.modifier = 5;
    EXPECT_FALSE(EventType::notifyTcl(proximity.type, &proximity));
    Event screen(getTextureScreenEventType());
    screen.data = object.get();
    screen.modifier = 0x20;
    EXPECT_FALSE(EventType::notifyTcl(screen.type, &screen));

    // The command runs in its own interpreter, apart from the one that receives notifications.
    // Raising the event still succeeds with TCL_OK; only its forwarding is refused, which shows as
    // an empty calls.
    TclInterp commands;
    ASSERT_EQ(commands.tell(*InputMediator::getUser(),
                            {"trigger", "inProximity", "-a", ".h2Other", "-i", "5"}),
              TCL_OK)
        << commands.result();
    EXPECT_EQ(calls(), "");
}

TEST_F(NotifyTclTest, TheUserMediatorForwardsWhatItRaises) {
    InputMediator::getUser()->trigger(getObjectSelectedEventType(), other.get(), 2);
    // The internal mediator raises the same type with 5, and the single entry ending in 2 shows
    // that only the user mediator's event was passed on.
    InputMediator::getInternal()->trigger(getObjectSelectedEventType(), other.get(), 5);
    EXPECT_EQ(calls(), "{objectSelected .h2Other 2}");
}

TEST_F(NotifyTclTest, WithoutTheProcedureNothingRuns) {
    // Renaming a command to the empty name deletes it. notifyTcl still answers true, so true means
    // that the event was fit to forward, not that a procedure ran.
    ASSERT_EQ(tcl.eval("rename userEvent {}"), TCL_OK);
    Event selected(getObjectSelectedEventType());
    selected.data = other.get();
    EXPECT_TRUE(EventType::notifyTcl(selected.type, &selected));
    EXPECT_EQ(calls(), "");
}

}  // namespace
