// The mediator's Tcl sub-commands, told through perform in a real
// interpreter.
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "tests/engine/events/EventTestSupport.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "utilities/DottedAddress.h"

namespace {

// Gives each test a fresh mediator, two interactors in different branches of the address tree, and
// a plain Addressable directly under the root. The members are destroyed in reverse order, so the
// target and both interactors go while the mediator that may still hold them exists, and the
// interpreter goes last.
class MediatorCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The category nodes must hang below the root first: the handler is reparented under one
        // of them, and the tests look names up through them.
        CategoryNodes::attachToRoot();
        mediator.reset(new InputMediator("h2Commands", 0));
        handler.reset(new RecordingInteractor("h2Handler", 0));
        handler->getAddress()->reparent(CategoryNodes::handler());
        tool.reset(new RecordingInteractor("h2Tool", 0));
        target.reset(new Addressable("h2Target"));
        DottedAddress::root()->addChild(target->getAddress());
    }

    // Returns the stack as a Tcl list, topmost entry first. The bottom entry has no name and shows
    // as the empty element {}, so a stack with nothing pushed reads "{}".
    std::string order() {
        EXPECT_EQ(tcl.tell(*mediator, {"listOrder"}), TCL_OK);
        return tcl.result();
    }

    TclInterp tcl;
    std::unique_ptr<InputMediator> mediator;
    std::unique_ptr<RecordingInteractor> handler;  // below "Handler"
    std::unique_ptr<RecordingInteractor> tool;     // below "Interactor"
    std::unique_ptr<Addressable> target;
};

