// tq event in a real interpreter: the forms and their messages, and that
// whatever it deletes leaves nothing behind on the mediators or in the
// event-type table.

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "tq/tqCommandInterface.h"
#include "interactors/EventHandler.h"
#include "interactors/InputTentacle.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// Drives the tq event command through a real Tcl interpreter and checks both the text it answers
// and the C++ objects behind it. Each test evaluates a script, compares the answer exactly, then
// looks the object up by address, event code or mediator entry. Those registries are shared by the
// whole process, so the tests delete what they create and the fixture sweeps up after a test that
// stopped early. Refusals are tested for side effects as well as for wording, by counting the
// registered objects before and after.
const std::string eventUsage =
    "Incorrect use of event subcommand.  Usage options:\n"
    "tq event {create | delete} <name>\n"
    "tq event handler create <name> [for <event>] <script>\n"
    "tq event handler delete <name>\n"
    "tq event mediator {create | delete} <name>\n"
    "tq event sink create <name> for <event>\n"
    "tq event tentacle {create | delete} <name>\n";

class TqEventTest : public TqInterpTest {
protected:
    // The deletions run as scripts, so they come before the base class's TearDown while the
    // interpreter can still be used. Each has its own catch, because a name that a test never
    // created or already deleted is an error and would otherwise end the sweep. A test that uses a
    // new name must add it here.
    void TearDown() override {
        eval("foreach h {evH evS evOther} {catch {tq event handler delete $h}}; "
             "catch {tq event mediator delete evM}; catch {tq event tentacle delete evT}; "
             "catch {tq event delete evType}");
        TqInterpTest::TearDown();
    }
    // Gives null when nothing lives at the address, which is how the tests prove a deletion.
    // Callers that need a subclass use dynamic_cast, so one null check covers both a missing
    // object and one of the wrong type.
    Addressable* item(const std::string& address) {
        return DottedAddress::root()->findItem(address);
    }
};

