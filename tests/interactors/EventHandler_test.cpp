/*
 * Checks how a handler expands the percent escapes of a Tcl script for an event, runs it and turns
 * the result into an answer that takes the event or passes it on. The fixture pairs one handler
 * with one interpreter; a case installs a script, then compares its expansion or sends an event
 * and reads back the globals the script set. Other cases go through mediators, for clicks and for
 * a handler deleted by its own script. Setting a script, sink or callback replaces the one before,
 * so the order of calls within a case matters.
 */
#include "interactors/EventHandler.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "interactors/DoubleClickInteractor.h"
#include "tests/engine/events/EventTestSupport.h"

namespace {

constexpr int HANDLER_PRESS1 = 0x1041;
constexpr int HANDLER_RELEASE1 = 0x2041;

class EventHandlerTest : public ::testing::Test {
protected:
    // Installs the script without running it, so a case sees the substituted text itself. The
    // script stays on the handler until another is set.
    std::string expand(const std::string& script, int type, Event* event) {
        handler.setHandler(script, tcl.interp);
        return handler.expand(type, event);
    }
    // Runs the handler on the event; answers its answer.
    int handle(Event& event) { return handler.HandleInput(event.type, &event); }
    std::string var(const char* name) {
        const char* value = Tcl_GetVar(tcl.interp, name, TCL_GLOBAL_ONLY);
        return value ? value : "<unset>";
    }

    // Declared before the handler and so destroyed after it: the handler still has its interpreter
    // when it goes.
    TclInterp tcl;
    EventHandler handler{"testHandler"};
};

Event* mouseEvent(int type, int x, int y) {
    auto* event = new Event(type);
    event->x = x;
    event->y = y;
    event->data = 1;
    return event;
}

TEST_F(EventHandlerTest, EscapesOfAMouseEvent) {
    std::unique_ptr<Event> event(mouseEvent(HANDLER_PRESS1, 12, 34));
    const std::string serial = std::to_string(event->serial);
    const struct {
        // Three outcomes to keep apart: a known escape without a value becomes {}, an unknown one
        // such as %q or %JQ2 is copied as it stands, and one cut off by the end of the script
        // vanishes with its percent sign. A letter before the field picks the format: data 1
        // prints as 1 under %V and as @1 under %pV.
        const char* script;
        std::string expanded;
    } cases[] = {
        {"%X %Y", "12 34"},
        {"%V %M", "1 0"},
        {"%T %t", "mouse1Down i"},
        {"%S %v %N", serial + " 0 0"},
        {"%E %W %0", "{} {} {}"},
        {"100%% %q", "100% %q"},
        {"%pV %lX %iY", "@1 12 34"},
        {"%sV %aV", "{} {}"},          // no text or object in a mouse event
        {"%JA %JB1 %JH", "{} {} {}"},  // nor joystick data
        {"%JQ2 %JZ", "%JQ2 %JZ"},
        {"no escape", "no escape"},
        {"cut %", "cut "},
        {"cut %i", "cut "},
        {"cut %iI", "cut "},
        {"cut %J", "cut "},
        {"%IX", "{}"},  // a mouse event carries no event
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.expanded, expand(c.script, event->type, event.get()));
    }
}

TEST_F(EventHandlerTest, ValuesPrintByKindAndStayOneWord) {
    // A kind-5 user event whose text would break a pasted script.
    const int code = (getSceneChangedEventType() & ~0x7) | EVENT_DATA_STRING;
    Event event(code);
    const char* text = "a b; set ::owned 1; [set ::owned 2] {";
    event.data = static_cast<const void*>(text);
    InputMediator* internal = InputMediator::getInternal();
    event.target = internal;
    Interactor window("someWindow", 1);
    event.source = &window;
    // Pasted in raw, the text would be split and run at its spaces, semicolon and bracket. The
    // last command yields a list, not a number, which makes the answer 0.
    handler.setHandler("set ::text %V; set ::kind %t; set ::where [list %E %W %T]", tcl.interp);
    EXPECT_EQ(0, handle(event));
    EXPECT_EQ(text, var("::text"));
    EXPECT_EQ("<unset>", var("::owned"));
    EXPECT_EQ("s", var("::kind"));
    // Built with Tcl's own list calls so that its quoting matches the list command in the script,
    // whatever the addresses contain. A new object has no references; the increment keeps it
    // through the comparison and the decrement frees it.
    Tcl_Obj* where = Tcl_NewListObj(0, nullptr);
    for (const std::string& word :
         {std::string(internal->addressText()), std::string(window.addressText()),
          internal->eventName(code)})
        Tcl_ListObjAppendElement(nullptr, where, Tcl_NewStringObj(word.c_str(), -1));
    Tcl_IncrRefCount(where);
    EXPECT_EQ(Tcl_GetString(where), var("::where"));
    Tcl_DecrRefCount(where);

    // Characters, doubles and object addresses.
    Event key(0x11);
    key.data = '{';
    handler.setHandler("set ::char %cV", tcl.interp);
    handle(key);
    EXPECT_EQ("{", var("::char"));
    key.modifier = ' ';
    EXPECT_EQ("123 { }", expand("%V %cM", 0x11, &key));

    Event real((getSceneChangedEventType() & ~0x7) | 3);
    const double value = 2.5;
    std::intptr_t bits = 0;
    // Copies the bit pattern; a plain assignment would convert 2.5 to 2 and lose the value.
    std::memcpy(&bits, &value, sizeof bits);
    real.data = bits;
    EXPECT_EQ("2.5", expand("%V", real.type, &real));

    Event clicked(getObjectClickedEventType());  // kind 4
    clicked.data = &window;
    EXPECT_EQ(window.addressText(), expand("%V", clicked.type, &clicked));
    EXPECT_EQ("{}", expand("%sV", clicked.type, &clicked));
    EXPECT_EQ("{}", expand("%aX", clicked.type, &clicked));
}

