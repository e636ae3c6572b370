#include "engine/view/TimeControl.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/base/RTSource.h"
#include "engine/events/Event.h"
#include "engine/view/Notes.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/VideoRecorder.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowMediator.h"
#include "utilities/BBox.h"

#include <tcl.h>

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>
#include <togl.h>

TimeControl* timeControl = nullptr;

double TimeControl::currentTime = 0.0;
double TimeControl::timeFraction = 0.0;
char* TimeControl::timeText = nullptr;
char TimeControl::previousText[126] = "";
Tcl_Interp* TimeControl::linkedInterp = nullptr;
TimeControl::ClockFunction TimeControl::clockFunction = &TimeControl::wallClock;

namespace {

constexpr std::size_t TEXT_SIZE = 126;
constexpr double SMALLEST_RATE = 1e-6;

// A rate keeps its sign but never drops below 1e-6 in magnitude; zero
// counts as negative.
double boundedRate(double rate) {
    if (std::fabs(rate) < SMALLEST_RATE)
        return rate > 0.0 ? SMALLEST_RATE : -SMALLEST_RATE;
    return rate;
}

}  // namespace

TimeControl::TimeControl(Tcl_Interp* interp)
    : ToglWindow("timecontrol"),
      nowCalendar(std::numeric_limits<double>::quiet_NaN()),
      edgeCalendar(std::numeric_limits<double>::quiet_NaN()) {
    currentTime = 0.0;
    if (!timeText) {
        timeText = static_cast<char*>(ckalloc(TEXT_SIZE));
        timeText[0] = '\0';
        previousText[0] = '\0';
    }
    if (!interp)
        interp = getMainInterp();
    if (interp) {
        createWidget(interp);
        if (!linkedInterp)
            linkVariables(interp);
        commandInterp = interp;
        command = Tcl_CreateObjCommand(interp, "tqtime", &TimeControl::tqtimeCommand, this,
                                       &TimeControl::commandDeleted);
    }
    if (WindowMediator* windows = WindowMediator::instance())
        windows->addWindow(this, -1);
    buildButtonImages(buttonImages);
    nowCalendar.setEpochSeconds(0.0, timeZone);
}

TimeControl::~TimeControl() {
    declareDead();
    if (command && commandInterp) {
        Tcl_Command token = command;
        command = nullptr;
        Tcl_DeleteCommandFromToken(commandInterp, token);
    }
    if (timeControl == this)
        timeControl = nullptr;
}

void TimeControl::createWidget(Tcl_Interp* interp) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, "togl", &info)) {
        // A script-only interpreter: the time model and `tqtime` alone.
        withdrawPending(this);
        return;
    }
    // Togl ends the process when asked for a stereo visual that the display
    // lacks, so stereo is asked for only where GLX offers one.
    const char* stereo = "none";
    const char* wanted = Tcl_GetVar(interp, "useStereo", TCL_GLOBAL_ONLY);
    int useStereo = 0;
    if (wanted && Tcl_GetBoolean(nullptr, wanted, &useStereo) == TCL_OK && useStereo &&
        Tcl_EvalEx(interp, "stereoVisualAvailable", -1, TCL_EVAL_GLOBAL) == TCL_OK) {
        int available = 0;
        if (Tcl_GetBooleanFromObj(nullptr, Tcl_GetObjResult(interp), &available) == TCL_OK &&
            available)
            stereo = "native";
    }
    Tcl_ResetResult(interp);
    const std::string create = std::string("togl .timecontrol -depth true -stereo ") + stereo +
                               " -double true -sharecontext main -height 40 -ident timecontrol;"
                               " pack .timecontrol -side bottom -fill x";
    if (Tcl_EvalEx(interp, create.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        std::fprintf(stderr, "Tethyra: the time bar has no widget: %s\n",
                     Tcl_GetStringResult(interp));
        Tcl_ResetResult(interp);
        withdrawPending(this);
        return;
    }
    // The wheel arrives as buttons 4 (up) and 5 (down).
    static const char* const bindings[] = {
        "bind .timecontrol <MouseWheel> \"focus .timecontrol; if {%D > 0} {.timecontrol mouse %x "
        "%y %s 4 0} else {.timecontrol mouse %x %y %s 5 0}\"",
        "bind .timecontrol <ButtonPress> \"focus .timecontrol; .timecontrol mouse %x %y %s %b 0\"",
        "bind .timecontrol <ButtonRelease> \"focus .timecontrol; .timecontrol mouse %x %y %s %b "
        "1\"",
        "bind .timecontrol <Motion>        \".timecontrol motion %x %y %s 0\"",
    };
    for (const char* binding : bindings)
        Tcl_EvalEx(interp, binding, -1, TCL_EVAL_GLOBAL);
    Tcl_ResetResult(interp);
}

