// Session recorder: the file it writes, the states it goes through, the
// playback loop inside a real interpreter (with the GUI's procedures as
// stubs that log what they are asked) and the window sub-commands.

#include "engine/view/SessionRecorder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/support/ReplacingWrites.h"
#include "utilities/Timer.h"

namespace {

// A clock that moves only when told, so that session times are exact.
Timer::Mark fakeRecorderNow{1000, 0};
Timer::Mark readFakeClock() { return fakeRecorderNow; }
// Milliseconds past a full second carry over into seconds. From {1000, 0}, advance(1500) gives
// {1001, 500}; a further advance(250) gives {1001, 750}, and advance(1000) then makes a total of
// 1750, so {1002, 750}.
void advance(int millis) {
    long long total = fakeRecorderNow.millis + millis;
    fakeRecorderNow.seconds += total / 1000;
    fakeRecorderNow.millis = static_cast<int>(total % 1000);
}

// The procedures append to ::calls, so one comparison of that list checks both which procedures
// ran and in what order. mainCmd stands in for the main window command: each call counts as an
// idle pass and moves the fake clock on by 5 ms. Without that step a playback waiting for time to
// pass would wait forever, as nothing else moves the clock.
const char* const guiStubs =
    "set calls {}\n"
    "proc beginRecord {} {lappend ::calls beginRecord}\n"
    "proc endRecord {} {lappend ::calls endRecord}\n"
    "proc beginPlayback {} {lappend ::calls beginPlayback}\n"
    "proc endPlayback {} {lappend ::calls endPlayback}\n"
    "proc updatePlaybackTime {t} {lappend ::calls [list time $t]}\n"
    "set idlePasses 0\n"
    "proc mainCmd {word} {incr ::idlePasses; advanceClock 5}\n"
    "set mainWindow mainCmd\n";

// A file that cannot be opened gives an empty vector, and the line ends are dropped, so a
// comparison does not show whether the last line was ended.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Earlier contents are replaced. The stream closes on return, which flushes the text before a
// playback opens the file.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Each test gets its own directory, interpreter and recorder. The fake clock is a global shared by
// all tests, which is why SetUp puts it back to its start.
class SessionRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tcl_FindExecutable(nullptr);
        fakeRecorderNow = {1000, 0};
        Timer::setClock(&readFakeClock);
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/recorder_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        interp = Tcl_CreateInterp();
        recorder = new SessionRecorder;
        // InitTcl comes before any script that touches recordingState or recorderResolution,
        // because it links those variables to the recorder's fields.
        ASSERT_EQ(recorder->InitTcl(interp), 0);
        Tcl_CreateObjCommand(interp, "advanceClock", &advanceClockCommand, nullptr, nullptr);
        // The fixture itself is the client data, so that the static probeCommand can reach the
        // recorder of the running test.
        Tcl_CreateObjCommand(interp, "probe", &probeCommand, this, nullptr);
        ASSERT_EQ(Tcl_Eval(interp, guiStubs), TCL_OK);
    }
    void TearDown() override {
        // The interpreter goes first: it still links the recorder's fields.
        Tcl_DeleteInterp(interp);
        delete recorder;
        Timer::setClock(nullptr);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // This lets mainCmd, a Tcl procedure, move the C++ clock. A wrong number of words or a value
    // that is not an integer is a Tcl error and leaves the clock alone.
    static int advanceClockCommand(ClientData, Tcl_Interp* tcl, int objc, Tcl_Obj* const objv[]) {
        int millis = 0;
        if (objc != 2 || Tcl_GetIntFromObj(tcl, objv[1], &millis) != TCL_OK)
            return TCL_ERROR;
        advance(millis);
        return TCL_OK;
    }

    // probe <operation>: runs a recorder operation and logs
    // "<operation> <answer> <state>" in ::calls.
    static int probeCommand(ClientData data, Tcl_Interp* tcl, int objc, Tcl_Obj* const objv[]) {
        auto* test = static_cast<SessionRecorderTest*>(data);
        SessionRecorder* r = test->recorder;
        const std::string op = objc > 1 ? Tcl_GetString(objv[1]) : "";
        // An operation that matches none of the names below is logged with -99, so a misspelt
        // probe shows up in the expected list.
        int answer = -99;
        // The first four operations log the recorder's own return value. "top" calls nothing on
        // the recorder: it answers 1 if the front interactor of the internal mediator is the
        // PlaybackTool, else 0.
        if (op == "record")
            answer = r->record();
        else if (op == "pause")
            answer = r->pause();
        else if (op == "stop")
            answer = r->stop();
        else if (op == "startPlayback")
            answer = r->startPlayback();
        else if (op == "top")
            answer = InputMediator::getInternal()->stackOrder().front()->className() ==
                             std::string("PlaybackTool")
                         ? 1
                         : 0;
        // The state is read after the operation has run, so the entry shows its effect: a pause
        // refused during playback is logged as "pause 1 2".
        const std::string entry = op + " " + std::to_string(answer) + " " + std::to_string(r->getState());
        // Passing ready-made words instead of a script keeps the entry, which contains spaces, a
        // single list element without any quoting.
        Tcl_Obj* words[3] = {Tcl_NewStringObj("lappend", -1), Tcl_NewStringObj("::calls", -1),
                             Tcl_NewStringObj(entry.c_str(), -1)};
        // New Tcl objects start with a reference count of zero, and Tcl_EvalObjv needs its caller
        // to hold a reference to each word for the length of the call.
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        const int code = Tcl_EvalObjv(tcl, 3, words, TCL_EVAL_GLOBAL);
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
        // lappend leaves the whole list as the result; clearing it keeps that text from becoming
        // the result of probe.
        Tcl_ResetResult(tcl);
        return code;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The return code is dropped, so a failing script hands back its error message as if it were a
    // value. Tests that care about the code call Tcl_Eval themselves.
    std::string eval(const std::string& script) {
        Tcl_Eval(interp, script.c_str());
        return Tcl_GetStringResult(interp);
    }
    std::string calls() { return eval("set ::calls"); }
    // Builds an argument vector as Tcl would pass it, with the window's name first and a closing
    // null that is not counted. The pointers refer into words, which must not change once they
    // have been taken.
    int window(std::vector<std::string> words) {
        words.insert(words.begin(), ".main");
        std::vector<const char*> argv;
        for (const std::string& word : words)
            argv.push_back(word.c_str());
        argv.push_back(nullptr);
        return recorder->windowSubcommand(interp, static_cast<int>(words.size()), argv.data());
    }
    std::string result() const { return Tcl_GetStringResult(interp); }

    std::string dir;
    Tcl_Interp* interp = nullptr;
    // A plain pointer, so that TearDown can choose the moment of deletion relative to the
    // interpreter.
    SessionRecorder* recorder = nullptr;
};

// ---------------------------------------------------------------------------
// The file

TEST_F(SessionRecorderTest, WritesCommandsStampsAndBookmarksAsTheSessionGoes) {
    const std::string file = path("session.tcl");
    ASSERT_EQ(recorder->record(file.c_str()), 0);
    EXPECT_EQ(recorder->getState(), 1);
    // Commands carry no time of their own: the 1.5 s that pass here first show in the next stamp.
    advance(1500);
    EXPECT_EQ(recorder->recordCommand("set a 1"), 0);
    // A log, not a rewrite: the line is on disk while the session goes on.
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"#:0 [SESSION BEGUN]", "set a 1"}));
    EXPECT_EQ(recorder->recordTimestamp("a label"), 0);
    advance(250);
    // A null label leaves out the bracketed part. The time is now 1.5 + 0.25 = 1.75.
    EXPECT_EQ(recorder->recordTimestamp(nullptr), 0);
    // The line break must become a space, or the rest of the label would stand on a line of its
    // own and be played as a command.
    EXPECT_EQ(recorder->recordTimestamp("two\nlines"), 0);
    // A bookmark raises the counter of its level and restarts the deeper ones, so these levels
    // give 1, 1.1, 1.2, 2 and 2.1.
    for (int level : {0, 1, 1, 0, 1})
        EXPECT_EQ(recorder->recordBookmark(level == 0 ? "chapter" : nullptr, level), 0);
    // Ten numbers are written, for levels 0 to 9. The counters between the last one used and the
    // new one stay 0: 2.1, seven zeros, then 1.
    EXPECT_EQ(recorder->recordBookmark("deep", 12), 0);  // counted at level 9
    EXPECT_EQ(recorder->recordBookmark(nullptr, 1), 0);  // shallower: deeper counters reset
    // The last word holds a space, so it has to come out in braces to be read back as one word.
    const char* words[] = {".main", "bgcolor", "#ff0000 x"};
    EXPECT_EQ(recorder->recordCommandArgv(3, words), 0);
    // The loop is written as a Tcl "for" over three lines, which playback must join again before
    // it can run it.
    EXPECT_EQ(recorder->recordLoop("incr n", 3), 0);
    advance(1000);
    ASSERT_EQ(recorder->stop(), 0);
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(recorder->getFile(), nullptr);

    const std::vector<std::string> expected = {
        "#:0 [SESSION BEGUN]",
        "set a 1",
        "#:1.5 [a label]",
        "#:1.75",
        "#:1.75 [two lines]",
        "#:1.75 !{1} [chapter]",
        "#:1.75 !{1.1}",
        "#:1.75 !{1.2}",
        "#:1.75 !{2} [chapter]",
        "#:1.75 !{2.1}",
        "#:1.75 !{2.1.0.0.0.0.0.0.0.1} [deep]",
        "#:1.75 !{2.2}",
        ".main bgcolor {#ff0000 x}",
        "for {set recLoopCount 0} {$recLoopCount < 3} {incr recLoopCount} {",
        "incr n",
        "}",
        "#:2.75 [SESSION ENDED]",
    };
    EXPECT_EQ(readLines(file), expected);
    EXPECT_EQ(calls(), "beginRecord endRecord");
}