// A kind names what the data slot should hold; the modifier of
// "objectSelected" is a number, and a script may raise any type with any
// value. Only what was stored as an object or a text is followed.
TEST_F(EventHandlerTest, NumbersAreNeverFollowedAsObjectsOrTexts) {
    Interactor object("h2Selected", 1);
    Event selected(getObjectSelectedEventType());  // kind 4
    selected.data = &object;
    selected.modifier = 3;
    EXPECT_EQ(std::string(object.addressText()) + " {}", expand("%V %M", selected.type, &selected));
    EXPECT_EQ("3 {}", expand("%iM %sM", selected.type, &selected));
    selected.data = 0x1234;  // "trigger objectSelected -i 4660"
    EXPECT_EQ("{} 4660", expand("%V %iV", selected.type, &selected));

    // A text type whose data is an object and whose modifier is the text.
    Event screen(getTextureScreenEventType());  // kind 5
    const char* text = "left screen";
    screen.data = &object;
    // %V expects a text in the data, finds an object and gives {}, while %aV asks for the object
    // and gets its address. This raw pointer passes as text under kind 5; the same pointer under
    // kind 6 below does not.
    screen.modifier = static_cast<const void*>(text);
    EXPECT_EQ("{} " + std::string(object.addressText()) + " {left screen}",
              expand("%V %aV %M", screen.type, &screen));
    // A pointer that is no text is not printed as one.
    Event clut(getClutChangedEventType());  // kind 6
    clut.data = static_cast<const void*>(text);
    EXPECT_EQ("{}", expand("%sV", clut.type, &clut));
}

TEST_F(EventHandlerTest, JoystickEscapesReadTheJoysticksState) {
    Joystick stick("handlerTestStick");
    Event event(Joystick::axisCode(0));
    event.data = static_cast<const void*>(&stick.getState());
    // The data is a bare pointer to the state record, and it is read only because the target is
    // the joystick. With the target cleared the same pointer yields {}.
    event.target = &stick;
    EXPECT_EQ("0 0 0 {} {}", expand("%JA %JB %JH %JA1 %JB9", event.type, &event));
    event.target = nullptr;  // a state record nobody vouches for
    EXPECT_EQ("{}", expand("%JA", event.type, &event));
}

TEST_F(EventHandlerTest, ClickHandlersReadTheCompletingRelease) {
    DoubleClickInteractor detector;
    handler.setHandlerFor("lappend ::got %IX %iIX %t %IT %IS %iIY; expr 0",
                          getClickEventType(), tcl.interp);
    // The detector's click arrives on the internal mediator, so the handler must be on that stack
    // before the release comes, and off it before the fixture destroys the handler.
    InputMediator::getInternal()->push(&handler);
    std::unique_ptr<Event> press(mouseEvent(HANDLER_PRESS1, 20, 7));
    std::unique_ptr<Event> release(mouseEvent(HANDLER_RELEASE1, 20, 7));
    detector.HandleInput(press->type, press.get());
    detector.HandleInput(release->type, release.get());
    InputMediator::getInternal()->remove(&handler);
    // The x of 20 appears twice: in hexadecimal as @14 under plain %IX, and as 20 under %iIX. Name
    // and serial are the release's, not the press's.
    EXPECT_EQ("@14 20 p mouse1Up " + std::to_string(release->serial) + " 7", var("::got"));

    // The same escapes on a click raised by hand read nothing through it.
    Event forged(getClickEventType());
    forged.data = static_cast<const void*>(release.get());
    EXPECT_EQ("{} {}", expand("%iIX %IT", forged.type, &forged));
}

