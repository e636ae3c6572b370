#include "ledgerline/RepeatLimiter.h"

#include <string>

#include <gtest/gtest.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

double fakeNow = 100.0;
double fakeClock() { return fakeNow; }

class RepeatLimiterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = 100.0;
        limiter.setClock(&fakeClock);
    }
    // What say() writes for one line.
    std::string said(const std::string& sender, const char* kind, const std::string& text) {
        CaptureStderr();
        limiter.say(sender, kind, text);
        return GetCapturedStderr();
    }
    int lines(const std::string& text) {
        int count = 0;
        for (char c : text)
            count += c == '\n';
        return count;
    }
    RepeatLimiter limiter;
};

}  // namespace

TEST_F(RepeatLimiterTest, FirstLinesAsTheyComeThenOneAnIntervalWithTheCount) {
    // A device repeating a fault 64 times a second for 94 s (a step that
    // binary fractions hold exactly).
    std::string written;
    for (int i = 0; i < 6000; ++i) {
        written += said("10.0.0.9", "junk", "junk " + std::to_string(i));
        fakeNow += 1.0 / 64.0;
    }
    // The first ten as they come (the tenth says what follows), then one
    // each 10 s with the count of those left out before it.
    EXPECT_EQ(0u, written.find("junk 0\njunk 1\n"));
    EXPECT_NE(std::string::npos,
              written.find("junk 9 (more like it from 10.0.0.9: one line each 10 s)\n"));
    EXPECT_EQ(std::string::npos, written.find("junk 10\n"));
    EXPECT_NE(std::string::npos,
              written.find("junk 649 (639 more like it from 10.0.0.9 left out before it)\n"));
    EXPECT_EQ(19, lines(written));
    EXPECT_EQ(6000 - 19, limiter.getLeftOut());

    // The device stops: what it left out last is told of once its interval
    // ends, and nothing more after that.
    CaptureStderr();
    limiter.tellLeftOut();
    fakeNow += RepeatLimiter::interval;
    limiter.tellLeftOut();
    limiter.tellLeftOut();
    const std::string told = GetCapturedStderr();
    EXPECT_EQ("10.0.0.9: 230 more like \"junk 5999\" left out\n", told);

    // Quiet for an interval, the sender starts anew: a later fault shows
    // its first lines again.
    fakeNow += RepeatLimiter::interval;
    EXPECT_EQ("junk again\n", said("10.0.0.9", "junk", "junk again"));
}

TEST_F(RepeatLimiterTest, SendersAndKindsAreCountedApartAndBounded) {
    for (int i = 0; i < RepeatLimiter::firstLines; ++i) {
        said("10.0.0.9", "junk", "junk");
        fakeNow += 0.01;
    }
    EXPECT_EQ("", said("10.0.0.9", "junk", "junk"));
    // Another kind from the same sender, and the same kind from another.
    EXPECT_EQ("bad byte\n", said("10.0.0.9", "byte", "bad byte"));
    EXPECT_EQ("junk\n", said("10.0.0.10", "junk", "junk"));

    // A flood of new senders keeps the entries bounded: past the bound they
    // share one, which limits them all together.
    std::string written;
    for (int i = 0; i < 5000; ++i)
        written += said("sender " + std::to_string(i), "junk", "junk");
    EXPECT_LE(limiter.getEntryCount(), RepeatLimiter::maxEntries + 1);
    EXPECT_LT(lines(written), static_cast<int>(RepeatLimiter::maxEntries) + 20);
    EXPECT_NE(std::string::npos, written.find("more like it from other senders"));

    // Once they have been quiet for an interval their entries make room.
    fakeNow += RepeatLimiter::interval;
    CaptureStderr();
    limiter.tellLeftOut();
    GetCapturedStderr();
    EXPECT_EQ("junk\n", said("a new sender", "junk", "junk"));
    EXPECT_LE(limiter.getEntryCount(), RepeatLimiter::maxEntries);
}

TEST_F(RepeatLimiterTest, LogLinesGoToTheProgramLog) {
    CaptureStderr();
    limiter.say("10.0.0.9", "junk", "dropped", RepeatLimiter::Destination::Log);
    const std::string written = GetCapturedStderr();
    // An entry of the log: its depth, then the text.
    EXPECT_NE(std::string::npos, written.find(": dropped\n")) << written;
}