TEST_F(SessionRecorderTest, PausedTimeIsStampedAndLeftOutOfTheSessionTime) {
    const std::string file = path("paused.tcl");
    ASSERT_EQ(recorder->record(file.c_str()), 0);
    advance(1000);
    ASSERT_EQ(recorder->pause(), 0);
    EXPECT_EQ(recorder->getState(), 5);
    // These 2.5 s appear in the PAUSED line but not in later stamps.
    advance(2500);
    // Nothing is written while paused.
    EXPECT_EQ(recorder->recordCommand("lost"), 1);
    EXPECT_EQ(recorder->recordTimestamp("lost"), 1);
    EXPECT_EQ(recorder->recordBookmark("lost", 0), 1);
    EXPECT_EQ(recorder->pause(), 1);
    // Without a name, record() resumes a paused session in the same file. The GUI is not told
    // again: the call list at the end has a single beginRecord.
    ASSERT_EQ(recorder->record(), 0);
    EXPECT_EQ(recorder->getState(), 1);
    advance(500);
    EXPECT_EQ(recorder->recordTimestamp("after"), 0);
    // One second before the pause plus half a second after it.
    EXPECT_DOUBLE_EQ(recorder->getTime(), 1.5);
    // Stopped while paused: endRecord runs, but no "SESSION ENDED".
    ASSERT_EQ(recorder->pause(), 0);
    ASSERT_EQ(recorder->stop(), 0);
    // The second pause left no line, since it was never resumed. The PAUSED line carries the
    // length of the pause, which is known only when recording goes on.
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"#:0 [SESSION BEGUN]",
                                                         "#:1 [SESSION PAUSED:2.500000]",
                                                         "#:1.5 [after]"}));
    EXPECT_EQ(calls(), "beginRecord endRecord");
}

