// The time bar: the one window that holds the scene time. The current time
// is always clock x rate + offset, kept as the time at an anchoring clock
// reading plus the clock's advance since then times the rate (so a time set
// reads back exactly at any rate), bounded by the scene's time range (with
// repeat and a loop section) and, in real-time mode, clocked by a real-time
// source. The Tcl command `tqtime` drives it; the linked globals `TQtime`
// (fraction of the range), `TQtimestr` (the time as text) and
// `currentTQtime` (seconds) show it. The scene's idle pass advances it once
// per frame; everything else reads the class-wide current time.
#pragma once

#include "engine/view/ToglWindow.h"
#include "utilities/CalendarTime.h"
#include "utilities/Mortal.h"

#include <cstddef>
#include <vector>

class BBox;
struct Event;
class RTSource;
struct Tcl_Command_;

class TimeControl : public ToglWindow {
public:
    // Reads the clock in seconds since 1970.
    using ClockFunction = double (*)();

    // Builds the bar in the interpreter (the program's main one when null):
    // the widget .timecontrol packed at the bottom (when the interpreter
    // has Togl), its bindings, the linked globals (first bar only), the
    // `tqtime` command and its place on the window mediator.
    explicit TimeControl(Tcl_Interp* interp = nullptr);
    // Deletes `tqtime` while it still names this bar and clears the
    // program-wide pointer when it names this bar.
    ~TimeControl() override;
    TimeControl(const TimeControl&) = delete;
    TimeControl& operator=(const TimeControl&) = delete;

    const char* className() const override { return "TimeControl"; }

    // Draws the bar: the zoomed time line under its centre marker in the
    // upper half; the buttons, the slider over the whole range with the
    // notes and the thumb, and the time as text in the lower half.
    void Display() override;
    // The window base's size handling, then a projection in pixels.
    void Reshape(int x, int y, int width, int height) override;
    // Idle events glide, shuttle, page and redraw; the wheel sets the rate;
    // the left button works the buttons, the slider and the time line, the
    // middle one glides and shuttles. The rest goes to the window base.
    int HandleInput(int type, Event* event) override;

    // Reads the clock and recomputes the current time; with advance set it
    // also measures the time since the previous advancing update.
    void updateTime(bool advance);

    // The time seen by the whole program, in seconds.
    static double getTime() { return currentTime; }
    double getRate() const { return scale; }
    // The time at clock 0 by the present rate (what a master sends).
    double getOffset() const;
    double getClock() const { return clock; }
    double getFrameDelta() const { return frameDelta; }
    double getPreviousTime() const { return previousTime; }

    // Jumps to t, or with fraction set to that fraction of the time range
    // (without a range only the update runs). The time goes on from there,
    // also while it is held.
    void setTime(double t, bool fraction);
    // Stores the rate (magnitude at least 1e-6), then jumps to t.
    void setTimeAndScale(double t, double newScale);
    // Stores both as given (a synchronisation master's values) and jumps
    // to the time they make at the present clock: a held bar holds that
    // time and stays held.
    void setOffsetAndScale(double newOffset, double newScale);
    // Rate times factor (magnitude at least 1e-6), continuing from now.
    void multiplyScale(double factor);
    // Negates the rate, continuing from now.
    void reverse();
    // Leaves real-time mode at rate 1 from now; a stopped bar stays held.
    void play();
    void stop() { stopped = 1; }
    bool isStopped() const { return stopped != 0; }
    // The time does not follow the clock: paused, stepped by a recording,
    // or held by a drag.
    bool isHeld() const { return stopped || recordingMode > 0 || isDragging(); }
    // The time is the wall clock x rate + offset: not held, not clocked by
    // a real-time source and not kept at an end of the range by one.
    bool runsWithWallClock() const;
    // Each window's movie, from its start to its stop, and each screen shot
    // holds the time while it records (on: one more hold, off: one given
    // back); the time runs again once the last is given back.
    void holdForRecording(bool on) {
        recordingMode = on ? recordingMode + 1 : (recordingMode > 0 ? recordingMode - 1 : 0);
    }
    bool getRecordingMode() const { return recordingMode > 0; }