TEST_F(MediatorCommands, ListNamesOwnCommandsFirst) {
    ASSERT_EQ(tcl.tell(*mediator, {"list"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "push pop moveToTop remove trigger listOrder getName list :<cmd>&<cmd>...");
}

TEST_F(MediatorCommands, PushPopMoveRemoveByName) {
    EXPECT_EQ(order(), "{}");
    EXPECT_EQ(tcl.tell(*mediator, {"push", "h2Handler"}), TCL_OK);      // below Handler
    EXPECT_EQ(tcl.tell(*mediator, {"push", "h2Tool"}), TCL_OK);         // below Interactor
    // The full address reaches the same object as the bare name. Pushing it again adds a second
    // entry, which is why the listing shows h2Tool twice.
    EXPECT_EQ(tcl.tell(*mediator, {"push", ".Interactor.h2Tool"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "");
    EXPECT_EQ(order(), ".Interactor.h2Tool .Interactor.h2Tool .Interactor.Handler.h2Handler {}");

    EXPECT_EQ(tcl.tell(*mediator, {"moveToTop", "h2Handler"}), TCL_OK);
    EXPECT_EQ(order(), ".Interactor.Handler.h2Handler .Interactor.h2Tool .Interactor.h2Tool {}");
    // h2Handler is on top at this point, and pop does not search further down, so naming h2Tool
    // fails and leaves the stack as it was.
    EXPECT_EQ(tcl.tell(*mediator, {"pop", "h2Tool"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), "Unable to pop h2Tool!");
    EXPECT_EQ(tcl.tell(*mediator, {"pop", "h2Handler"}), TCL_OK);
    EXPECT_EQ(tcl.tell(*mediator, {"remove", "h2Tool"}), TCL_OK);
    // h2Tool still had two entries. One remove takes a single entry and tells the interactor once;
    // the second takes the other, and the third finds nothing.
    EXPECT_EQ(tool->removedFrom, std::vector<InputMediator*>{mediator.get()});
    EXPECT_EQ(tcl.tell(*mediator, {"remove", "h2Tool"}), TCL_OK);
    EXPECT_EQ(tcl.tell(*mediator, {"remove", "h2Tool"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), "Unable to remove h2Tool!");
    EXPECT_EQ(tcl.tell(*mediator, {"moveToTop", "h2Tool"}), TCL_ERROR);
    EXPECT_EQ(tcl.result(), "Unable to moveToTop h2Tool!");
    EXPECT_EQ(order(), "{}");
}

// Two failures are told apart: a name that leads nowhere is an invalid address, while a name that
// leads to something other than an interactor is an invalid interactor. The message repeats the
// name as it was typed.
TEST_F(MediatorCommands, NameErrors) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"push", "h2Nowhere"}, "Invalid address: h2Nowhere"},
        {{"push", ".h2Target"}, "Invalid interactor: .h2Target"},
        {{"remove", ".Event.sceneChanged"}, "Invalid interactor: .Event.sceneChanged"},
        {{"push", ""}, "Invalid address: "},
        // A mediator stacked on itself would offer events to itself forever.
        {{"push", ".EventMediator.h2Commands"}, "Unable to push .EventMediator.h2Commands!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcl.tell(*mediator, c.words), TCL_ERROR) << c.message;
        EXPECT_EQ(tcl.result(), c.message);
    }
    EXPECT_EQ(order(), "{}");
}

// A sub-command word standing alone is not matched by the mediator, so the reply is the general
// one for unknown commands, with the receiver's full address and the word.
TEST_F(MediatorCommands, CommandsWithoutArgumentGoToTheBase) {
    for (const char* word : {"push", "pop", "moveToTop", "remove", "trigger"}) {
        EXPECT_EQ(tcl.tell(*mediator, {word}), TCL_ERROR);
        EXPECT_EQ(tcl.result(), std::string("Unrecognized command sent to .EventMediator.h2Commands: ") +
                                    word + "\nUse 'list' to list valid commands.");
    }
}

TEST_F(MediatorCommands, TriggerReadsFlagsIntoTheDataSlots) {
    mediator->push(handler.get());
    // The first flag fills the data slot and the second the modifier. objectSelected already
    // carries kind 4, so its type stays 0x8074.
    ASSERT_EQ(tcl.tell(*mediator, {"trigger", "objectSelected", "-a", ".h2Target", "-i", "2"}), TCL_OK);
    EXPECT_EQ(tcl.result(), "");
    ASSERT_EQ(handler->types.size(), 1u);
    EXPECT_EQ(handler->types[0], 0x8074);
    EXPECT_EQ(handler->data[0].asAddressable(), target.get());
    EXPECT_EQ(handler->modifiers[0].asInt(), 2);
    EXPECT_EQ(handler->targets[0], mediator.get());
    EXPECT_EQ(handler->synthetic[0], 1);

    // A kind-0 type takes the kind of its first flag.
    std::string word;
    // Copies the text while the event is being offered, so the check does not depend on the slot's
    // pointer outliving the command.
    handler->action = [&](int, Event* event) {
        word = event->data.asString();
        return 0;
    };
    ASSERT_EQ(tcl.tell(*mediator, {"trigger", "sceneChanged", "-s", "hello world"}), TCL_OK);
    EXPECT_EQ(handler->types.back(), 0x80D5);
    EXPECT_EQ(word, "hello world");
    handler->action = nullptr;

    // Each row holds the words, the type the handler should see and the numbers in both slots.
    // With "-i 42x -c Zebra" the first flag turns 0x80D0 into 0x80D1, reading stops at the x and
    // leaves 42, and the second flag stores 'Z' as the modifier. A word without a dash stores no
    // value, yet its second letter can still set the kind: xl gives 0x80D2 with data 0.
    struct Case {
        std::vector<std::string> words;
        int type;
        long data;
        long modifier;
    } cases[] = {
        {{"trigger", "sceneChanged"}, 0x80D0, 0, 0},
        {{"trigger", "sceneChanged", "-i", "42x", "-c", "Zebra"}, 0x80D1, 42, 'Z'},
        {{"trigger", "sceneChanged", "-l", "5000000000", "-i", "-3"}, 0x80D2, 5000000000L, -3},
        {{"trigger", "sceneChanged", "word", "7"}, 0x80D0, 0, 0},  // not a flag
        {{"trigger", "sceneChanged", "xl", "7"}, 0x80D2, 0, 0},    // ... that names a kind
        {{"trigger", "viewChanged", "xs", "7"}, 0x8102, 0, 0},     // kind already set
        {{"trigger", "viewChanged", "-i", "9"}, 0x8102, 9, 0},   // kind already set
        {{"trigger", "keyDown", "-c", "a"}, 0x11, 'a', 0},
        {{"trigger", ".Event.objectChanged"}, 0x80F0, 0, 0},
    };
    for (const Case& c : cases) {
        // Emptied for each row so that index 0 is the event this row raised.
        handler->types.clear();
        handler->data.clear();
        handler->modifiers.clear();
        ASSERT_EQ(tcl.tell(*mediator, c.words), TCL_OK) << tcl.result();
        ASSERT_EQ(handler->types.size(), 1u);
        EXPECT_EQ(handler->types[0], c.type) << c.words[1];
        EXPECT_EQ(handler->data[0].asLong(), c.data) << c.words[1];
        EXPECT_EQ(handler->modifiers[0].asLong(), c.modifier) << c.words[1];
    }
}

// A pointer argument is a hexadecimal address, with or without a leading @, and it is accepted
// only if an interactor lives there. Both spellings of the tool's address are tried before the
// refused ones.
TEST_F(MediatorCommands, TriggerPointersMustNameALiveInteractor) {
    mediator->push(handler.get());
    char text[64];
    std::snprintf(text, sizeof text, "@%p", static_cast<void*>(tool.get()));
    ASSERT_EQ(tcl.tell(*mediator, {"trigger", "sceneChanged", "-p", text}), TCL_OK) << tcl.result();
    EXPECT_EQ(handler->types.back(), 0x80D6);
    EXPECT_EQ(handler->data.back().asPointer(), static_cast<void*>(tool.get()));
    std::snprintf(text, sizeof text, "%lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(tool.get())));
    EXPECT_EQ(tcl.tell(*mediator, {"trigger", "sceneChanged", "-p", text}), TCL_OK);

    const size_t offered = handler->types.size();
    // The address of a local is well formed but belongs to no interactor, so it tests the lookup
    // and not the parsing. "deadbeef" does the same without the @.
    int local = 0;
    std::snprintf(text, sizeof text, "@%p", static_cast<void*>(&local));
    for (const std::string& bad : {std::string(text), std::string("@0"), std::string("zz"),
                                   std::string("@"), std::string("deadbeef")}) {
        EXPECT_EQ(tcl.tell(*mediator, {"trigger", "sceneChanged", "-p", bad}), TCL_ERROR);
        EXPECT_EQ(tcl.result(), "Invalid pointer: " + bad);
    }
    EXPECT_EQ(handler->types.size(), offered);  // nothing was raised
}

// The arguments are checked before anything is raised. In "-i 1 -a h2Missing" the first pair is
// valid, yet the handler must not see an event carrying half of the data.
TEST_F(MediatorCommands, TriggerErrorsRaiseNothing) {
    mediator->push(handler.get());
    struct Case {
        std::vector<std::string> words;
        const char* message;
    } cases[] = {
        {{"trigger", "h2NoEvent"}, "Invalid address: h2NoEvent"},
        {{"trigger", "sceneChanged", "-i"}, "Missing flag or value"},
        {{"trigger", "sceneChanged", "-i", "1", "-i"}, "Missing flag or value"},
        {{"trigger", "sceneChanged", "-x", "1"}, "Bad flag.  Must be -i, -l, -a, -s, or -p"},
        {{"trigger", "sceneChanged", "-", "1"}, "Bad flag.  Must be -i, -l, -a, -s, or -p"},
        {{"trigger", "sceneChanged", "-i", "1", "-a", "h2Missing"}, "Invalid address: h2Missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tcl.tell(*mediator, c.words), TCL_ERROR) << c.message;
        EXPECT_EQ(tcl.result(), c.message);
    }
    EXPECT_TRUE(handler->types.empty());
}

TEST_F(MediatorCommands, InteractorDestroyedThroughTheGlobalMediator) {
    InputMediator* global = InputMediator::getGlobal();
    global->push(tool.get());
    mediator->push(tool.get());  // h2Commands sits on the global mediator
    ASSERT_EQ(tcl.tell(*global, {"trigger", "interactorDestroyed", "-a", ".Interactor.h2Tool"}),
              TCL_OK)
        << tcl.result();
    // Both entries are gone although the event was raised only on the global mediator, because the
    // unlinking carries on into the mediators stacked there. The tool is unlinked without being
    // offered the event.
    EXPECT_EQ(global->countEntries(tool.get()), 0);
    EXPECT_EQ(mediator->countEntries(tool.get()), 0);
    EXPECT_TRUE(tool->types.empty());
}

}  // namespace