void TimeControl::linkVariables(Tcl_Interp* interp) {
    struct Link {
        const char* name;
        void* address;
        int type;
    };
    const Link links[] = {
        {"TQtimestr", &timeText, TCL_LINK_STRING | TCL_LINK_READ_ONLY},
        {"TQtime", &timeFraction, TCL_LINK_DOUBLE},
        {"currentTQtime", &currentTime, TCL_LINK_DOUBLE | TCL_LINK_READ_ONLY},
    };
    for (const Link& link : links) {
        if (Tcl_LinkVar(interp, link.name, static_cast<char*>(link.address), link.type) != TCL_OK) {
            std::fprintf(stderr, "Tethyra: cannot link %s: %s\n", link.name,
                         Tcl_GetStringResult(interp));
            Tcl_ResetResult(interp);
            continue;
        }
        ToglWindow::addGlobalVariable(interp, link.name);
    }
    Tcl_ResetResult(interp);
    linkedInterp = interp;
    // A later bar in a later interpreter links them again.
    Tcl_CallWhenDeleted(interp, &TimeControl::interpDeleted, nullptr);
}

void TimeControl::interpDeleted(void*, Tcl_Interp* interp) {
    if (linkedInterp == interp)
        linkedInterp = nullptr;
}

void TimeControl::commandDeleted(void* clientData) {
    auto* bar = static_cast<TimeControl*>(clientData);
    bar->command = nullptr;
    bar->commandInterp = nullptr;
}

// ---------------------------------------------------------------------------
// The time model

double TimeControl::wallClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec / 1000000) / 1000.0;
}

void TimeControl::setClockFunction(ClockFunction function) {
    clockFunction = function ? function : &TimeControl::wallClock;
}

double TimeControl::sourceClock(double wall) const {
    if (RTSource* source = getRTSource())
        if (isRealTime())
            return source->getTime();
    return wall;
}

void TimeControl::updateTime(bool advance) {
    const double wall = clockFunction();
    if (advance) {
        frameDelta = wall - previousClock;
        previousClock = wall;
    }
    clock = sourceClock(wall);
    previousTime = currentTime;
    if (isHeld())
        anchorAt(previousTime);
    currentTime = timeAt(clock);
    if (!std::isfinite(currentTime) || !std::isfinite(getOffset())) {
        // An extreme rate has run the time out of the range of numbers as
        // the clock moved on: hold the last time rather than lose it.
        scale = 1.0;
        stopped = 1;
        currentTime = previousTime;
        anchorAt(previousTime);
        heldOutOfRange = true;
    }

    if (timeRange) {
        const double start = timeRange->start;
        const double end = timeRange->end;
        const double now = currentTime;
        bool moved = false;
        // A live source runs ahead of the range its own data extend (its
        // clock moves before its fix is recorded, and it may pause): the
        // time is held at the range's end, or start, without wrapping, so
        // that real time, and the source's clock, go on once the range
        // catches up.
        const bool live = isRealTime() && getRTSource() && end != start;
        if (live) {
            if (now > end)
                currentTime = end;
            if (now < start)
                currentTime = start;
        }
        // A live feed without a clock of its own stamps each report with
        // the scene time, so the range ends a frame behind the time: the
        // time runs on past that end (or holds there, paused), and the next
        // report moves the end up to it. Wrapping would replay a range that
        // never grows by more than a frame.
        const bool openEnd = now > end && end != start && scale > 0.0 && !getRTSource() &&
                             hasLiveFeed();
        // Equal ends (no timed object yet) bound nothing: the time runs on
        // from where it was set.
        if (end != start) {
            if (now > end && !live && !openEnd) {
                anchorAt(repeat ? start : end);
                if (!repeat)
                    stopped = 1;
                moved = true;
            }
            if (now < start && !live) {
                anchorAt(repeat ? end : start);
                if (!repeat)
                    stopped = 1;
                moved = true;
            }
            if (loopOn) {
                if (now > loopEnd) {
                    anchorAt(loopBegin);
                    moved = true;
                }
                if (now < loopBegin) {
                    anchorAt(loopEnd);
                    moved = true;
                }
            }
        }
        if (moved)
            currentTime = timeAt(clock);
        timeFraction = end > start ? std::min(1.0, (currentTime - start) / (end - start)) : 1.0;
        if (linkedInterp)
            Tcl_UpdateLinkedVar(linkedInterp, "TQtime");
    }
    showTime();
    if (linkedInterp)
        Tcl_UpdateLinkedVar(linkedInterp, "currentTQtime");
}