    // Real-time mode: rate 1 and offset 0, clocked by the real-time source
    // when there is one.
    void setRealTime();
    bool isRealTime() const { return realTime && scale == 1.0 && getOffset() == 0.0; }

    void setRepeat(bool on) { repeat = on ? 1 : 0; }
    bool getRepeat() const { return repeat != 0; }
    void startLoop() { loopBegin = currentTime; }
    void endLoop() { loopEnd = currentTime; }
    // Looping starts only when the section has length.
    void loop();
    void dontLoop() { loopOn = 0; }
    bool isLooping() const { return loopOn != 0; }
    double getLoopBegin() const { return loopBegin; }
    double getLoopEnd() const { return loopEnd; }

    // Hours added to the time when it is shown; the text follows at once.
    void setTimeZone(float hours);
    float getTimeZone() const { return timeZone; }

    // The box whose start and end times bound the bar (not owned).
    void setTimeRange(BBox* box) { timeRange = box; }
    BBox* getTimeRange() const { return timeRange; }

    // The source is watched: once it dies the bar has none. A source that
    // cannot be watched (no Mortal part) is refused and leaves none.
    void setRTSource(RTSource* source);
    RTSource* getRTSource() const;

    // A live feed stamps what it receives with the scene time (an AIS
    // receiver heard without a GPS): while one lives and no real-time
    // source clocks the bar, the end of the range is open: a time moving
    // forward runs on past it instead of wrapping, so that each report
    // widens the range and the scene shows the latest. A time the user
    // moves back replays the range up to there. Feeds are watched; a dead
    // one counts no more.
    void addLiveFeed(Mortal* feed);
    bool hasLiveFeed();

    // The current time as shown (the `TQtimestr` text).
    static const char* getTimeText();

    // Writes ctime's text for the whole seconds, without its newline, into
    // the buffer; answers the length of ctime's text (newline included), 0
    // (with an empty text) when the seconds have no calendar date.
    static int formatTime(char* buffer, std::size_t size, double seconds);

    // The clock that updates read; null restores the wall clock
    // (millisecond resolution).
    static void setClockFunction(ClockFunction function);
    static double wallClock();

    // The slider's layout of the last drawing, in pixels from the left.
    int getSliderLeft() const { return sliderLeft; }
    int getSliderRight() const { return sliderRight; }
    int getSliderWidth() const { return sliderWidth; }
    int getThumbLeft() const { return thumbLeft; }
    int getThumbRight() const { return thumbRight; }
    // Seconds of scene time per pixel of the upper half.
    double getSecondsPerPixel() const { return secondsPerPixel; }
    // Whether a drag of the time line or of the thumb holds the time.
    bool isDragging() const { return dragX != -1 || thumbDragX != -1; }
    bool isGliding() const { return glideTarget != 0.0; }
    double getShuttleDirection() const { return shuttleDirection; }

    // One button image (24 by 16 pixels, rows of 3 bytes from the bottom,
    // first pixel in the high bit): pause, reverse, forward, normal speed,
    // real time; filled or outlined.
    enum ButtonImage { PauseImage, ReverseImage, ForwardImage, NormalImage, RealTimeImage };
    const unsigned char* buttonImage(ButtonImage which, bool filled) const {
        return buttonImages[which * 2 + (filled ? 0 : 1)];
    }

    // `tqtime <sub-command> ...`: the bar's Tcl command; client data is
    // the bar.
    static int tqtimeCommand(void* clientData, Tcl_Interp* interp, int objc,
                             struct Tcl_Obj* const objv[]);

private:
    // What the rate and time were before a command or a pointer event, to
    // go back to when numbers would leave the range of doubles.
    struct TimeState {
        double scale, anchorTime, anchorClock, time;
        int stopped;
    };
    TimeState saveTimeState();
    // Restores the saved state when the time, rate or offset is no longer
    // finite (now or at the next update); false then.
    bool keepFinite(const TimeState& saved);