TEST_F(SessionRecorderTest, IdleStateTable) {
    // Nothing to stop, pause or record without a file name.
    EXPECT_EQ(recorder->stop(), 1);
    EXPECT_EQ(recorder->pause(), 1);
    EXPECT_EQ(recorder->record(), 1);
    EXPECT_EQ(recorder->recordCommand("x"), 1);
    EXPECT_EQ(recorder->command(3), 1);
    // With no session timed yet, -1 marks the absence of a time, as 0 is a valid session time.
    EXPECT_DOUBLE_EQ(recorder->getTime(), -1.0);
    // The stored name serves a later record; recording twice keeps going.
    recorder->setFile(path("named.tcl").c_str());
    EXPECT_STREQ(recorder->getFile(), path("named.tcl").c_str());
    EXPECT_EQ(recorder->command(1), 0);
    // The call succeeds because a recording is already running, but its file name is ignored; the
    // access() check below confirms that other.tcl was never created.
    EXPECT_EQ(recorder->command(1, path("other.tcl").c_str()), 0);
    EXPECT_EQ(recorder->getState(), 1);
    // Through command(), 4 pauses, 1 records and 0 stops, with the same resulting states as the
    // direct methods.
    EXPECT_EQ(recorder->command(4), 0);
    EXPECT_EQ(recorder->getState(), 5);
    EXPECT_EQ(recorder->command(0), 0);
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(access(path("other.tcl").c_str(), F_OK), -1);
    // setFile during a recording ends it first.
    ASSERT_EQ(recorder->record(path("first.tcl").c_str()), 0);
    recorder->setFile(path("second.tcl").c_str());
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(readLines(path("first.tcl")).back(), "#:0 [SESSION ENDED]");
    // Playback while recording stops the recording and plays nothing.
    ASSERT_EQ(recorder->record(path("third.tcl").c_str()), 0);
    // The answer is 0 although nothing is played: the stop has cleared the file, so beginPlayback
    // is followed directly by endPlayback in the list below.
    EXPECT_EQ(recorder->startPlayback(), 0);
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(calls(), "beginRecord endRecord beginRecord endRecord beginRecord endRecord "
                       "beginPlayback endPlayback");
}