void TimeControl::showTime() {
    nowCalendar.setEpochSeconds(currentTime, timeZone);
    nowCalendar.format(timeText, TEXT_SIZE, timeZone, scale);
    if (std::strcmp(timeText, previousText) == 0)
        return;
    std::memcpy(previousText, timeText, TEXT_SIZE);
    if (linkedInterp)
        Tcl_UpdateLinkedVar(linkedInterp, "TQtimestr");
    // A window capturing a frame for its recorder draws the bar itself.
    if (togl && !VideoRecorder::anyCapturing())
        Togl_PostRedisplay(togl);
}

TimeControl::TimeState TimeControl::saveTimeState() {
    heldOutOfRange = false;
    return TimeState{scale, anchorTime, anchorClock, currentTime, stopped};
}

bool TimeControl::keepFinite(const TimeState& saved) {
    const double next = timeAt(sourceClock(clockFunction()));
    if (!heldOutOfRange && std::isfinite(scale) && std::isfinite(getOffset()) &&
        std::isfinite(currentTime) && std::isfinite(next))
        return true;
    heldOutOfRange = false;
    stopped = saved.stopped;
    scale = saved.scale;
    anchorTime = saved.anchorTime;
    anchorClock = saved.anchorClock;
    currentTime = saved.time;
    updateTime(false);
    return false;
}

void TimeControl::setTime(double t, bool fraction) {
    double target = t;
    if (fraction) {
        if (!timeRange) {
            updateTime(false);
            return;
        }
        target = timeRange->start + (timeRange->end - timeRange->start) * t;
    }
    // Anchored before the update, so that the update bounds the target
    // itself (not a time made of a new rate and the old anchor) and a
    // reading right after the jump answers the time jumped to, exactly.
    clock = sourceClock(clockFunction());
    anchorAt(target);
    currentTime = target;
    updateTime(false);
}

void TimeControl::setTimeAndScale(double t, double newScale) {
    scale = boundedRate(newScale);
    setTime(t, false);
}

void TimeControl::setOffsetAndScale(double newOffset, double newScale) {
    // The master's time is clock x rate + offset: an anchor at clock 0.
    anchorClock = 0.0;
    anchorTime = newOffset;
    scale = newScale;
    // The time it makes now is the time, so that a held bar holds that one
    // rather than its own (a time that is no number is left to the update,
    // which keeps the last one).
    clock = sourceClock(clockFunction());
    const double now = timeAt(clock);
    if (std::isfinite(now))
        currentTime = now;
}

double TimeControl::getOffset() const { return anchorTime - anchorClock * scale; }

bool TimeControl::runsWithWallClock() const {
    if (isHeld() || (getRTSource() && isRealTime()))
        return false;
    return currentTime == timeAt(clock);
}

