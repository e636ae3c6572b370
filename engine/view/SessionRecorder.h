// The session recorder: writes what the user does into a text file of Tcl
// commands with time stamps and bookmarks, and plays such a file back one
// step at a time while the GUI keeps running.
//
// Session file, one record per line:
//   a command        any line not beginning with "#" (a window sub-command
//                    is its words as one Tcl list)
//   a time stamp     "#:<seconds %.17g>" and, with a label, " [<label>]"
//   a bookmark       "#:<seconds %.17g> !{1.2.1}" and, with a name, " [<name>]"
//
// States (the Tcl variable `recordingState`): 0 idle, 1 recording,
// 2 playing; bit 4 marks a pause (5 recording paused, 6 playing paused).
// A playback runs inside the call that started it and re-enters Tcl's
// event loop between steps, so commands (a stop, a pause through
// `recordingState`) take effect while it plays.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "utilities/Timer.h"

struct Tcl_Interp;
class PlaybackTool;
class ToglWindow;

class SessionRecorder {
public:
    enum State { IDLE = 0, RECORDING = 1, PLAYING = 2, PAUSED = 4 };
    // Longest playable line, newline not counted.
    static constexpr std::size_t MAX_LINE = 1023;
    // Bookmark levels 0 to 9.
    static constexpr int LEVELS = 10;

    SessionRecorder() = default;
    // Closes a file still open (without evaluating anything in Tcl).
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // The program-wide recorder: built on first use, destroyed at exit.
    static SessionRecorder* instance();

    // Links `recordingState` and `recorderResolution` (both appended to
    // `globalVariables`) in the window's interpreter, which the recorder
    // uses from then on; 1 when a link failed. Script writes of
    // `recordingState` that no session can take are refused.
    int InitTcl(ToglWindow* window);
    // The same for an interpreter without a window.
    int InitTcl(Tcl_Interp* interp);

    int getState() const { return state; }
    int getResolution() const { return resolution; }
    // The stored session file name, or null.
    const char* getFile() const { return fileName ? fileName->c_str() : nullptr; }

    // Stops an active session, then stores a copy of the name (null: none).
    void setFile(const char* name);
    // Starts (idle), resumes (paused) or keeps recording; 0 or 1.
    int record(const char* name = nullptr);
    // Pauses a recording; 1 in any other state.
    int pause();
    // Ends a session and closes its file; 1 when there was nothing to stop.
    int stop();
    // Opens the named file when idle, then startPlayback without a tool.
    int play(const char* name = nullptr);
    // Runs the whole playback (idle or after stopping a recording), or
    // resumes a paused one; the loop's answer, 1 when it had to end early
    // (its reason in the Tcl result).
    int startPlayback(PlaybackTool* tool = nullptr);
    // Stores the name and opens the file for reading; on failure stops and
    // appends "Error opening <name>." to the Tcl result.
    int openPlaybackFile(const char* name);

    // Recording calls: 0 written, 1 when not exactly recording (a paused
    // recording writes nothing) or when the file refused the line.
    int recordCommand(const char* text);
    int recordCommandArgv(int argc, const char* const* argv);
    int recordTimestamp(const char* label = nullptr);
    int recordBookmark(const char* name, int level);
    int recordLoop(const char* command, long count);
    int recordLoop(long count, int argc, const char* const* argv);

    // Operation by number: 0 stop, 1 record, 2 play, 4 pause; others 1.
    int command(int operation, const char* name = nullptr);
    // Elapsed session seconds (-1 when the clock never started).
    double getTime();

    // The window sub-commands recordCommand, recordTimestamp,
    // recordBookmark and recorder (argv[0] the widget, argv[1] the name).
    int windowSubcommand(Tcl_Interp* interp, int argc, const char* const* argv);
    // Records a window sub-command line while recording, except those the
    // recording would only repeat or that carry no user action.
    void recordWindowCommand(int argc, const char* const* argv);

private:
    friend struct RecorderTcl;

    Tcl_Interp* interpreter() const;
    // Changes the state and tells Tcl, so that traces and vwait see it.
    void setState(int newState);
    // Flushes, closes and forgets the file and its name; state 0.
    void close();
    // Opens the stored name for a new recording whose first line is
    // "SESSION BEGUN"; the file appears only when that line is written.
    bool openForRecording();
    bool writeLine(const std::string& line);
    std::string stampLine(const char* label);
    int runPlayback();
    // Evaluates at global level keeping the caller's result; an error goes
    // to the background-error handler. Answers the Tcl code.
    int evalScript(const char* script);
    int evalScript(const std::string& script) { return evalScript(script.c_str()); }
    // Lets the GUI run until `recorderResolution` milliseconds of the lap
    // have passed, then starts a new lap.
    void pace();
    // The reason a script's write of `recordingState` is refused, or null.
    const char* refusal(int requested) const;

    Timer sessionClock;
    Timer pauseClock;
    int state = IDLE;
    std::optional<std::string> fileName;
    std::FILE* file = nullptr;
    bool writing = false;
    int resolution = 25;
    int bookmarkCounters[LEVELS] = {};
    int bookmarkLevel = 0;

    Tcl_Interp* interp = nullptr;
};

// The program-wide recorder.
extern SessionRecorder* sessionRecorder;