// A recording starts its file as every save writes one.
TEST_F(SessionRecorderTest, RecordingsWriteAsAnOrdinaryOpenWould) {
    // The callback reports whether the recording started. It calls stop() in both cases, so that
    // no open session is carried into the next call; after a failed start that stop is refused,
    // which does no harm here.
    expectWritesAsAnOrdinaryOpen("SessionRecorder::record", ".tcl", [this](const std::string& file) {
        const bool started = recorder->record(file.c_str()) == 0;
        recorder->stop();
        return started;
    });
}

TEST_F(SessionRecorderTest, AFailedStartLeavesNoFileBehind) {
    // A folder that does not exist.
    EXPECT_EQ(recorder->record(path("missing/session.tcl").c_str()), 1);
    EXPECT_EQ(recorder->getState(), 0);
    // A name taken by a folder: the temporary file is removed again.
    const std::string taken = path("taken");
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    EXPECT_EQ(recorder->record(taken.c_str()), 1);
    EXPECT_EQ(recorder->getState(), 0);
    // Gathers what is left in the test's directory. Skipping names with a leading dot drops the
    // "." and ".." entries.
    std::vector<std::string> entries;
    if (DIR* folder = opendir(dir.c_str())) {
        while (dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                entries.push_back(entry->d_name);
        closedir(folder);
    }
    EXPECT_EQ(entries, std::vector<std::string>{"taken"});
    // beginRecord must not run for a start that fails, or the GUI would show a recording that does
    // not exist.
    EXPECT_EQ(calls(), "");
}

TEST_F(SessionRecorderTest, RecordingReplacesAnEarlierFileOnlyOnceStarted) {
    const std::string file = path("again.tcl");
    writeFile(file, "old contents\n");
    ASSERT_EQ(recorder->record(file.c_str()), 0);
    EXPECT_EQ(readLines(file), std::vector<std::string>{"#:0 [SESSION BEGUN]"});
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The process mask can only be read by setting it, hence the change to 0 and the immediate
    // restore.
    const mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022, for example, this is 0644. The 0600 that mkstemp gives a temporary file
    // would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    recorder->stop();
}

// ---------------------------------------------------------------------------
// Playback

TEST_F(SessionRecorderTest, PlaysCommandsInOrderPacedByTheResolution) {
    const std::string file = path("play.tcl");
    ASSERT_EQ(recorder->record(file.c_str()), 0);
    recorder->recordCommand("lappend ::calls first");
    advance(2000);
    recorder->recordBookmark("mark", 0);
    recorder->recordCommand("lappend ::calls second");
    recorder->recordLoop("lappend ::calls loop", 2);
    recorder->recordCommand("probe top");
    recorder->stop();

    // Clearing the list drops beginRecord and endRecord, so what follows comes from the playback
    // alone.
    eval("set recorderResolution 25; set calls {}");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    EXPECT_EQ(recorder->getState(), 0);
    // The three times belong to the opening line, the bookmark and the closing line. In {top 1 2}
    // the 1 says the PlaybackTool is in front and the 2 is the playing state.
    EXPECT_EQ(calls(), "beginPlayback {time 0} first {time 2} second loop loop {top 1 2} "
                       "{time 2} endPlayback");
    // Three steps of at least 25 ms, 5 ms per idle pass.
    EXPECT_EQ(eval("set idlePasses"), "15");
    // 15 passes of 5 ms make 0.075 s. The time stays readable after the playback has ended.
    EXPECT_GE(recorder->getTime(), 0.075);
    // The tool the recorder pushed for the playback is gone.
    EXPECT_NE(std::string(InputMediator::getInternal()->stackOrder().front()->className()),
              "PlaybackTool");
}

// The stamps are a second apart in the file, yet the pace comes from the resolution and not from
// that distance.
TEST_F(SessionRecorderTest, EveryStampLineTakesAtLeastTheResolution) {
    const std::string file = path("stamps.tcl");
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "#:" + std::to_string(i) + "\n";
    writeFile(file, text);
    eval("set recorderResolution 40");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    // 40 / 5 = 8 passes for each of 8 lines.
    EXPECT_EQ(eval("set idlePasses"), "64");
    // 64 passes of 5 ms are 0.32 s; the slightly lower bound leaves room for floating-point
    // rounding.
    EXPECT_GE(recorder->getTime(), 0.319);
}

TEST_F(SessionRecorderTest, PlayingStateTable) {
    const std::string file = path("states.tcl");
    // Each pause schedules its own way out on the same line, since the next line is not run while
    // the state is 6. "after" counts real milliseconds, not the fake clock, so the waiting loop
    // has to serve Tcl's events for the script to fire.
    writeFile(file,
              "probe pause\n"
              "probe startPlayback\n"
              "#:0\n"
              // Paused by the variable, resumed by the recorder.
              "set recordingState 6; after 20 {probe startPlayback}\n"
              "probe top\n"
              "#:0\n"
              // Paused by the variable, resumed by the variable.
              "set recordingState 6; after 20 {set recordingState 2}\n"
              "lappend ::calls resumed\n"
              "#:0\n"
              // Paused and stopped: the waiting loop ends.
              "set recordingState 6; after 20 {probe stop}\n"
              "lappend ::calls never\n");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    // pause() is refused with 1 during a playback, while startPlayback() answers 0 both when
    // already playing and when it resumes. After the stop, "never" is missing but endPlayback
    // still runs.
    EXPECT_EQ(calls(), "beginPlayback {pause 1 2} {startPlayback 0 2} {time 0} {startPlayback 0 2} "
                       "{top 1 2} {time 0} resumed {time 0} {stop 0 0} endPlayback");
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(recorder->getFile(), nullptr);
}

TEST_F(SessionRecorderTest, RecordOrStopEndAPlayback) {
    const std::string file = path("ends.tcl");
    // record() during a playback starts no recording: it answers 1 and leaves state 0, so the next
    // line is not run.
    writeFile(file, "probe record\nlappend ::calls never\n");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    EXPECT_EQ(calls(), "beginPlayback {record 1 0} endPlayback");

    eval("set calls {}");
    // Writing 0 from the script has the same effect as a stop: the playback ends and its file is
    // let go.
    writeFile(file, "set recordingState 0\nlappend ::calls never\n");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    EXPECT_EQ(calls(), "beginPlayback endPlayback");
    EXPECT_EQ(recorder->getFile(), nullptr);

    // Without a file the playback ends at once.
    eval("set calls {}");
    // No name was given and none is stored, since the earlier playbacks cleared it. This counts as
    // success, unlike a name that cannot be opened.
    EXPECT_EQ(recorder->play(), 0);
    EXPECT_EQ(calls(), "beginPlayback endPlayback");
    EXPECT_EQ(recorder->getState(), 0);
}

TEST_F(SessionRecorderTest, AMissingPlaybackFileIsNamed) {
    const std::string file = path("absent.tcl");
    Tcl_ResetResult(interp);
    EXPECT_EQ(recorder->play(file.c_str()), 1);
    EXPECT_EQ(result(), "Error opening " + file + ".");
    EXPECT_EQ(recorder->getState(), 0);
    // A folder is no session file either, though it opens for reading.
    Tcl_ResetResult(interp);
    // On Linux, opening a directory for reading can succeed and the failure comes with the first
    // read, so a check of the open alone would miss this case.
    EXPECT_EQ(recorder->play(dir.c_str()), 1);
    EXPECT_EQ(result(), "Error opening " + dir + ".");
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(calls(), "");
}

TEST_F(SessionRecorderTest, AnOverlongLineEndsThePlaybackWithAMessage) {
    const std::string file = path("long.tcl");
    // "lappend ::calls " is 16 characters long, so 1007 letters bring the line to exactly 1023,
    // the longest that is accepted.
    const std::string fits = "lappend ::calls " + std::string(1023 - 16, 'a');
    ASSERT_EQ(fits.size(), 1023u);
    // The third line is "#" plus 1023 characters, 1024 in all and one too many. It would be a
    // harmless Tcl comment, so its length alone ends the playback.
    writeFile(file, fits + "\nlappend ::calls before\n" + "#" + std::string(1023, 'x') +
                        "\nlappend ::calls never\n");
    EXPECT_EQ(recorder->play(file.c_str()), 1);
    EXPECT_EQ(result(), "Playback of \"" + file + "\" ended: line 3 is longer than 1023 characters");
    // Elements 0 and 1 are beginPlayback and the long run of letters. endPlayback runs after a
    // failure too, so the GUI leaves its playback mode.
    EXPECT_EQ(eval("lrange $::calls 2 end"), "before endPlayback");
    EXPECT_EQ(recorder->getState(), 0);
}

TEST_F(SessionRecorderTest, AnUnfinishedCommandStopsAtTheNextStamp) {
    const std::string file = path("unfinished.tcl");
    // The open brace would otherwise swallow the rest of the file. The stamp line drops the
    // unfinished text, and the command after it runs normally.
    writeFile(file, "lappend ::calls {broken\n#:1\nlappend ::calls after\n");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    EXPECT_EQ(calls(), "beginPlayback {time 1} after endPlayback");
}

// ---------------------------------------------------------------------------
// recordingState written by scripts

TEST_F(SessionRecorderTest, ScriptWritesOfTheStateAreChecked) {
    struct Case {
        const char* value;
        const char* message;
    };
    // No session file: only 0 stands.
    for (const Case& c : {Case{"1", "no session file is open: recordingState stays 0"},
                          Case{"6", "no session file is open: recordingState stays 0"},
                          Case{"abc", "recordingState must be an integer"}}) {
        // Called directly because the error code matters here, which eval() does not report.
        EXPECT_EQ(Tcl_Eval(interp, (std::string("set recordingState ") + c.value).c_str()), TCL_ERROR);
        // Tcl itself puts the "can't set" part in front of the message from a refused write.
        EXPECT_EQ(result(), std::string("can't set \"recordingState\": ") + c.message);
        // The refused value must be gone from both sides, the Tcl variable and the linked field,
        // or the two would disagree.
        EXPECT_EQ(eval("set recordingState"), "0");
        EXPECT_EQ(recorder->getState(), 0);
    }
    EXPECT_EQ(Tcl_Eval(interp, "set recordingState 0"), TCL_OK);

    // A recording: only 0 (which ends it as far as recording goes).
    ASSERT_EQ(recorder->record(path("guarded.tcl").c_str()), 0);
    EXPECT_EQ(eval("set recordingState"), "1");
    // 5 is the state of a paused recording, but a script cannot set it: pausing has to go through
    // pause().
    EXPECT_EQ(Tcl_Eval(interp, "set recordingState 5"), TCL_ERROR);
    EXPECT_EQ(recorder->getState(), 1);
    // Writing the value that is already there is accepted.
    EXPECT_EQ(Tcl_Eval(interp, "set recordingState 1"), TCL_OK);
    EXPECT_EQ(Tcl_Eval(interp, "set recordingState 0"), TCL_OK);
    EXPECT_EQ(recorder->getState(), 0);
    EXPECT_EQ(recorder->recordCommand("x"), 1);
    // The script's 0 changed the state without closing the file, so stop() still has work to do
    // and answers 0. The second stop() finds nothing open and answers 1.
    EXPECT_EQ(recorder->stop(), 0);  // the file still open is closed
    EXPECT_EQ(recorder->stop(), 1);

    // A playback: 0, 2 and 6 only.
    const std::string file = path("guarded-play.tcl");
    // catch keeps the error from ending the line and stores its message in m, which is then
    // logged. The second line logs 1 if the message mentions a playback.
    writeFile(file, "catch {set recordingState 7} m; lappend ::calls $m\n"
                    "catch {set recordingState 1} m; lappend ::calls [string match *playback* $m]\n");
    eval("set calls {}");
    EXPECT_EQ(recorder->play(file.c_str()), 0);
    EXPECT_EQ(calls(), "beginPlayback {can't set \"recordingState\": recordingState of a playback "
                       "must be 0 (stop), 2 (play) or 6 (pause)} 1 "
                       "endPlayback");
}

TEST_F(SessionRecorderTest, RecordWithoutANameAfterAScriptEndedTheStateRestartsIntoTheStoredName) {
    const std::string file = path("restarted.tcl");
    ASSERT_EQ(recorder->record(file.c_str()), 0);
    ASSERT_EQ(recorder->recordCommand("first"), 0);
    ASSERT_EQ(Tcl_Eval(interp, "set recordingState 0"), TCL_OK);
    // After an ordinary stop() the name is cleared and this call would be refused. Here the script
    // only set the state, so the name is still stored and a new session starts in the same file.
    EXPECT_EQ(recorder->record(), 0);
    EXPECT_EQ(recorder->getState(), 1);
    EXPECT_STREQ(recorder->getFile(), file.c_str());
    ASSERT_EQ(recorder->recordCommand("second"), 0);
    EXPECT_EQ(recorder->stop(), 0);
    // The file was begun afresh, so "first" is gone.
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"#:0 [SESSION BEGUN]", "second",
                                                         "#:0 [SESSION ENDED]"}));
    // The first session has no endRecord, because it was ended by the variable and not by stop().
    EXPECT_EQ(calls(), "beginRecord beginRecord endRecord");
}

