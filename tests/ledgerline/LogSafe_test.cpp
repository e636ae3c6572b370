#include "ledgerline/LogSafe.h"

#include <string>

#include <gtest/gtest.h>

#include "ledgerline/RepeatLimiter.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(LogSafe, EscapesWhatCouldForgeALineOrDriveATerminal) {
    struct Case {
        std::string outside;
        std::string logged;
    } cases[] = {
        {"/data/survey 2/tile.zelk", "/data/survey 2/tile.zelk"},
        // A line feed would start an entry of its own; the rest of C0, DEL.
        {"a\n 1 Scene3D::CheckSockets: forged", "a\\x0a 1 Scene3D::CheckSockets: forged"},
        {std::string("\r\t\0\x7f", 4), "\\x0d\\x09\\x00\\x7f"},
        {"\x1b[31mred\x1b]0;title\x07", "\\x1b[31mred\\x1b]0;title\\x07"},
        // The escapes read back one way.
        {"C:\\data\\x0a", "C:\\\\data\\\\x0a"},
        // UTF-8 letters stay; C1 controls (CSI is U+009B) and bytes that
        // are no UTF-8 (a lone continuation, a cut sequence, an overlong
        // form, a surrogate) do not.
        {"Reykjav\xc3\xadk \xc3\xbe \xe2\x82\xac \xf0\x9f\x8c\x8a", "Reykjav\xc3\xadk \xc3\xbe \xe2\x82\xac \xf0\x9f\x8c\x8a"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},
        {"\x80", "\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logSafe(c.outside), c.logged) << c.logged;
}

TEST(LogSafe, EveryLineOfTheRepeatLimiterIsEscaped) {
    RepeatLimiter limiter;
    CaptureStderr();
    for (int i = 0; i < RepeatLimiter::firstLines + 1; ++i)
        limiter.say("/dev/tty\nS0", "junk", "junk\n 1 forged");
    limiter.tellLeftOut(true);
    const std::string written = GetCapturedStderr();
    EXPECT_NE(written.find("junk\\x0a 1 forged"), std::string::npos);
    EXPECT_EQ(written.find("\n 1 forged"), std::string::npos) << written;
    EXPECT_EQ(written.find("tty\nS0"), std::string::npos) << written;
}
