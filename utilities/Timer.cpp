#include "utilities/Timer.h"

#include <cmath>
#include <ctime>

namespace {

Timer::Mark wallClock()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    Timer::Mark mark;
    mark.seconds = ts.tv_sec;
    mark.millis = static_cast<std::int32_t>(ts.tv_nsec / 1000000);
    return mark;
}

Timer::Clock currentClock = wallClock;

}  // namespace

void Timer::setClock(Clock clock)
{
    currentClock = clock ? clock : wallClock;
}

Timer::Mark Timer::now()
{
    return currentClock();
}

void Timer::restart()
{
    startMark = lapMark = now();
    state = 1;
}

void Timer::start()
{
    if (state == 0) {
        restart();
    } else if (state == 2) {
        state = 1;
        double pause = lap(true);
        // Move the start mark forward by the pause; the milliseconds are
        // carried into the seconds so repeated resumes cannot overflow them.
        // The pause is a whole number of milliseconds; rounding (not
        // truncating) its fraction keeps binary round-off from losing one.
        std::int64_t whole = static_cast<std::int64_t>(pause);
        std::int64_t millis = startMark.millis +
            std::llround((pause - static_cast<double>(whole)) * 1000.0);
        std::int64_t carry = millis >= 0 ? millis / 1000 : -((999 - millis) / 1000);
        startMark.seconds += whole + carry;
        startMark.millis = static_cast<std::int32_t>(millis - carry * 1000);
    }
}

double Timer::stop()
{
    // A timer that never started has no marks to stop at.
    if (state == 0)
        return -1.0;
    double result = elapsed();
    state = 2;
    return result;
}

double Timer::elapsed()
{
    if (state == 0)
        return -1.0;
    if (state == 1)
        lapMark = now();
    return static_cast<double>(lapMark.seconds - startMark.seconds) +
           (lapMark.millis - startMark.millis) / 1000.0;
}

double Timer::lap(bool newLap)
{
    if (state == 0)
        return -1.0;
    if (state == 2)
        return elapsed();
    Mark current = now();
    double result = static_cast<double>(current.seconds - lapMark.seconds) +
                    (current.millis - lapMark.millis) / 1000.0;
    if (newLap)
        lapMark = current;
    return result;
}