TEST_F(SessionRecorderTest, LinksBothVariablesIntoGlobalVariables) {
    EXPECT_EQ(eval("set globalVariables"), "recordingState recorderResolution");
    EXPECT_EQ(eval("set recorderResolution"), "25");
    eval("set recorderResolution 7");
    // The link works from Tcl to C++: the write in the script changes the recorder's own field.
    EXPECT_EQ(recorder->getResolution(), 7);
}

// ---------------------------------------------------------------------------
// Window sub-commands

TEST_F(SessionRecorderTest, WindowSubcommands) {
    RecordingInteractor listener(0);
    // The internal mediator is shared and the listener is a local object, so it has to be removed
    // again before the test returns.
    InputMediator::getInternal()->push(&listener, -1);
    const std::string file = path("window.tcl");

    // A missing operation is an error without a message, while an unknown one such as "rewind" is
    // accepted and does nothing visible here.
    EXPECT_EQ(window({"recorder"}), TCL_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(window({"recorder", "rewind"}), TCL_OK);
    EXPECT_EQ(window({"recordCommand", "x"}), TCL_ERROR);  // not recording
    EXPECT_EQ(result(), "");
    EXPECT_EQ(window({"recorder", "file"}), TCL_ERROR);  // the name is needed
    EXPECT_EQ(result(), "wrong # args: should be \".main recorder file name\"");
    EXPECT_EQ(window({"recorder", "file", file}), TCL_OK);
    EXPECT_EQ(window({"recorder", "record"}), TCL_OK);
    EXPECT_EQ(window({"recordCommand", "lappend ::calls one"}), TCL_OK);
    EXPECT_EQ(window({"recordTimestamp"}), TCL_OK);
    EXPECT_EQ(window({"recordTimestamp", "label"}), TCL_OK);
    EXPECT_EQ(window({"recordBookmark", "b"}), TCL_OK);
    // Level 2 straight after a level 0 bookmark leaves the level 1 counter at 0, hence {1.0.1} in
    // the file.
    EXPECT_EQ(window({"recordBookmark", "b", "2"}), TCL_OK);
    EXPECT_EQ(window({"recordBookmark", "b", "-1"}), TCL_ERROR);
    EXPECT_EQ(result(), "bad bookmark level \"-1\": must be 0 or more");
    EXPECT_EQ(window({"recordBookmark"}), TCL_ERROR);
    EXPECT_EQ(result(), "wrong # args: should be \".main recordBookmark name ?level?\"");
    advance(1250);
    EXPECT_EQ(window({"recorder", "time"}), TCL_OK);
    // The time is given with six decimals, unlike the shortened form in the stamps.
    EXPECT_EQ(result(), "1.250000");
    EXPECT_EQ(window({"recorder", "pause"}), TCL_OK);
    EXPECT_EQ(window({"recorder", "pause"}), TCL_ERROR);
    EXPECT_EQ(window({"recorder", "stop"}), TCL_OK);
    // Stopping from the paused state adds neither a PAUSED nor an ENDED line.
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"#:0 [SESSION BEGUN]", "lappend ::calls one",
                                                         "#:0", "#:0 [label]", "#:0 !{1} [b]",
                                                         "#:0 !{1.0.1} [b]"}));
    EXPECT_EQ(window({"recorder", "stop"}), TCL_ERROR);

    // A playback that ran to its end raises "break" on `internal`.
    listener.types.clear();
    EXPECT_EQ(window({"recorder", "play", file}), TCL_OK);
    EXPECT_EQ(result(), "");
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_FALSE(listener.types.empty());
    EXPECT_EQ(listener.types.back(), BREAK_EVENT);
    listener.types.clear();
    EXPECT_EQ(window({"recorder", "play", path("absent")}), TCL_ERROR);
    EXPECT_EQ(result(), "Error opening " + path("absent") + ".");
    // A playback that could not start must not raise the event that reports an end.
    EXPECT_TRUE(listener.types.empty());
    InputMediator::getInternal()->remove(&listener);
}