    // From now on the time runs from `time` at the present clock.
    void anchorAt(double time);
    double timeAt(double clockReading) const {
        return anchorTime + (clockReading - anchorClock) * scale;
    }

    void drawTicks(double yBottom, double yTop, double xLeft, double xRight);
    void drawTickSeries(double unit, double firstX, long long firstValue, int modulo,
                        const char* format, int labelEvery, double yBottom, double yTop,
                        double xLeft, double xRight);
    // The colours of the half drawn next: green ticks on the background.
    void setHalfColours(const float background[3], const float label[3]);
    void drawButtons();
    void drawSlider(double leftTime, int mid, double start, double end);
    // A button-1 press in the lower half: the buttons, then the thumb or
    // the slider beside it.
    void pressLowerHalf(int x);
    static void buildButtonImages(unsigned char images[10][48]);

    // The clock an update uses: the source's time in real-time mode with a
    // source, else the wall reading.
    double sourceClock(double wall) const;
    // The calendar text, pushed (and the bar redrawn) when it changed.
    void showTime();
    void createWidget(Tcl_Interp* interp);
    static void linkVariables(Tcl_Interp* interp);
    static void commandDeleted(void* clientData);
    static void interpDeleted(void* clientData, Tcl_Interp* interp);

    double clock = 0.0;
    double previousClock = 0.0;
    double frameDelta = 0.0;
    double previousTime = 0.0;
    double scale = 1.0;
    // The time was anchorTime when the clock read anchorClock.
    double anchorTime = 0.0;
    double anchorClock = 0.0;
    BBox* timeRange = nullptr;
    RTSource* rtSource = nullptr;
    Watch<Mortal> rtSourceLife;
    std::vector<Watch<Mortal>> liveFeeds;
    int realTime = 0;
    double loopBegin = 0.0;
    double loopEnd = 0.0;
    int loopOn = 0;
    int repeat = 1;
    int stopped = 0;
    // Set when an update had to hold the time because the rate ran it out
    // of the range of numbers.
    bool heldOutOfRange = false;
    // The holds of the windows recording and the shots being taken.
    int recordingMode = 0;
    float timeZone = 0.0f;
    CalendarTime nowCalendar;
    CalendarTime edgeCalendar;

    // Pointer control.
    double glideTarget = 0.0;
    double glideStartTime = 0.0;
    double glideStartClock = 0.0;
    int shuttleY = 0;
    double shuttleDirection = 0.0;
    double shuttleLastClock = 0.0;
    int dragX = -1;
    int pressY = 0;
    int thumbDragX = -1;
    double dragStartTime = 0.0;
    double savedScale = 1.0;
    double secondsPerPixel = 0.02;
    // No slider until the bar has drawn one.
    int thumbLeft = 0, thumbRight = -1, thumbCentre = 0;
    int sliderLeft = 0, sliderRight = 0, sliderWidth = 0;
    double pageBackHold = 0.0;
    double pageForwardHold = 0.0;
    float backgroundColour[3] = {0.1f, 0.1f, 0.2f};
    float tickColour[3] = {0.0f, 0.9f, 0.0f};
    float labelColour[3] = {1.0f, 1.0f, 1.0f};
    unsigned char buttonImages[10][48] = {};

    Tcl_Interp* commandInterp = nullptr;
    Tcl_Command_* command = nullptr;

    static double currentTime;
    static double timeFraction;
    static char* timeText;
    static char previousText[126];
    static Tcl_Interp* linkedInterp;
    static ClockFunction clockFunction;
};

// The one time bar, made by the scene's Tcl set-up; null before that.
extern TimeControl* timeControl;
