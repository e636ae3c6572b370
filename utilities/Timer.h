// Wall-clock stopwatch with pause and laps, in seconds. States: never
// started, running, stopped; a stopped timer resumes where it stopped.
#pragma once

#include <cstdint>

class Timer {
public:
    // A wall-clock reading: whole seconds since 1970 and milliseconds.
    struct Mark {
        std::int64_t seconds = 0;
        std::int32_t millis = 0;
    };
    // Where readings come from; the default reads the real-time clock.
    using Clock = Mark (*)();

    Timer() = default;

    // Starts from zero and runs.
    void restart();
    // Starts a new timer, resumes a stopped one (the pause does not count),
    // leaves a running one alone.
    void start();
    // The elapsed time, then stops (-1 and no change before the first start).
    double stop();
    // Time between start and the last lap mark (now, while running); -1
    // before the first start.
    double elapsed();
    // While running: time since the last lap mark, which newLap moves to
    // now; stopped: elapsed(); -1 before the first start.
    double lap(bool newLap);

    // Replaces the clock of every timer (null restores the wall clock).
    static void setClock(Clock clock);

private:
    static Mark now();

    Mark startMark;
    Mark lapMark;
    int state = 0;  // 0 never started, 1 running, 2 stopped
};