TEST_F(TqEventTest, WrongFormsAnswerTheUsage) {
    // Covers missing words, an unknown verb, and a sink whose event is not introduced by the
    // keyword for. None of these may get as far as creating or deleting anything.
    for (const char* script :
         {"tq event", "tq event create", "tq event mediator create", "tq event tentacle delete",
          "tq event mediator rename evM", "tq event handler create evH", "tq event handler delete",
          "tq event sink create evS", "tq event sink create evS mouse1Down",
          "tq event juggle evH"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(TCL_ERROR, eval(script));
        // The whole text is compared, final newline included, so a change to the command's usage
        // must be repeated in eventUsage.
        EXPECT_EQ(eventUsage, result);
    }
}

TEST_F(TqEventTest, EventTypesAreCreatedAndDeletedButSystemTypesStay) {
    ASSERT_EQ(TCL_OK, eval("tq event create evType"));
    // Only the last part of the address is given to create; the answer is the full address,
    // starting with a dot.
    EXPECT_EQ(".Event.evType", result);
    auto* type = dynamic_cast<EventType*>(item(".Event.evType"));
    ASSERT_NE(nullptr, type);
    EXPECT_FALSE(type->isSystem());
    EXPECT_EQ(0, type->getCode() & 0x7);
    // Kept as a plain number because the type object is gone after the delete below, while its
    // code is still needed to query the table.
    const int code = type->userCode();
    EXPECT_EQ(type, EventType::forCode(code));

    EXPECT_EQ(TCL_ERROR, eval("tq event delete sceneChanged"));
    EXPECT_EQ("System event sceneChanged cannot be deleted.", result);
    EXPECT_EQ(TCL_ERROR, eval("tq event delete beginIdle"));
    EXPECT_EQ("System event beginIdle cannot be deleted.", result);
    // An address that exists but holds something else answers Invalid event, while one that
    // resolves to nothing answers Invalid address. .Interactor is the first case and noSuchEvent
    // the second.
    EXPECT_EQ(TCL_ERROR, eval("tq event delete .Interactor"));
    EXPECT_EQ("Invalid event: .Interactor", result);
    EXPECT_EQ(TCL_ERROR, eval("tq event delete noSuchEvent"));
    EXPECT_EQ("Invalid address: noSuchEvent", result);

    // From here on the type pointer must not be dereferenced. The type was reachable by code and
    // by address, and both ways must now give null.
    EXPECT_EQ(TCL_OK, eval("tq event delete evType"));
    EXPECT_EQ("", result);
    EXPECT_EQ(nullptr, EventType::forCode(code));
    EXPECT_EQ(nullptr, item(".Event.evType"));
    // Its code is named "unknown" now and raising it harms nothing.
    EXPECT_EQ("unknown", InputMediator::getInternal()->eventName(code));
    InputMediator::getInternal()->trigger(code);
}

TEST_F(TqEventTest, HandlersAndSinks) {
    ASSERT_EQ(TCL_OK, eval("tq event handler create evH {set ::seen %T}"));
    EXPECT_EQ(".Interactor.Handler.evH", result);
    auto* all = dynamic_cast<EventHandler*>(item(".Interactor.Handler.evH"));
    ASSERT_NE(nullptr, all);
    // Without a for clause the handler is in mode SCRIPT and not tied to one event; with the
    // clause, as for evOther below, the mode is SCRIPT_FOR.
    EXPECT_EQ(EventHandler::SCRIPT, all->getMode());

    ASSERT_EQ(TCL_OK, eval("tq event handler create evOther for mouse2Up {expr 1}"));
    auto* one = dynamic_cast<EventHandler*>(item(".Interactor.Handler.evOther"));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(EventHandler::SCRIPT_FOR, one->getMode());
    // The code of mouse2Up is pinned as a number, so renumbering the system events fails here.
    EXPECT_EQ(0x2080, one->getEventType());
    // Tcl removes the outer braces before the command sees the script, so the stored text has
    // none.
    EXPECT_EQ("expr 1", one->getScript());

    // A sink names an event but takes no script. It is still an EventHandler and shares the
    // .Interactor.Handler branch with the scripted ones.
    ASSERT_EQ(TCL_OK, eval("tq event sink create evS for keyDown"));
    EXPECT_EQ(".Interactor.Handler.evS", result);
    auto* sink = dynamic_cast<EventHandler*>(item(".Interactor.Handler.evS"));
    ASSERT_NE(nullptr, sink);
    EXPECT_EQ(EventHandler::SINK_FOR, sink->getMode());

    // Taken after evH, evOther and evS exist, so a difference later can come only from the refused
    // commands.
    const int handlersBefore = CategoryNodes::handler()->getNumChildren();
    // Once the word for is present, an incomplete command gets a specific message and not the
    // general usage. The event is also looked up: nowhere fails on its address although a script
    // follows it.
    const struct {
        const char* script;
        std::string message;
    } refused[] = {
        {"tq event handler create evX for", "Missing event and script after keyword 'for'"},
        {"tq event handler create evX for nowhere {puts x}", "Invalid address: nowhere"},
        {"tq event handler create evX for keyUp", "Missing script for event handler creation"},
        {"tq event sink create evX for", "Missing event and script after keyword 'for'"},
        {"tq event handler delete nobody", "Invalid address: nobody"},
        {"tq event handler delete .Event.sceneChanged", "Invalid Handler: .Event.sceneChanged"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(TCL_ERROR, eval(r.script));
        EXPECT_EQ(r.message, result);
    }
    // A refused create must not leave a half-made handler under the category. Counting the
    // children finds one whatever name it ended up with.
    EXPECT_EQ(handlersBefore, CategoryNodes::handler()->getNumChildren());

    EXPECT_EQ(TCL_OK, eval("tq event sink delete evS"));
    EXPECT_EQ(nullptr, item(".Interactor.Handler.evS"));
}

TEST_F(TqEventTest, ADeletedHandlerLeavesItsMediators) {
    ASSERT_EQ(TCL_OK, eval("tq event mediator create evM"));
    EXPECT_EQ(".EventMediator.evM", result);
    auto* mediator = dynamic_cast<InputMediator*>(item(".EventMediator.evM"));
    ASSERT_NE(nullptr, mediator);
    EXPECT_FALSE(mediator->isSystem());
    // Creating a mediator also enters it once on the global mediator; the end of this test expects
    // that entry to be gone.
    EXPECT_EQ(1, InputMediator::getGlobal()->countEntries(mediator));

    ASSERT_EQ(TCL_OK, eval("tq event handler create evH {lappend ::got %V; expr 1}"));
    // The handler goes on two mediators, so its deletion has to clean up more than the one that
    // last used it.
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.evM push evH; "
                           "tq tellObject .EventMediator.internal push evH"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.evM trigger keyDown -i 65"));
    EXPECT_EQ(TCL_OK, eval("set ::got"));
    // The value given with -i reaches the script as %V. The list holds exactly one 65, so the
    // event ran the script once, although evH is on the internal mediator too.
    EXPECT_EQ("65", result);

    ASSERT_EQ(TCL_OK, eval("tq event handler delete evH"));
    // The entry that remains is not one this test pushed; only evH's has gone.
    EXPECT_EQ(1u, mediator->stackOrder().size());
    EXPECT_EQ(TCL_OK, eval("tq tellObject .EventMediator.internal listOrder"));
    EXPECT_EQ(std::string::npos, result.find("evH"));
    // Raising an event again walks the stack evH was on. An entry still pointing at the deleted
    // handler would be used here.
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.evM trigger keyDown -i 66"));

    // A mediator is not deleted while it hands out an event.
    ASSERT_EQ(TCL_OK, eval("tq event handler create evOther "
                           "{set ::answer [catch {tq event mediator delete evM} ::why]; expr 1}"));
    // The handler runs inside the trigger and tries to delete the mediator that is calling it. Its
    // inner catch stores 1 for the error and the message in ::why, so the trigger itself still
    // succeeds.
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.evM push evOther; "
                           "tq tellObject .EventMediator.evM trigger keyUp -i 1"));
    EXPECT_EQ(TCL_OK, eval("list $::answer $::why"));
    EXPECT_EQ("1 {Cannot delete evM while it is handling an event.}", result);

    const struct {
        const char* script;
        std::string message;
    } refused[] = {
        {"tq event mediator delete interactor", "System event mediator interactor cannot be deleted."},
        {"tq event mediator delete .Event.sceneChanged",
         "Invalid event mediator: .Event.sceneChanged"},
        {"tq event mediator delete nowhere", "Invalid address: nowhere"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(TCL_ERROR, eval(r.script));
        EXPECT_EQ(r.message, result);
    }

    // The same command works now that no event is being handed out. evOther is still on the stack
    // at this point, and TearDown deletes it only after its mediator has gone.
    EXPECT_EQ(TCL_OK, eval("tq event mediator delete evM"));
    // The object no longer exists, so the pointer serves only as a key for finding a leftover
    // entry.
    EXPECT_EQ(0, InputMediator::getGlobal()->countEntries(mediator));
    EXPECT_EQ(nullptr, item(".EventMediator.evM"));
}

TEST_F(TqEventTest, TentaclesMadeByScriptsOnly) {
    ASSERT_EQ(TCL_OK, eval("tq event tentacle create evT"));
    EXPECT_EQ(".Interactor.evT", result);
    auto* tentacle = dynamic_cast<InputTentacle*>(item(".Interactor.evT"));
    ASSERT_NE(nullptr, tentacle);
    ASSERT_EQ(TCL_OK, eval("tq tellObject .EventMediator.internal push .Interactor.evT"));
    EXPECT_EQ(1, InputMediator::getInternal()->countEntries(tentacle));
    EXPECT_EQ(TCL_OK, eval("tq event tentacle delete evT"));
    EXPECT_EQ(nullptr, item(".Interactor.evT"));
    EXPECT_EQ(TCL_OK, eval("tq tellObject .EventMediator.internal listOrder"));
    // Checked by name in the listing, since the tentacle pointer is no longer valid after the
    // delete.
    EXPECT_EQ(std::string::npos, result.find("evT"));

    // One that belongs to an object of the program stays.
    Interactor owner("evOwner", 1);
    // Both objects are local variables of the test, so a delete from the script would destroy
    // something the script does not own. Declaring owned after owner also means it is destroyed
    // first.
    InputTentacle owned("grabber");
    owned.setOwner(&owner);
    EXPECT_EQ(TCL_ERROR, eval("tq event tentacle delete evOwner.grabber"));
    EXPECT_EQ("Cannot delete evOwner.grabber.  Only what scripts created can be deleted.", result);
    // The owner is found but is an Interactor and not a tentacle, so the answer is about its type,
    // not about who created it.
    EXPECT_EQ(TCL_ERROR, eval("tq event tentacle delete evOwner"));
    EXPECT_EQ("Invalid event tentacle: evOwner", result);
}

// Lookups split addresses at dots: a dotted name could never be found,
// pushed or deleted, so no create form takes one (nor uses up an event code).
TEST_F(TqEventTest, DottedNamesAreRefusedByEveryCreateForm) {
    const int typesBefore = EventType::count();
    const int handlersBefore = CategoryNodes::handler()->getNumChildren();
    const int interactorsBefore = CategoryNodes::interactor()->getNumChildren();
    const int mediatorsBefore = CategoryNodes::eventMediator()->getNumChildren();
    // Every create form appears, the handler with and without for, and the dots stand in front,
    // inside and at the end. The name has its own column because the message must repeat it
    // exactly as typed.
    const struct {
        const char* script;
        const char* name;
    } refused[] = {
        {"tq event create a.b", "a.b"},
        {"tq event handler create ev.H {puts x}", "ev.H"},
        {"tq event handler create ev.H for keyUp {puts x}", "ev.H"},
        {"tq event sink create .evS for keyDown", ".evS"},
        {"tq event mediator create evM.", "evM."},
        {"tq event tentacle create e.v.T", "e.v.T"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(TCL_ERROR, eval(r.script));
        EXPECT_EQ(std::string("Invalid name ") + r.name + ".  Name cannot contain dots.", result);
    }
    // Compared after all the refusals, so a form that registers its object first and checks the
    // name afterwards is caught. TearDown would not remove such names.
    EXPECT_EQ(typesBefore, EventType::count());
    EXPECT_EQ(handlersBefore, CategoryNodes::handler()->getNumChildren());
    EXPECT_EQ(interactorsBefore, CategoryNodes::interactor()->getNumChildren());
    EXPECT_EQ(mediatorsBefore, CategoryNodes::eventMediator()->getNumChildren());
}

}  // namespace
