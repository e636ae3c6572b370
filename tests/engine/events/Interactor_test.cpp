/*
 * Pins down how an interactor turns event codes into names and names into codes, which codes its
 * predicates accept, and how it is registered and found. Codes are built from bits: a kind, a
 * button, a direction and low bits that naming ignores. Named interactors sit in the address tree
 * under the CategoryNodes interactor node, while unnamed ones have no address. Destroying an
 * interactor must also clear it from the mediators that hold it, which the later tests observe
 * through stackOrder, countEntries and findLive.
 */
#include "engine/events/Interactor.h"

#include <gtest/gtest.h>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "utilities/DottedAddress.h"

namespace {

struct NameCase {
    int code;
    const char* name;
};

// Several bits can be set at once, so the order of the tests decides the name. 0x3040 carries both
// 0x1000 (down) and 0x2000 (up) and is named Down; 0x10C0 carries buttons 0x40 and 0x80 and is
// named for button 1.
TEST(Interactor, EventNameFollowsTheTestOrder) {
    Interactor interactor(0);
    const NameCase cases[] = {
        {0, "idle"},
        {0x11, "keyDown"},
        {0x21, "keyUp"},
        {0x40, "unknown"},  // a button without down or up falls through
        {0x1040, "mouse1Down"},
        {0x3040, "mouse1Down"},
        {0x2081, "mouse2Up"},
        {0x1101, "mouse3Down"},
        {0x10C0, "mouse1Down"},  // the lowest button bit present
        {0x601, "mouseEnter"},
        {0xA01, "mouseLeave"},
        {0x201, "mouseMotion"},
        {0x4040, "unknown"},
        {0x8, "unknown"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(interactor.eventName(c.code), c.name) << std::hex << c.code;
}

// 7 is the answer for a name that is not recognised. Matching respects case and trailing blanks,
// and button digits run from 1 to 3, so mouse0Up and mouse4Down fail. Parsed codes leave the low
// bits clear: keyUp gives 0x20, although eventName also takes 0x21.
TEST(Interactor, ParseEventIsExact) {
    Interactor interactor(0);
    const NameCase cases[] = {
        {0, "idle"},          {0x20, "keyUp"},       {0x10, "keyDown"},
        {0x200, "mouseMotion"}, {0x600, "mouseEnter"}, {0xA00, "mouseLeave"},
        {0x1040, "mouse1Down"}, {0x2100, "mouse3Up"},  {0x4080, "mouse2Double"},
        {7, "mouse4Down"},    {7, "mouse0Up"},       {7, "mouse"},
        {7, "mouse1"},        {7, "mouse1Click"},    {7, "IDLE"},
        {7, "keydown"},       {7, "idle "},          {7, ""},
        {7, "sceneChanged"},  {7, "moose1Down"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(interactor.parseEvent(c.name), c.code) << '"' << c.name << '"';
}

// The double names are not in this round trip: parseEvent knows mouse2Double, but eventName
// answers unknown for a double code such as 0x4040.
TEST(Interactor, NamesAndParsesTheSameDeviceEvents) {
    Interactor interactor(0);
    for (const char* name : {"idle", "keyDown", "keyUp", "mouse1Down", "mouse2Up", "mouse3Down",
                             "mouseMotion", "mouseEnter", "mouseLeave"})
        EXPECT_EQ(interactor.eventName(interactor.parseEvent(name)), name);
}

TEST(Interactor, UserEventNamesAreTheTypeAddressWhateverTheKindBits) {
    CategoryNodes::attachToRoot();
    Interactor interactor(0);
    // The three codes differ only in their low three bits. Clearing those gives 0x8070 each time,
    // so they share one type and one name.
    for (int code : {0x8074, 0x8070, 0x8077})
        EXPECT_EQ(interactor.eventName(code), ".Event.objectSelected");
    EXPECT_EQ(interactor.eventName(0x8010), ".Event.beginIdle");
    EXPECT_EQ(interactor.eventName(0xFFF0), "unknown");  // index never registered
}

TEST(Interactor, TriggerEventIsEscapePressed) {
    Interactor interactor(0);
    Event escape(0x11);
    escape.data = EventCode::EscapeKey;
    EXPECT_TRUE(interactor.isTriggerEvent(0x11, &escape));
    // The event object still says 0x11, so this result follows from the code passed as the first
    // argument.
    EXPECT_FALSE(interactor.isTriggerEvent(0x21, &escape));
    Event letter(0x11);
    letter.data = 'a';
    EXPECT_FALSE(interactor.isTriggerEvent(0x11, &letter));
    // A null event is a permitted argument and gives false, even with a key press code.
    EXPECT_FALSE(interactor.isTriggerEvent(0x11, nullptr));
}

// 0x1041 is down (0x1000) plus button 1 (0x40) plus a low bit that is ignored. 0x41 has the button
// but no direction, so it is neither down nor up.
TEST(Interactor, MouseHelpersNeedButtonAndDirection) {
    EXPECT_TRUE(Interactor::isMouse1Down(0x1041));
    EXPECT_FALSE(Interactor::isMouse1Down(0x2041));
    EXPECT_FALSE(Interactor::isMouse1Down(0x41));
    EXPECT_TRUE(Interactor::isMouse1Up(0x2040));
    EXPECT_TRUE(Interactor::isMouse2Down(0x1080));
    EXPECT_TRUE(Interactor::isMouse2Up(0x2080));
    EXPECT_FALSE(Interactor::isMouse2Up(0x2040));
    EXPECT_TRUE(Interactor::isMouse3Down(0x1100));
    EXPECT_TRUE(Interactor::isMouse3Up(0x2100));
}

TEST(Interactor, NamedOnesLiveBelowTheInteractorNode) {
    // The last constructor argument is the result HandleInput returns when nothing else decides,
    // here 1 for the named interactor and 0 for the unnamed one.
    Interactor named("h2Named", 1);
    Interactor unnamed(0);
    ASSERT_NE(named.getAddress(), nullptr);
    EXPECT_EQ(named.getAddress()->getParent(), CategoryNodes::interactor());
    EXPECT_EQ(CategoryNodes::interactor()->findItem("h2Named"), &named);
    EXPECT_EQ(unnamed.getAddress(), nullptr);
    EXPECT_EQ(named.HandleInput(0x11, nullptr), 1);
    EXPECT_EQ(unnamed.HandleInput(0x11, nullptr), 0);
    EXPECT_STREQ(named.className(), "Interactor");
}

TEST(Interactor, HandlerNodeComesWithTheInteractorNode) {
    DottedAddress* handler = CategoryNodes::handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getName(), "Handler");
    EXPECT_EQ(handler->getParent(), CategoryNodes::interactor());
    EXPECT_NE(handler->getItem(), nullptr);
}

TEST(Interactor, BottomInteractorsAnswerTheirFixedResult) {
    EXPECT_EQ(Interactor::passAllInteractor()->HandleInput(0x11, nullptr), 0);
    EXPECT_EQ(Interactor::consumeAllInteractor()->HandleInput(0x11, nullptr), 1);
    EXPECT_EQ(Interactor::passAllInteractor()->getAddress(), nullptr);
}

TEST(Interactor, DestructionTakesItOffEveryMediator) {
    // The argument sets what the bottom of the stack answers: 0 passes the event on, 1 consumes
    // it.
    InputMediator first(0);
    InputMediator second(1);
    auto* doomed = new RecordingInteractor("h2Doomed", 0);
    first.push(doomed);
    // The same interactor now has two entries on one mediator, so destruction has to remove every
    // entry and not stop at the first.
    first.push(doomed, 3);
    second.push(doomed);
    InputMediator::getInternal()->push(doomed);
    // The address is kept as a plain pointer value because doomed must not be dereferenced after
    // the delete.
    const void* address = doomed;
    EXPECT_EQ(Interactor::findLive(address), doomed);

    delete doomed;
    EXPECT_EQ(Interactor::findLive(address), nullptr);
    EXPECT_EQ(first.stackOrder().size(), 1u);   // only the bottom entry is left
    EXPECT_EQ(second.stackOrder().size(), 1u);
    EXPECT_EQ(InputMediator::getInternal()->countEntries(static_cast<Interactor*>(const_cast<void*>(address))), 0);
    // Dispatch still works and reaches only the bottom.
    EXPECT_EQ(first.HandleInput(0x11, nullptr), 0);
    EXPECT_EQ(second.HandleInput(0x11, nullptr), 1);
}

TEST(Interactor, FindLiveAcceptsOnlyLiveInteractors) {
    RecordingInteractor live(0);
    int notAnInteractor = 0;
    EXPECT_EQ(Interactor::findLive(&live), &live);
    // A pointer to the Addressable base leads to the same interactor, so callers need not hold the
    // derived type.
    EXPECT_EQ(Interactor::findLive(static_cast<Addressable*>(&live)), &live);
    EXPECT_EQ(Interactor::findLive(&notAnInteractor), nullptr);
    EXPECT_EQ(Interactor::findLive(nullptr), nullptr);
}

}  // namespace
