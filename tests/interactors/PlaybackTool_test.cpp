// The playback tool: activation by the recorder's state, the playback run
// by its first event, and what it does with input while a playback runs.

#include "interactors/PlaybackTool.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/view/SessionRecorder.h"
#include "utilities/DottedAddress.h"

namespace {

// Counts the events that reach it and passes them on.
class Listener : public Interactor {
public:
    Listener() : Interactor(0) {}
    int HandleInput(int type, Event*) override {
        // Only breaks are counted. Other event types fall through untouched, so `breaks` stays 0
        // however many keys pass by.
        if (type == BREAK_EVENT)
            ++breaks;
        return 0;
    }
    int breaks = 0;
};

// Each test gets its own interpreter, recorder and temporary working directory, because the
// scripts are written and opened by bare file name. The `internal` mediator is not the fixture's
// own, so whatever a test puts there must come off again.
class PlaybackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tcl wants this call before the first interpreter is created.
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        recorder = new SessionRecorder;
        ASSERT_EQ(recorder->InitTcl(interp), 0);
        // The four hook procs append their own names to the global `ran`, so the list shows the
        // order in which they were called. `[list lappend ::ran $name]` is built while the loop
        // runs, which fixes the name in each body.
        ASSERT_EQ(Tcl_Eval(interp, "set ran {}\n"
                                   "foreach name {beginRecord endRecord beginPlayback endPlayback} {\n"
                                   "    proc $name {} [list lappend ::ran $name]\n"
                                   "}\n"
                                   "proc updatePlaybackTime {t} {}\n"
                                   "proc idle {word} {}\n"
                                   "set mainWindow idle\n"
                                   "set recorderResolution 0\n"),
                  TCL_OK);
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/playback_tool_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Remembered before the chdir, so that TearDown can go back.
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        InputMediator::getInternal()->push(&listener, -1);
    }
    void TearDown() override {
        // The listener is a member of the fixture and dies with it, so the mediator must let go of
        // it first.
        InputMediator::getInternal()->remove(&listener);
        // Leave the temporary directory before it is deleted below.
        ASSERT_EQ(chdir(previousDir), 0);
        Tcl_DeleteInterp(interp);
        delete recorder;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    std::string ran() {
        Tcl_Eval(interp, "set ::ran");
        return Tcl_GetStringResult(interp);
    }

    Tcl_Interp* interp = nullptr;
    SessionRecorder* recorder = nullptr;
    Listener listener;
    std::string dir;
    char previousDir[PATH_MAX] = {};
};

TEST_F(PlaybackToolTest, IsAnInteractorNamedPlaybackOnItsKey) {
    PlaybackTool tool(recorder);
    ASSERT_NE(tool.getAddress(), nullptr);
    EXPECT_EQ(tool.getAddress()->getName(), "playback");
    EXPECT_EQ(tool.getKey(), '>');
    EXPECT_STREQ(tool.getLabel(), "Playback");
    EXPECT_FALSE(tool.isStarted());
}

TEST_F(PlaybackToolTest, ActivatedWhileIdleItPlaysDemoOnItsFirstEvent) {
    // Written before activate(), which refuses when there is no demo.tcl.
    std::ofstream("demo.tcl") << "lappend ::ran played\n";
    PlaybackTool tool(recorder);
    ASSERT_EQ(tool.activate(), 1);
    // Activation only arms the tool; the script has not run yet.
    EXPECT_FALSE(tool.isStarted());
    // 'x' is neither '*' nor '>', so an ordinary key is enough to start the playback.
    Event key(EventCode::KeyDown | EventCode::FromWindow);
    key.data = 'x';
    EXPECT_EQ(tool.HandleInput(key.type, &key), -1);
    EXPECT_TRUE(tool.isStarted());
    // The script runs to its end inside HandleInput: by the time it returns, the begin hook, the
    // script's own line and the end hook are all listed, and the recorder is back in state 0.
    EXPECT_EQ(ran(), "beginPlayback played endPlayback");
    EXPECT_EQ(listener.breaks, 1);
    EXPECT_EQ(recorder->getState(), 0);
}

