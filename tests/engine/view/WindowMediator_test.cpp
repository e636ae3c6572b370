/*
 * Checks how a stack of windows routes events to the input stack that each window owns. Two
 * windows without widgets are stacked, each with a recorder on top of its own mediator, and events
 * go in through HandleInput. Whether an event names a source window, is idle, has no source or
 * carries a target decides who sees it, which the tests read from the recorders and the sources
 * lists. The remaining tests cover refused stack commands, addresses and the destruction of a
 * stacked window.
 */
#include "engine/view/WindowMediator.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/view/ToglWindow.h"
#include "tests/engine/events/EventTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// A window without a widget, with a recorder on top of its own stack.
class RecordingWindow : public ToglWindow {
public:
    explicit RecordingWindow(const std::string& name) : ToglWindow(name) {
        recorder.action = [this](int type, Event* event) {
            // Noted during delivery, because one event sent to several windows shows each of them
            // a different source.
            sources.push_back(event ? event->source.get() : nullptr);
            return answer;
        };
        getMediator()->push(&recorder);
    }
    void Display() override {}

    RecordingInteractor recorder{0};
    std::vector<Interactor*> sources;
    // What the recorder returns: 1 ends the event there, 0 lets it travel further down this
    // window's own stack.
    int answer = 0;
};

class WindowMediatorTest : public ::testing::Test {
protected:
    WindowMediatorTest() {
        windows.addWindow(&main, -1);
        windows.addWindow(&timeBar, -1);
    }
    // Declared before the windows, so it is destroyed after them and is still alive when they
    // leave its stack.
    WindowMediator windows{"TestWindows"};
    RecordingWindow main{"wmMain"};
    RecordingWindow timeBar{"wmTimeBar"};
};

TEST_F(WindowMediatorTest, AWindowEventReachesOnlyItsSourceWindow) {
    Event key(&timeBar, 0x11);
    timeBar.answer = 1;
    EXPECT_EQ(1, windows.HandleInput(key.type, &key));
    EXPECT_EQ(1u, timeBar.recorder.types.size());
    EXPECT_TRUE(main.recorder.types.empty());

    timeBar.answer = 0;
    Event motion(&timeBar, 0x201);  // the window's own stack ends in consume-all
    EXPECT_EQ(1, windows.HandleInput(motion.type, &motion));
    EXPECT_EQ(2u, timeBar.recorder.types.size());
    EXPECT_TRUE(main.recorder.types.empty());
}

TEST_F(WindowMediatorTest, IdleAndSourcelessEventsReachEveryWindowAsItsSource) {
    // Although main is named as the source, an idle event is not routed by it: timeBar gets it too
    // and sees itself as the source.
    Event idle(&main, EventCode::Idle);
    EXPECT_EQ(1, windows.HandleInput(0, &idle));
    ASSERT_EQ(1u, main.sources.size());
    ASSERT_EQ(1u, timeBar.sources.size());
    EXPECT_EQ(&main, main.sources[0]);
    EXPECT_EQ(&timeBar, timeBar.sources[0]);

    Event raised(getSceneChangedEventType());
    EXPECT_EQ(1, windows.HandleInput(raised.type, &raised));
    EXPECT_EQ(2u, main.sources.size());
    EXPECT_EQ(2u, timeBar.sources.size());
}

TEST_F(WindowMediatorTest, EventsRaisedOnTheInteractorMediatorGoThroughTheStack) {
    RecordingInteractor* probe = &main.recorder;
    Event raised(getSceneChangedEventType());
    // The target is what keeps the event from the recorders; the same event type without one
    // reaches both windows.
    raised.target = InputMediator::getInteractor();
    // The stack's windows answer as interactors: neither takes a user event.
    EXPECT_EQ(1, windows.HandleInput(raised.type, &raised));  // the bottom takes it
    EXPECT_TRUE(probe->types.empty());
}

TEST_F(WindowMediatorTest, StackCommandsChangeNothing) {
    RecordingInteractor extra("wmExtra", 0);
    TclInterp tcl;
    // The full order is compared after each refusal, so a swap would show as well as an added or
    // lost entry.
    const std::vector<Interactor*> before = windows.stackOrder();
    for (const char* word : {"push", "pop", "moveToTop", "remove"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(TCL_ERROR, tcl.tell(windows, {word, "wmExtra"}));
        EXPECT_EQ(std::string("Unable to ") + word + " wmExtra!", tcl.result());
        EXPECT_FALSE(windows.push(&main));
        EXPECT_FALSE(windows.remove(&main));
        EXPECT_EQ(before, windows.stackOrder());
    }
}

TEST_F(WindowMediatorTest, WindowsAreAddressedThroughTheirOwnMediators) {
    EXPECT_EQ(windows.getAddress(), main.getMediator()->getAddress()->getParent());
    EXPECT_EQ(main.getMediator()->getAddress(), windows.addressOf(&main));
    EXPECT_EQ(main.recorder.getAddress(), windows.addressOf(&main.recorder));
    TclInterp tcl;
    EXPECT_EQ(TCL_OK, tcl.tell(windows, {"listOrder"}));
    // The window added last is listed first, and the bottom entry, which has no address, appears
    // as an empty Tcl element.
    EXPECT_EQ(std::string(timeBar.getMediator()->addressText()) + " " +
                  main.getMediator()->addressText() + " {}",
              tcl.result());
}

TEST_F(WindowMediatorTest, AClosedWindowLeavesTheStack) {
    // Allocated on the heap so it can be destroyed in mid-test. The count of 4 is three windows
    // plus the bottom entry.
    auto* closing = new RecordingWindow("wmClosing");
    windows.addWindow(closing, -1);
    EXPECT_EQ(4u, windows.stackOrder().size());
    delete closing;
    EXPECT_EQ(3u, windows.stackOrder().size());
    Event idle(EventCode::Idle);
    EXPECT_EQ(1, windows.HandleInput(0, &idle));
    EXPECT_EQ(1u, main.sources.size());
}

}  // namespace