void TimeControl::anchorAt(double time) {
    anchorTime = time;
    anchorClock = clock;
}

void TimeControl::multiplyScale(double factor) {
    scale = boundedRate(scale * factor);
    anchorAt(currentTime);
}

void TimeControl::reverse() {
    scale = -scale;
    anchorAt(currentTime);
}

void TimeControl::play() {
    realTime = 0;
    scale = 1.0;
    anchorAt(currentTime);
}

void TimeControl::setRealTime() {
    realTime = 1;
    scale = 1.0;
    anchorTime = 0.0;
    anchorClock = 0.0;
}

void TimeControl::loop() {
    if (loopBegin != loopEnd)
        loopOn = 1;
}

void TimeControl::setTimeZone(float hours) {
    timeZone = hours;
    // The calendar refills only for a new time: make it refill for the
    // new zone, also while the time is held.
    nowCalendar.epochSeconds = std::numeric_limits<double>::quiet_NaN();
    showTime();
}

void TimeControl::setRTSource(RTSource* source) {
    auto* mortal = dynamic_cast<Mortal*>(source);
    rtSource = mortal ? source : nullptr;
    rtSourceLife = Watch<Mortal>(mortal);
}

RTSource* TimeControl::getRTSource() const { return rtSourceLife.alive() ? rtSource : nullptr; }

void TimeControl::addLiveFeed(Mortal* feed) {
    if (!feed)
        return;
    hasLiveFeed();
    for (const Watch<Mortal>& known : liveFeeds)
        if (known.get() == feed)
            return;
    liveFeeds.emplace_back(feed);
}

bool TimeControl::hasLiveFeed() {
    liveFeeds.erase(std::remove_if(liveFeeds.begin(), liveFeeds.end(),
                                   [](const Watch<Mortal>& feed) { return !feed.alive(); }),
                    liveFeeds.end());
    return !liveFeeds.empty();
}

const char* TimeControl::getTimeText() { return timeText ? timeText : ""; }

int TimeControl::formatTime(char* buffer, std::size_t size, double seconds) {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    // time_t holds whole seconds far beyond any calendar year ctime prints.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 6.7e16)
        return 0;
    const time_t whole = static_cast<time_t>(seconds);
    char text[64];
    if (!ctime_r(&whole, text))
        return 0;
    const int length = static_cast<int>(std::strlen(text));
    int kept = length;
    if (kept > 0 && text[kept - 1] == '\n')
        --kept;
    if (static_cast<std::size_t>(kept) >= size)
        kept = static_cast<int>(size - 1);
    std::memcpy(buffer, text, static_cast<std::size_t>(kept));
    buffer[kept] = '\0';
    return length;
}

// ---------------------------------------------------------------------------
// tqtime

namespace {

const char* const chooseText =
    "not yet supported\n"
    "Choose from timescale, play, stop, rev, repeat, dontrepeat, rt, endloop,\n"
    "loop, dontloop, startloop, multscale, timezone, get, and set.\n";

void setPrinted(Tcl_Interp* interp, double value) {
    char text[TCL_DOUBLE_SPACE + 320];
    std::snprintf(text, sizeof text, "%f", value);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

// A number word of a sub-command: text that is no number, or a value that
// is not finite (it would spoil the time for good) or is larger than most,
// is refused with a message naming the sub-command and the word.
bool readNumber(Tcl_Interp* interp, const char* subCommand, const char* what, Tcl_Obj* word,
                double& value, double most = std::numeric_limits<double>::max()) {
    const bool number = Tcl_GetDoubleFromObj(nullptr, word, &value) == TCL_OK && std::isfinite(value);
    if (number && std::fabs(value) <= most)
        return true;
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "tqtime ", subCommand, ": ", what, " \"", Tcl_GetString(word),
                     number ? "\" is out of range" : "\" is not a finite number", nullptr);
    return false;
}

}  // namespace