TEST_F(PlaybackToolTest, WithoutDemoItIsRefused) {
    PlaybackTool tool(recorder);
    // Clears what SetUp left in the result, so the message checked below can only come from
    // activate().
    Tcl_ResetResult(interp);
    EXPECT_EQ(tool.activate(), -1);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "Error opening demo.tcl.");
}

// While a session records, a started playback tool would stay on the
// `internal` mediator for good and keep '*' from the recording tool: it is
// refused, and the recording goes on.
TEST_F(PlaybackToolTest, ActivatedWhileRecordingItIsRefused) {
    ASSERT_EQ(recorder->record("session.tcl"), 0);
    PlaybackTool tool(recorder);
    EXPECT_EQ(tool.activate(), -1);
    EXPECT_FALSE(tool.isStarted());
    EXPECT_EQ(recorder->getState(), 1);
    // The refusal left the recording running, so the test ends it before TearDown deletes the
    // recorder.
    recorder->stop();
}

// The Tcl command is registered with null client data, so these two globals carry the tool in and
// the answers out.
PlaybackTool* playbackProbeTool = nullptr;
std::string playbackProbeAnswers;

// Activates the probe's tool while the recorder plays, and offers it the
// events of a user pressing keys and buttons meanwhile.
int playbackProbeCommand(ClientData, Tcl_Interp*, int, Tcl_Obj* const*) {
    PlaybackTool* tool = playbackProbeTool;
    // Called from within play(), so the tool counts as started at once, without waiting for a
    // first event: this gives the "1s" at the head of the answers.
    playbackProbeAnswers += std::to_string(tool->activate());
    playbackProbeAnswers += tool->isStarted() ? "s" : "-";
    struct Case {
        int type;
        int key;
        int synthetic;
    };
    // The expected answers are 1 1 0 0 0 0. Only '*' and '>' typed by the user are swallowed; 'a',
    // the same '*' marked synthetic, the button press and the break all pass.
    const Case cases[] = {
        {EventCode::KeyDown | EventCode::FromWindow, '*', 0},
        {EventCode::KeyDown | EventCode::FromWindow, '>', 0},
        {EventCode::KeyDown | EventCode::FromWindow, 'a', 0},
        {EventCode::KeyDown | EventCode::FromWindow, '*', 1},
        {EventCode::Button1 | EventCode::Down | EventCode::FromWindow, 1, 0},
        {BREAK_EVENT, 0, 1},
    };
    for (const Case& c : cases) {
        Event event(c.type, 0, c.synthetic);
        event.data = c.key;
        playbackProbeAnswers += " " + std::to_string(tool->HandleInput(c.type, &event));
    }
    return TCL_OK;
}

TEST_F(PlaybackToolTest, ActivatedWhilePlayingItOnlyGuardsTheRecorderKeys) {
    PlaybackTool tool(recorder);
    playbackProbeTool = &tool;
    playbackProbeAnswers.clear();
    Tcl_CreateObjCommand(interp, "playbackProbe", playbackProbeCommand, nullptr, nullptr);
    std::ofstream("probe.tcl") << "playbackProbe\n";
    // play() returns after the script has run, so the answers are complete on the next line.
    ASSERT_EQ(recorder->play("probe.tcl"), 0);
    EXPECT_EQ(playbackProbeAnswers, "1s 1 1 0 0 0 0");
    // The playback ran to its end untouched.
    EXPECT_EQ(recorder->getState(), 0);
    // Unlike a start from idle, which sends one break, joining a running playback sends none.
    EXPECT_EQ(listener.breaks, 0);
    // The tool is local to this test, so the global must not keep pointing at it.
    playbackProbeTool = nullptr;
}

}  // namespace
