/*
 * Recording turns calls from windows and scripts into lines of a text file; playback reads such
 * lines back, evaluates them as Tcl and gives the GUI time to run at the lines that begin with
 * "#". Both directions share the one `file`: `writing` tells which way it is used and `state`
 * decides which calls are accepted. Tcl can change `state` directly through the linked variable,
 * behind a guard trace, so a file may still be open while the state is 0, and several methods test
 * both. Scripts evaluated here can re-enter the recorder, so the playback loop looks at these
 * members afresh before each line.
 */
#include "engine/view/SessionRecorder.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <tcl.h>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/view/ToglWindow.h"
#include "interactors/PlaybackTool.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/ReplacingFile.h"

// Initialised through instance(), so that code running earlier, in another unit's static set-up,
// gets the same recorder by calling instance() itself.
SessionRecorder* sessionRecorder = SessionRecorder::instance();

namespace {

const char* const STATE_VARIABLE = "recordingState";
const char* const RESOLUTION_VARIABLE = "recorderResolution";

// Session times are written with the digits that read back as the same
// double.
const char* const TIME_FORMAT = "%.17g";

// A command spread over several lines (a loop, a text with newlines) is
// gathered up to this size before it is given up as unfinished.
constexpr std::size_t MAX_COMMAND = 1u << 20;

// Labels end up inside one line of the session file: a line break in a
// label would start a line that a playback evaluates.
std::string oneLine(const char* text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

// The pattern must take exactly one double. Output beyond 63 characters is cut off rather than
// overrunning the buffer; the time format needs at most 24.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

void appendResult(Tcl_Interp* interp, const std::string& message) {
    if (interp)
        Tcl_AppendResult(interp, message.c_str(), nullptr);
}

}  // namespace

// The Tcl side of the recorder: the guard on `recordingState`.
struct RecorderTcl {
    // Refuses a script's write of `recordingState` that no session can
    // take, putting the old value back (the link's own trace, which runs
    // after this one, is then skipped).
    static char* stateWritten(ClientData data, Tcl_Interp* interp, const char*, const char*, int flags) {
        // While the interpreter is being torn down the variable can no longer be read or put back.
        if (flags & TCL_INTERP_DESTROYED)
            return nullptr;
        auto* recorder = static_cast<SessionRecorder*>(data);
        Tcl_Obj* value = Tcl_GetVar2Ex(interp, STATE_VARIABLE, nullptr, TCL_GLOBAL_ONLY);
        int requested = 0;
        const char* reason = nullptr;
        // The null interpreter keeps Tcl_GetIntFromObj from leaving its own message, since the
        // reason returned below becomes the error text of the script's write.
        if (!value || Tcl_GetIntFromObj(nullptr, value, &requested) != TCL_OK)
            reason = "recordingState must be an integer";
        else
            reason = recorder->refusal(requested);
        if (!reason)
            return nullptr;
        // This write does not call the guard again: Tcl disables a variable's traces while one of
        // them is running. The link never saw the refused value, so `state` still holds the old
        // one to restore.
        Tcl_SetVar2Ex(interp, STATE_VARIABLE, nullptr, Tcl_NewIntObj(recorder->state), TCL_GLOBAL_ONLY);
        // The reasons are string literals, which Tcl may use without freeing, as the trace is set
        // without a flag for dynamic results.
        return const_cast<char*>(reason);
    }
};

// ---------------------------------------------------------------------------
// Life and Tcl set-up

SessionRecorder* SessionRecorder::instance() {
    static SessionRecorder recorder;
    return &recorder;
}

SessionRecorder::~SessionRecorder() {
    // Closed directly instead of through close(), which would update the linked variable in an
    // interpreter that may be gone by program exit.
    if (file)
        std::fclose(file);
}

int SessionRecorder::InitTcl(ToglWindow* window) {
    if (!window || !window->getInterp())
        return 1;
    Tcl_Interp* windowInterp = window->getInterp();
    // A repeated set-up for the same interpreter first takes the old guard off, otherwise each
    // call would add one more.
    if (interp == windowInterp)
        Tcl_UntraceVar2(interp, STATE_VARIABLE, nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES,
                        &RecorderTcl::stateWritten, this);
    interp = windowInterp;
    int failed = window->linkVar(STATE_VARIABLE, &state, TCL_LINK_INT, true);
    failed |= window->linkVar(RESOLUTION_VARIABLE, &resolution, TCL_LINK_INT, true);
    // Tcl runs the newest trace on a variable first. The guard must therefore be added after the
    // link, or the link would copy a bad value into `state` before the guard could refuse it.
    Tcl_TraceVar2(interp, STATE_VARIABLE, nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES,
                  &RecorderTcl::stateWritten, this);
    return failed ? 1 : 0;
}

int SessionRecorder::InitTcl(Tcl_Interp* newInterp) {
    if (!newInterp)
        return 1;
    if (interp == newInterp)
        Tcl_UntraceVar2(interp, STATE_VARIABLE, nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES,
                        &RecorderTcl::stateWritten, this);
    interp = newInterp;
    int failed = 0;
    const std::pair<const char*, int*> links[] = {{STATE_VARIABLE, &state},
                                                  {RESOLUTION_VARIABLE, &resolution}};
    for (const auto& link : links) {
        // A failed link is printed and counted, but the other variable is still linked; only
        // linked names are added to the global variable list.
        if (Tcl_LinkVar(interp, link.first, reinterpret_cast<char*>(link.second), TCL_LINK_INT) != TCL_OK) {
            Tcl_EvalEx(interp, "puts \"$errorInfo\"", -1, TCL_EVAL_GLOBAL);
            failed = 1;
            continue;
        }
        ToglWindow::addGlobalVariable(interp, link.first);
    }
    Tcl_TraceVar2(interp, STATE_VARIABLE, nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES,
                  &RecorderTcl::stateWritten, this);
    return failed;
}

Tcl_Interp* SessionRecorder::interpreter() const {
    return interp ? interp : ToglWindow::getMainInterp();
}

const char* SessionRecorder::refusal(int requested) const {
    // This test has to come first. setState() stores the new state and then updates the Tcl
    // variable, which passes through the guard too; without it, close() setting 0 or record()
    // setting 1 would be judged as a script's request.
    if (requested == state)
        return nullptr;
    if (!file)
        return "no session file is open: recordingState stays 0";
    if (requested == IDLE)
        return nullptr;
    if (writing)
        return "a recording pauses and resumes through \"recorder pause\" and \"recorder record\": "
               "recordingState can only be set to 0";
    // For example, in a running playback (2) a script may write 6 to pause or 0 to stop, but 4 or
    // 1 is refused.
    if (requested == PLAYING || requested == (PLAYING | PAUSED))
        return nullptr;
    return "recordingState of a playback must be 0 (stop), 2 (play) or 6 (pause)";
}

void SessionRecorder::setState(int newState) {
    // The member changes before Tcl is told, because the update copies the member into the
    // variable and sets off traces that may read the state.
    state = newState;
    if (interp)
        Tcl_UpdateLinkedVar(interp, STATE_VARIABLE);
}

// ---------------------------------------------------------------------------
// Evaluation

int SessionRecorder::evalScript(const char* script) {
    Tcl_Interp* tcl = interpreter();
    if (!tcl)
        return TCL_ERROR;
    // The caller's result is set aside, so a script evaluated in the middle of a sub-command
    // cannot replace that sub-command's answer.
    Tcl_InterpState saved = Tcl_SaveInterpState(tcl, TCL_OK);
    const int code = Tcl_EvalEx(tcl, script, -1, TCL_EVAL_GLOBAL);
    // Reported before the restore below, while the interpreter still holds the error's message and
    // options.
    if (code == TCL_ERROR)
        Tcl_BackgroundException(tcl, code);
    Tcl_RestoreInterpState(tcl, saved);
    return code;
}

void SessionRecorder::pace() {
    // The lap is rounded to whole milliseconds: at a resolution of 25, a lap of 24.4 ms waits on
    // and one of 24.6 ms is enough. With a resolution of 0 an elapsed lap ends the wait without a
    // round of the GUI.
    while (std::llround(sessionClock.lap(false) * 1000.0) < resolution) {
        // Tested on each round because the update below may have run a stop or a pause, and then
        // waiting out the rest of the step is pointless.
        if (state != PLAYING || !file)
            break;
        evalScript("global mainWindow; $mainWindow idleCallBack");
        evalScript("update");
    }
    sessionClock.lap(true);
}

// ---------------------------------------------------------------------------
// Files

void SessionRecorder::setFile(const char* name) {
    // A file still open after a script set the state to 0 is closed too.
    if (state != IDLE || file)
        stop();
    // Stored only after the stop above, since close() forgets the stored name.
    if (name)
        fileName = std::string(name);
    else
        fileName.reset();
}

void SessionRecorder::close() {
    pauseClock.stop();
    if (file) {
        std::fflush(file);
        std::fclose(file);
        file = nullptr;
    }
    writing = false;
    fileName.reset();
    // Last on purpose: it can set off Tcl traces and wake a vwait, and whatever runs then finds
    // the file and its name already gone.
    setState(IDLE);
}

bool SessionRecorder::openForRecording() {
    if (!fileName || fileName->empty())
        return false;
    // The new session is written under a temporary name in the same folder
    // and takes the file's place once its first line is on disk, so a
    // failed start leaves any earlier file as it was.
    ReplacingFile session(*fileName);
    if (!session.Open())
        return false;
    // writeLine() refuses to work without `file` and `writing`, so both are set before the first
    // line, although the session has not yet taken the file's place.
    file = session.Stream();
    writing = true;
    // Restarted before the first stamp is made, so that the session's times count from this point.
    sessionClock.restart();
    const bool written = writeLine(stampLine("SESSION BEGUN"));
    // The recording goes on in the file now in place.
    file = written ? session.CommitKeepingOpen() : nullptr;
    if (!file) {
        writing = false;
        return false;
    }
    return true;
}

int SessionRecorder::openPlaybackFile(const char* name) {
    setFile(name);
    // setFile() has ended any earlier session, so `file` is null here; with a null name it stays
    // null and takes the error path below.
    if (name)
        file = std::fopen(name, "r");
    // A folder opens for reading here but yields no lines: it would play
    // nothing and report success.
    struct stat info {};
    if (file && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        file = nullptr;
    }
    writing = false;
    if (!file) {
        stop();
        Tcl_Interp* tcl = interpreter();
        if (tcl)
            Tcl_AppendResult(tcl, "Error opening ", name ? name : "", ".", nullptr);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Recording

bool SessionRecorder::writeLine(const std::string& line) {
    // The `writing` test keeps a file opened for playback from being written to.
    if (!file || !writing)
        return false;
    // Flushed line by line: the file is a log of the session so far.
    const bool ok = std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF &&
                    std::fflush(file) == 0;
    return ok;
}

std::string SessionRecorder::stampLine(const char* label) {
    // At 12.5 seconds the label "start" gives `#:12.5 [start]`; a null or empty label leaves out
    // the brackets.
    std::string line = "#:" + format(TIME_FORMAT, getTime());
    if (label && *label)
        line += " [" + oneLine(label) + "]";
    return line;
}

int SessionRecorder::recordCommand(const char* text) {
    if (state != RECORDING || !text)
        return 1;
    // The text is written as it stands, line breaks included; a playback joins the lines again
    // until they form a complete command.
    return writeLine(text) ? 0 : 1;
}

int SessionRecorder::recordCommandArgv(int argc, const char* const* argv) {
    if (state != RECORDING || argc <= 0 || !argv)
        return 1;
    // Tcl_Merge quotes words where needed, so they come back as the same words: `a b` as one
    // argument is written `{a b}`. The string it allocates has to be released with Tcl_Free.
    char* merged = Tcl_Merge(argc, argv);
    const int result = recordCommand(merged);
    Tcl_Free(merged);
    return result;
}

int SessionRecorder::recordTimestamp(const char* label) {
    if (state != RECORDING)
        return 1;
    return writeLine(stampLine(label)) ? 0 : 1;
}

int SessionRecorder::recordBookmark(const char* name, int level) {
    if (state != RECORDING || level < 0)
        return 1;
    // Going back to a shallower level clears the deeper counters, so numbering below it starts
    // again. Bookmarks at levels 0, 1, 1, 0, 1 on fresh counters are numbered 1, 1.1, 1.2, 2 and
    // 2.1; a level 2 directly after the first would be 1.0.1.
    if (level < bookmarkLevel)
        for (int deeper = level + 1; deeper < LEVELS; ++deeper)
            bookmarkCounters[deeper] = 0;
    // Deeper levels share the last counter: level 12 counts as level 9.
    bookmarkLevel = level >= LEVELS ? LEVELS - 1 : level;
    ++bookmarkCounters[bookmarkLevel];
    std::string line = "#:" + format(TIME_FORMAT, getTime()) + " !{";
    for (int each = 0; each <= bookmarkLevel; ++each) {
        if (each > 0)
            line += '.';
        line += std::to_string(bookmarkCounters[each]);
    }
    line += '}';
    if (name && *name)
        line += " [" + oneLine(name) + "]";
    return writeLine(line) ? 0 : 1;
}

int SessionRecorder::recordLoop(const char* commandText, long count) {
    if (state != RECORDING || !commandText)
        return 1;
    // Large enough for the fixed 65 characters and the 20 of the longest 64-bit count.
    char head[96];
    std::snprintf(head, sizeof head, "for {set recLoopCount 0} {$recLoopCount < %ld} {incr recLoopCount} {",
                  count);
    // The open brace makes the first line incomplete as a command, so a playback gathers
    // everything up to the closing brace and evaluates the loop as one. All three parts are
    // attempted even if one fails; a count of 0 or less plays the body not at all.
    const int first = recordCommand(head);
    const int body = recordCommand(commandText);
    const int last = recordCommand("}");
    return (first | body | last) ? 1 : 0;
}

int SessionRecorder::recordLoop(long count, int argc, const char* const* argv) {
    if (state != RECORDING || argc <= 0 || !argv)
        return 1;
    char* merged = Tcl_Merge(argc, argv);
    const int result = recordLoop(merged, count);
    Tcl_Free(merged);
    return result;
}

double SessionRecorder::getTime() { return sessionClock.elapsed(); }

// ---------------------------------------------------------------------------
// The state machine

int SessionRecorder::record(const char* name) {
    switch (state) {
    case IDLE:
        // A file left open by a script that set the state to 0 is closed
        // first; without a new name the recording starts again into the
        // stored one.
        if (name) {
            setFile(name);
        } else if (file) {
            // Copied because stop() ends in close(), which resets the stored name.
            const std::optional<std::string> stored = fileName;
            stop();
            fileName = stored;
        }
        if (!openForRecording()) {
            // The state is still idle and no file is open, so this stop changes nothing and the
            // name stays stored for another try.
            stop();
            return 1;
        }
        setState(RECORDING);
        // Evaluated after the state has changed, so that commands this script records are
        // accepted.
        evalScript("beginRecord");
        return 0;
    case RECORDING:
        return 0;
    case RECORDING | PAUSED: {
        // The order matters: recordTimestamp() writes only in the plain recording state, and the
        // stamp is made before the session clock starts again, so it carries the time at which the
        // pause began. A pause of 2.5 seconds at 12.5 gives `#:12.5 [SESSION PAUSED:2.500000]`.
        setState(RECORDING);
        const double pauseLength = pauseClock.stop();
        recordTimestamp(format("SESSION PAUSED:%4.6f", pauseLength).c_str());
        sessionClock.start();
        return 0;
    }
    default:
        // Asking to record during a playback, running or paused, ends the playback and records
        // nothing; a further call then finds the recorder idle.
        stop();
        return 1;
    }
}

int SessionRecorder::pause() {
    if (state != RECORDING)
        return 1;
    sessionClock.stop();
    // Restarted, not started, so that each pause is measured from zero.
    pauseClock.restart();
    setState(RECORDING | PAUSED);
    return 0;
}

int SessionRecorder::stop() {
    switch (state) {
    case IDLE:
        // An idle state with an open file comes from a script that wrote 0 to the variable; the
        // file is closed below without the end script or a closing stamp.
        if (!file)
            return 1;
        break;
    case RECORDING:
        // Runs while the state is still recording, so commands recorded by the script land before
        // the closing stamp.
        evalScript("endRecord");
        recordTimestamp("SESSION ENDED");
        break;
    case RECORDING | PAUSED:
        // No closing stamp follows here, because a paused recording accepts no lines.
        evalScript("endRecord");
        break;
    default:
        break;
    }
    close();
    return 0;
}

int SessionRecorder::play(const char* name) {
    // The name counts only when idle. With a playback paused it is ignored and the current session
    // goes on.
    if (state == IDLE && name && openPlaybackFile(name) != 0)
        return 1;
    return startPlayback(nullptr);
}

int SessionRecorder::startPlayback(PlaybackTool* tool) {
    switch (state) {
    case PLAYING:
        // A played command that asks for a playback arrives here, and must not start a second loop
        // on the same file.
        return 0;
    case PLAYING | PAUSED:
        // No loop is started here: the one that was paused is still waiting further up the call
        // stack, and changing the variable wakes its vwait.
        setState(PLAYING);
        sessionClock.start();
        return 0;
    case RECORDING:
    case RECORDING | PAUSED:
        stop();
        break;
    default:
        break;
    }
    setState(PLAYING);
    PlaybackTool* ownTool = nullptr;
    if (!tool) {
        // Only a tool made here is deleted once the loop is over; one passed in is left to the
        // caller.
        ownTool = new PlaybackTool(this);
        InputMediator::getInternal()->push(ownTool, -1);
        ownTool->activate();
    }
    sessionClock.start();
    const int result = runPlayback();
    delete ownTool;
    return result;
}

int SessionRecorder::runPlayback() {
    evalScript("beginPlayback");
    std::string failure;
    std::string pending;  // a command whose lines are still being gathered
    long lineNumber = 0;
    // A copy, because a played command or stop() can clear the stored name while the messages
    // below still need it.
    const std::string name = fileName ? *fileName : std::string();
    // Any script evaluated in the loop may stop the session, close the file or begin a recording.
    // `writing` turning true means that `file` is now a recording's output and must not be read.
    while (file && !writing && !std::ferror(file) && (state & PLAYING)) {
        if (state & PAUSED) {
            // Tcl's event loop runs until a script writes recordingState.
            Tcl_Interp* tcl = interpreter();
            if (!tcl || Tcl_EvalEx(tcl, "vwait recordingState", -1, TCL_EVAL_GLOBAL) != TCL_OK) {
                failure = "Playback of \"" + name + "\" ended: it was paused and " +
                          (tcl ? Tcl_GetStringResult(tcl) : "no interpreter can resume it");
                break;
            }
            // Back to the loop's condition, which sorts out what was written: 0 ends the playback,
            // 2 reads on and 6 waits again.
            continue;
        }
        std::string line;
        int c = 0;
        bool tooLong = false;
        while ((c = std::getc(file)) != EOF && c != '\n') {
            // Checked before the character is added, so a line of exactly 1023 characters plays
            // and a 1024th character ends the playback.
            if (line.size() == MAX_LINE) {
                tooLong = true;
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        // The end counts only when nothing is left over. A last line without a newline is still
        // played, and an unfinished command is still evaluated so that its error is reported.
        if (c == EOF && line.empty() && pending.empty())
            break;
        ++lineNumber;
        if (tooLong) {
            failure = "Playback of \"" + name + "\" ended: line " + std::to_string(lineNumber) +
                      " is longer than " + std::to_string(MAX_LINE) + " characters";
            break;
        }
        const bool atEnd = c == EOF;
        // A time stamp or bookmark never belongs to a command: an unfinished
        // one is evaluated as it stands (and fails) rather than swallowing
        // the session.
        if (!pending.empty() && line.compare(0, 2, "#:") == 0) {
            evalScript(pending);
            pending.clear();
        }
        // Inside an unfinished command a line beginning with "#" is part of that command, for
        // instance a comment in a loop's body; outside one it is not evaluated.
        if (!pending.empty() || line.empty() || line[0] != '#') {
            // One command, possibly written over several lines.
            pending += line;
            if (!atEnd && !Tcl_CommandComplete(pending.c_str())) {
                if (pending.size() > MAX_COMMAND) {
                    failure = "Playback of \"" + name + "\" ended: the command that begins before line " +
                              std::to_string(lineNumber) + " never ends";
                    break;
                }
                // Puts back the newline that the reading loop dropped, since it separates commands
                // inside a body.
                pending += '\n';
                continue;
            }
            evalScript(pending);
            pending.clear();
            // Skips pace(): commands follow each other without a wait, so everything between two
            // "#" lines plays as one step.
            continue;
        }
        if (line.compare(0, 2, "#:") == 0) {
            double seconds = 0.0;
            // sscanf also accepts "inf" and "nan", which are dropped here. It stops after the
            // number, so `#:12.5 !{1.2} [x]` passes on 12.5 only.
            if (std::sscanf(line.c_str() + 2, "%lf", &seconds) == 1 && std::isfinite(seconds))
                evalScript(format("updatePlaybackTime %.17g", seconds));
        }
        // After the time has been passed on, so that the GUI can already show it during the wait.
        pace();
    }
    // A recording that a played command started is left running.
    if (!writing)
        stop();
    // Evaluated after the stop, so the script finds the state idle unless a recording has taken
    // over.
    evalScript("endPlayback");
    Tcl_Interp* tcl = interpreter();
    if (failure.empty())
        return 0;
    LogScope scope(&theLog(), "SessionRecorder::startPlayback");
    theLog() << failure << complete;
    if (tcl) {
        // Clears what the direct vwait evaluation may have left, so that the result is the failure
        // alone.
        Tcl_ResetResult(tcl);
        appendResult(tcl, failure);
    }
    return 1;
}

int SessionRecorder::command(int operation, const char* name) {
    switch (operation) {
    case 0: return stop();
    case 1: return record(name);
    case 2: return play(name);
    case 4: return pause();
    default: return 1;
    }
}

// ---------------------------------------------------------------------------
// Window sub-commands

namespace {

int usage(Tcl_Interp* interp, const char* widget, const char* form) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "wrong # args: should be \"", widget, " ", form, "\"", nullptr);
    return TCL_ERROR;
}

}  // namespace

// recordCommand text | recordTimestamp ?label? | recordBookmark name ?level?
// | recorder file name | recorder record|play ?file? | recorder
// pause|stop|time: the recorder operation's answer as the Tcl code; the
// result is empty except for messages and the session time.
int SessionRecorder::windowSubcommand(Tcl_Interp* tcl, int argc, const char* const* argv) {
    if (!tcl || argc < 2)
        return TCL_ERROR;
    // Messages below are appended, so the result must start empty.
    Tcl_ResetResult(tcl);
    const char* widget = argv[0];
    const char* word = argv[1];
    int code = TCL_OK;
    if (std::strcmp(word, "recordCommand") == 0) {
        if (argc != 3)
            code = usage(tcl, widget, "recordCommand text");
        else
            code = recordCommand(argv[2]);
    } else if (std::strcmp(word, "recordTimestamp") == 0) {
        if (argc > 3)
            code = usage(tcl, widget, "recordTimestamp ?label?");
        else
            code = recordTimestamp(argc == 3 ? argv[2] : nullptr);
    } else if (std::strcmp(word, "recordBookmark") == 0) {
        if (argc < 3 || argc > 4) {
            code = usage(tcl, widget, "recordBookmark name ?level?");
        } else {
            // strtol takes the leading digits: "2x" is level 2, and text without a number is level
            // 0.
            const int level = argc == 4 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 0;
            // Caught here to give a message; recordBookmark() would refuse a negative level
            // without one.
            if (level < 0) {
                Tcl_AppendResult(tcl, "bad bookmark level \"", argv[3], "\": must be 0 or more", nullptr);
                code = TCL_ERROR;
            } else {
                code = recordBookmark(argv[2], level);
            }
        }
    } else if (std::strcmp(word, "recorder") == 0) {
        const char* operation = argc > 2 ? argv[2] : nullptr;
        const char* name = argc > 3 ? argv[3] : nullptr;
        if (!operation) {
            code = TCL_ERROR;
        } else if (std::strcmp(operation, "file") == 0) {
            if (!name)
                code = usage(tcl, widget, "recorder file name");
            else
                setFile(name);
        } else if (std::strcmp(operation, "record") == 0) {
            code = record(name);
        } else if (std::strcmp(operation, "play") == 0) {
            code = play(name);
            // play() returns only when the playback has ended, so the event normally follows the
            // whole session; it comes at once when play() merely resumed a paused one or found one
            // running.
            if (code == 0)
                InputMediator::getInternal()->trigger(BREAK_EVENT);
        } else if (std::strcmp(operation, "pause") == 0) {
            code = pause();
        } else if (std::strcmp(operation, "stop") == 0) {
            code = stop();
        } else if (std::strcmp(operation, "time") == 0) {
            Tcl_SetObjResult(tcl, Tcl_NewStringObj(format("%f", getTime()).c_str(), -1));
        }
    } else {
        Tcl_AppendResult(tcl, "unknown recorder sub-command \"", word, "\"", nullptr);
        code = TCL_ERROR;
    }
    return code == 0 ? TCL_OK : TCL_ERROR;
}

// Words are matched by prefix, so a new sub-command whose name begins with "record", "idle",
// "plot" or "get" is left out of recordings as well. The recorder's own sub-commands must be,
// since they write their lines themselves. For "mouse", argv[5] is the button, after the widget,
// the word, x, y and the modifier state.
void SessionRecorder::recordWindowCommand(int argc, const char* const* argv) {
    if (state != RECORDING || argc < 2 || !argv[1])
        return;
    const char* word = argv[1];
    for (const char* prefix : {"record", "idle", "plot", "get"})
        if (std::strncmp(word, prefix, std::strlen(prefix)) == 0)
            return;
    if (std::strcmp(word, "posable") == 0)
        return;
    // Button 2 zooms the view: the view's pose changes are recorded instead.
    if (std::strcmp(word, "mouse") == 0 && argc > 5 && argv[5][0] == '2')
        return;
    recordCommandArgv(argc, argv);
}
