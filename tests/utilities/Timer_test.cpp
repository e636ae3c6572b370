/*
 * Checks a stopwatch that adds up its running periods and also reports laps. The fixture puts a
 * hand-driven clock under the timer, so the expected times are exact and no test has to wait; the
 * last test reads the real clock.
 */
#include "utilities/Timer.h"

#include <gtest/gtest.h>

namespace {

// Milliseconds since 1970 of the fake clock.
long long fakeMillis = 0;

Timer::Mark fakeClock()
{
    Timer::Mark mark;
    // Splits the count into whole seconds and a remainder: 2500 becomes 2 seconds and 500
    // milliseconds.
    mark.seconds = fakeMillis / 1000;
    mark.millis = static_cast<std::int32_t>(fakeMillis % 1000);
    return mark;
}

class TimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        fakeMillis = 1700000000000LL;
        Timer::setClock(fakeClock);
    }
    // Takes the fake clock out again, since the setting is shared by all timers and would outlive
    // the test.
    void TearDown() override { Timer::setClock(nullptr); }
    // Adding 0.5 rounds to the nearest millisecond; a product just below 1007 would otherwise be
    // cut to 1006.
    void advance(double seconds) { fakeMillis += static_cast<long long>(seconds * 1000 + 0.5); }
};

}  // namespace

TEST_F(TimerTest, NotStartedAnswersMinusOne)
{
    Timer timer;
    EXPECT_EQ(timer.elapsed(), -1.0);
    EXPECT_EQ(timer.lap(true), -1.0);
    EXPECT_EQ(timer.stop(), -1.0);
    EXPECT_EQ(timer.elapsed(), -1.0);  // stopping did not start it
}

TEST_F(TimerTest, PauseDoesNotCount)
{
    Timer timer;
    timer.start();
    advance(2);
    EXPECT_DOUBLE_EQ(timer.stop(), 2.0);
    advance(10);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 2.0);
    timer.start();
    advance(3);
    EXPECT_DOUBLE_EQ(timer.stop(), 5.0);

    // Starting a running timer changes nothing.
    timer.start();
    advance(1);
    timer.start();
    advance(1);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 7.0);
    timer.restart();
    advance(0.25);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 0.25);
}

TEST_F(TimerTest, Laps)
{
    Timer timer;
    timer.restart();
    advance(1.5);
    EXPECT_DOUBLE_EQ(timer.lap(true), 1.5);
    advance(0.5);
    // lap(false) reads without moving the mark, so the next lap still counts from 1.5 and gives
    // 0.5 + 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(timer.lap(false), 0.5);
    advance(0.25);
    EXPECT_DOUBLE_EQ(timer.lap(true), 0.75);
    advance(0.75);
    EXPECT_DOUBLE_EQ(timer.elapsed(), 3.0);  // also moves the lap mark
    advance(0.5);
    EXPECT_DOUBLE_EQ(timer.lap(false), 0.5);
    timer.stop();
    advance(4);
    EXPECT_DOUBLE_EQ(timer.lap(true), 3.5);  // stopped: the elapsed time
}

TEST_F(TimerTest, ManyResumesStayExactToTheMillisecond)
{
    Timer timer;
    timer.start();
    for (int i = 0; i < 200; ++i) {
        advance(0.003);
        timer.stop();
        // Uneven pauses make the periods start and stop at shifting milliseconds, often across a
        // second boundary. The running time is still 200 * 0.003 = 0.6.
        advance(i % 2 ? 1.007 : 1.999);  // paused
        timer.start();
    }
    advance(0.5);
    EXPECT_NEAR(timer.stop(), 0.6 + 0.5, 1e-9);
}

TEST(Timer, WallClockAdvances)
{
    Timer timer;
    timer.start();
    double first = timer.elapsed();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 5.0);
    // Equality is allowed because both readings may fall in the same millisecond.
    EXPECT_GE(timer.elapsed(), first);
}