// tqtime <sub-command> [arguments]: controls the time bar; answers the
// rate or the time for the sub-commands that report, else nothing.
int TimeControl::tqtimeCommand(void* clientData, Tcl_Interp* interp, int objc,
                               Tcl_Obj* const objv[]) {
    auto* bar = static_cast<TimeControl*>(clientData);
    Tcl_ResetResult(interp);
    if (objc < 2)
        return TCL_ERROR;
    const char* word = Tcl_GetString(objv[1]);

    // What a sub-command leaves if its numbers overflow the time model,
    // now or at the next update.
    const TimeState saved = bar->saveTimeState();
    auto keptFinite = [&]() {
        if (bar->keepFinite(saved))
            return TCL_OK;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(
                                     "tqtime: the time would leave the range of numbers", -1));
        return TCL_ERROR;
    };

    double value = 0.0;
    if (std::strcmp(word, "timescale") == 0) {
        if (objc == 2) {
            setPrinted(interp, bar->scale);
            return TCL_OK;
        }
        if (objc > 3) {
            Tcl_SetObjResult(interp,
                             Tcl_NewStringObj("Usage: tqtime timescale [newscale]", -1));
            return TCL_ERROR;
        }
        if (!readNumber(interp, word, "fraction", objv[2], value))
            return TCL_ERROR;
        bar->setTime(value, true);
        return keptFinite();
    }
    if (std::strcmp(word, "play") == 0) {
        bar->play();
    } else if (std::strcmp(word, "stop") == 0) {
        bar->stop();
    } else if (std::strcmp(word, "rev") == 0) {
        bar->reverse();
    } else if (std::strcmp(word, "repeat") == 0) {
        bar->setRepeat(true);
    } else if (std::strcmp(word, "dontrepeat") == 0) {
        bar->setRepeat(false);
    } else if (std::strcmp(word, "rt") == 0) {
        bar->setRealTime();
    } else if (std::strcmp(word, "endloop") == 0) {
        bar->endLoop();
    } else if (std::strcmp(word, "loop") == 0) {
        bar->loop();
    } else if (std::strcmp(word, "dontloop") == 0) {
        bar->dontLoop();
    } else if (std::strcmp(word, "startloop") == 0) {
        bar->startLoop();
    } else if (std::strcmp(word, "multscale") == 0) {
        if (objc != 3)
            return TCL_ERROR;
        if (!readNumber(interp, word, "factor", objv[2], value))
            return TCL_ERROR;
        bar->multiplyScale(value);
        return keptFinite();
    } else if (std::strcmp(word, "timezone") == 0) {
        if (objc != 3)
            return TCL_ERROR;
        // Hours are held as a float.
        if (!readNumber(interp, word, "hours", objv[2], value, std::numeric_limits<float>::max()))
            return TCL_ERROR;
        const float hours = static_cast<float>(value);
        bar->setTimeZone(hours);
    } else if (std::strcmp(word, "get") == 0) {
        setPrinted(interp, currentTime);
    } else if (std::strcmp(word, "set") == 0) {
        if (objc < 3)
            return TCL_ERROR;
        double newScale = bar->scale;
        if (!readNumber(interp, word, "time", objv[2], value) ||
            (objc == 4 && !readNumber(interp, word, "rate", objv[3], newScale)))
            return TCL_ERROR;
        bar->setTimeAndScale(value, newScale);
        return keptFinite();
    } else {
        Tcl_Obj* message = Tcl_NewObj();
        for (int i = 0; i < objc; ++i) {
            Tcl_AppendObjToObj(message, objv[i]);
            Tcl_AppendToObj(message, " ", 1);
        }
        Tcl_AppendToObj(message, "\n", 1);
        Tcl_AppendToObj(message, chooseText, -1);
        Tcl_SetObjResult(interp, message);
        return TCL_ERROR;
    }
    // Reversing, playing or looping recompute the offset from the rate, so
    // they too may leave the range of numbers after an extreme rate.
    if (std::strcmp(word, "get") == 0)
        return TCL_OK;
    return keptFinite();
}