TEST_F(SessionRecorderTest, WindowCommandsAreRecordedExceptTheFilteredOnes) {
    const std::string file = path("filter.tcl");
    struct Case {
        std::vector<const char*> argv;
        bool recorded;
    };
    // The mouse rows show that the sixth word decides: 2 is left out, 1 and 3 are kept. "posable"
    // against "posableState" shows that names are compared whole, not by their beginning.
    const std::vector<Case> cases = {
        {{".main", "keyboard", "1", "2", "0", "a", "0", "97"}, true},
        {{".main", "mouse", "1", "2", "0", "1", "0"}, true},
        {{".main", "mouse", "1", "2", "0", "2", "0"}, false},
        {{".main", "mouse", "1", "2", "0", "3", "1"}, true},
        {{".main", "recordCommand", "x"}, false},
        {{".main", "recorder", "time"}, false},
        {{".main", "idleCallBack"}, false},
        {{".main", "plotPoint", "1"}, false},
        {{".main", "getEyepoint"}, false},
        {{".main", "posable"}, false},
        {{".main", "posableState"}, true},
        {{".main", "bgcolor", "#ffffff"}, true},
    };
    // Nothing is recorded while idle.
    recorder->recordWindowCommand(2, cases[0].argv.data());
    ASSERT_EQ(recorder->record(file.c_str()), 0);
    std::vector<std::string> expected = {"#:0 [SESSION BEGUN]"};
    for (const Case& c : cases) {
        recorder->recordWindowCommand(static_cast<int>(c.argv.size()), c.argv.data());
        if (c.recorded) {
            // Merging with Tcl's own function gives the quoting expected in the file. The string
            // is Tcl's allocation, so it is copied into the list first and then released with
            // Tcl_Free.
            char* merged = Tcl_Merge(static_cast<int>(c.argv.size()), c.argv.data());
            expected.emplace_back(merged);
            Tcl_Free(merged);
        }
    }
    recorder->pause();
    recorder->recordWindowCommand(2, cases[0].argv.data());
    recorder->stop();
    // The command sent while paused is missing, and a stop from the paused state adds no closing
    // line, so the list needs no further entries.
    EXPECT_EQ(readLines(file), expected);
}

}  // namespace