TEST_F(EventHandlerTest, ModesChooseWhatRunsAndWhatIsTaken) {
    Tcl_SetVar(tcl.interp, "count", "0", TCL_GLOBAL_ONLY);
    // incr returns the new count and that becomes the answer, so a run shows both there and in the
    // variable. Clearing the low bit gives 0x1040, which 0x1041 matches; 0x5041 differs in a
    // higher bit and runs nothing.
    handler.setHandlerFor("incr ::count", HANDLER_PRESS1 & ~0x1, tcl.interp);
    std::unique_ptr<Event> press(mouseEvent(HANDLER_PRESS1, 0, 0));
    EXPECT_EQ(1, handle(*press));
    EXPECT_EQ(2, handler.HandleInput(0x1040, press.get()));   // window bit aside
    EXPECT_EQ(0, handler.HandleInput(0x5041, press.get()));   // a double press is another class
    EXPECT_EQ(0, handler.HandleInput(HANDLER_RELEASE1, press.get()));
    EXPECT_EQ("2", var("::count"));

    handler.setHandler("set ::last %T", tcl.interp);
    EXPECT_EQ(0, handler.HandleInput(HANDLER_RELEASE1, press.get()));  // "mouse1Up" is no number
    EXPECT_EQ("mouse1Up", var("::last"));

    handler.setSinkFor(0x10);
    EXPECT_EQ(1, handler.HandleInput(0x11, press.get()));
    EXPECT_EQ(0, handler.HandleInput(0x21, press.get()));

    int calls = 0;
    handler.setCallbackFor([&calls] { return ++calls; }, 0x11);
    EXPECT_EQ(1, handler.HandleInput(0x11, press.get()));
    EXPECT_EQ(0, handler.HandleInput(0x10, press.get()));  // exact type only
    handler.setCallback([](int type, Event*) { return type == 0x21 ? -1 : 0; });
    EXPECT_EQ(-1, handler.HandleInput(0x21, press.get()));
    EXPECT_EQ(EventHandler::CALLBACK, handler.getMode());
}

TEST_F(EventHandlerTest, AFailingScriptIsReportedAndPassesEventsOn) {
    tcl.eval("proc bgerror {message} {lappend ::reported $message}");
    handler.setHandler("incr ::tries; error {broken handler}", tcl.interp);
    Tcl_SetObjResult(tcl.interp, Tcl_NewStringObj("caller's result", -1));
    std::unique_ptr<Event> press(mouseEvent(HANDLER_PRESS1, 0, 0));
    EXPECT_EQ(0, handle(*press));
    EXPECT_EQ("caller's result", tcl.result());
    EXPECT_EQ(0, handle(*press));
    EXPECT_EQ("2", var("::tries"));
    // Script errors go through Tcl's background reporting, which calls bgerror from the event
    // loop. Both failures wait for this update and then come out as one entry each.
    tcl.eval("update");
    EXPECT_EQ("{broken handler} {broken handler}", var("::reported"));
}

// Deletes the handler named by its client data.
int deleteHandlerCommand(ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
    // The command still holds this pointer afterwards, so it may run only once, on a handler made
    // with new.
    delete static_cast<EventHandler*>(data);
    return TCL_OK;
}

TEST_F(EventHandlerTest, AScriptMayDeleteItsOwnHandler) {
    InputMediator mediator(0);
    RecordingInteractor below(0);
    mediator.push(&below);
    auto* doomed = new EventHandler("doomed");
    Tcl_CreateObjCommand(tcl.interp, "deleteMe", deleteHandlerCommand, doomed, nullptr);
    // The handler is gone before expr 0 runs, yet that 0 must still count, so that the same event
    // goes on to the interactor below. The second trigger reaches it without the handler.
    doomed->setHandler("deleteMe; expr 0", tcl.interp);
    mediator.push(doomed);
    mediator.trigger(0x11);
    EXPECT_EQ(1u, below.types.size());
    EXPECT_EQ(2u, mediator.stackOrder().size());
    mediator.trigger(0x11);
    EXPECT_EQ(2u, below.types.size());
}

// The inner block ends the interpreter first. The script that answered 1 inside it then answers 0,
// which passes the event on instead of evaluating in a deleted interpreter.
TEST(EventHandlerInterpreter, AHandlerOutlivingItsInterpreterRunsNothing) {
    EventHandler handler("outliving");
    {
        TclInterp tcl;
        handler.setHandler("expr 1", tcl.interp);
        Event event(0x11);
        EXPECT_EQ(1, handler.HandleInput(0x11, &event));
    }
    Event event(0x11);
    EXPECT_EQ(0, handler.HandleInput(0x11, &event));
}

}  // namespace
