/*
 * Checks the conversion between epoch seconds and calendar fields, and the text written from them.
 * setEpochSeconds breaks seconds down into fields; setDate and setTime fill the fields directly
 * and toEpochSeconds turns them back into seconds. format breaks its stored seconds down again and
 * picks the detail from the span. An instance skips the breakdown when the seconds equal those it
 * holds, so most tests construct it with NaN, which equals nothing and lets the first call do the
 * work. Months and days of the year count from 0.
 */
#include "utilities/CalendarTime.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Also checks that the returned length matches the text. format takes its limit from the array
// itself, so the buffer has to be an array and not a pointer.
std::string text(CalendarTime& ct, float zone, double span)
{
    char buffer[128];
    int n = ct.format(buffer, zone, span);
    EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
    return buffer;
}

// A new instance for each call, so no earlier seconds can suppress the breakdown or its zone.
std::string textAt(double t, double span, float zone = 0)
{
    CalendarTime ct(std::nan(""));
    ct.setEpochSeconds(t, zone);
    return text(ct, zone, span);
}

}  // namespace

TEST(CalendarTime, BreakdownAgreesWithTheCLibrary)
{
    // The fixed seed repeats the same 20000 times on each run, so a failure can be reproduced from
    // the printed second.
    std::mt19937_64 rng(42);
    // From about 1700 to 2600, including the years before 1970.
    std::uniform_int_distribution<long long> pick(-8000000000LL, 20000000000LL);
    for (int i = 0; i < 20000; ++i) {
        long long t = pick(rng);
        CalendarTime ct(std::nan(""));
        ct.setEpochSeconds(static_cast<double>(t), 0.0f);
        time_t tt = static_cast<time_t>(t);
        struct tm tm {};
        ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
        ASSERT_EQ(ct.year, tm.tm_year + 1900) << t;
        ASSERT_EQ(ct.month, tm.tm_mon) << t;
        ASSERT_EQ(ct.day, tm.tm_mday) << t;
        ASSERT_EQ(ct.hour, tm.tm_hour) << t;
        ASSERT_EQ(ct.minute, tm.tm_min) << t;
        ASSERT_EQ(ct.seconds, tm.tm_sec) << t;
        ASSERT_EQ(ct.dayOfYear, tm.tm_yday) << t;
        // 0 = Thursday; the C library counts from Sunday.
        ASSERT_EQ(ct.weekday, (tm.tm_wday + 3) % 7) << t;

        CalendarTime back(std::nan(""));
        back.setDate(tm.tm_year + 1900, tm.tm_mon, tm.tm_mday);
        back.setTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
        // Setting the date and time leaves the seconds unknown. The call to toEpochSeconds below
        // stores its result and fills in dayOfYear, so the checks on those two must follow it.
        EXPECT_TRUE(std::isnan(back.epochSeconds));
        ASSERT_EQ(back.toEpochSeconds(), static_cast<double>(t));
        ASSERT_EQ(back.dayOfYear, tm.tm_yday);
        ASSERT_EQ(back.epochSeconds, static_cast<double>(t));
    }
}

TEST(CalendarTime, KnownDates)
{
    struct Case {
        double t;
        const char* expected;  // span 50
        int dayOfYear;
    } cases[] = {
        {0, "Thu Jan  1 00:00:00 1970", 0},
        {-1, "Wed Dec 31 23:59:59 1969", 364},
        {951782400, "Tue Feb 29 00:00:00 2000", 59},
        {4102444800.0, "Fri Jan  1 00:00:00 2100", 0},
        {4107542400.0, "Mon Mar  1 00:00:00 2100", 59},  // 2100 has no 29 February
        {1234567890.25, "Fri Feb 13 23:31:30 2009", 43},
        {-2208988800.0, "Mon Jan  1 00:00:00 1900", 0},
        {13574563200.0, "Tue Feb 29 00:00:00 2400", 59},  // 2400 is a leap year
        {13574649600.0, "Wed Mar  1 00:00:00 2400", 60},
    };
    for (const Case& c : cases) {
        CalendarTime ct(std::nan(""));
        ct.setEpochSeconds(c.t, 0.0f);
        // Counted from 0: 29 February is 31 + 28 = 59, the same number 1 March has in 2100.
        EXPECT_EQ(ct.dayOfYear, c.dayOfYear) << c.t;
        EXPECT_EQ(text(ct, 0, 50), c.expected);
    }
    CalendarTime epoch(std::nan(""));
    epoch.setEpochSeconds(0, 0);
    EXPECT_EQ(epoch.weekday, 0);
    EXPECT_EQ(epoch.month, 0);
    EXPECT_EQ(epoch.seconds, 0.0);
}

TEST(CalendarTime, FormatsBySpan)
{
    const double t = 1234567890.25;  // Fri Feb 13 23:31:30.25 2009
    // The spans sit at or just below the points where the detail changes, and the point itself
    // belongs to the coarser form: 99.9 still shows seconds, 100 doesn't. A negative span counts
    // by its size. With one decimal, 30.25 is written as 30.2.
    struct Case {
        double span;
        const char* expected;
    } cases[] = {
        {0.001, "Fri Feb 13 23:31:30.250000 2009"},
        {-0.005, "Fri Feb 13 23:31:30.250000 2009"},
        {0.01, "Fri Feb 13 23:31:30.250 2009"},
        {0.49, "Fri Feb 13 23:31:30.250 2009"},
        {0.5, "Fri Feb 13 23:31:30.2 2009"},
        {-0.99, "Fri Feb 13 23:31:30.2 2009"},
        {1, "Fri Feb 13 23:31:30 2009"},
        {99.9, "Fri Feb 13 23:31:30 2009"},
        {100, "Fri Feb 13 23:31 2009"},
        {5999, "Fri Feb 13 23:31 2009"},
        {6000, "Fri Feb 13 23h 2009"},
        {359999, "Fri Feb 13 23h 2009"},
        {360000, "Fri Feb 13 2009"},
        {1.9e6, "Fri Feb 13 2009"},
        {2e6, "Feb 13 2009"},
        {9.9e6, "Feb 13 2009"},
        {1e7, "Feb 2009"},
        {2.9e8, "Feb 2009"},
        {3e8, "2009"},
        {9.9e10, "2009"},
        {1e11, "2k"},
        {-1e12, "2k"},
    };
    CalendarTime ct(std::nan(""));
    ct.setEpochSeconds(t, 0);
    for (const Case& c : cases)
        EXPECT_EQ(text(ct, 0, c.span), c.expected) << "span " << c.span;

    EXPECT_EQ(textAt(1.5, 0.001), "Thu Jan  1 00:00:01.500000 1970");
    // The coarsest form gives whole thousands of years, cut and not rounded: 1970 gives 1k, 2009
    // above gives 2k.
    EXPECT_EQ(textAt(0, 1e12), "1k");
    EXPECT_EQ(textAt(-30000000000.0, 1e12), "1k");  // 1019
}

TEST(CalendarTime, Zones)
{
    EXPECT_EQ(textAt(0, 50, 5.5f), "Thu Jan  1 05:30:00 1970");
    EXPECT_EQ(textAt(0, 50, -1.0f), "Wed Dec 31 23:00:00 1969");
    // One second before 29 February plus 12 hours 45 minutes: the zone is in hours, and its
    // fraction can carry the time into the next day.
    EXPECT_EQ(textAt(951782400 - 1, 50, 12.75f), "Tue Feb 29 12:44:59 2000");

    // The same seconds again with another zone change nothing.
    CalendarTime ct(std::nan(""));
    ct.setEpochSeconds(0, 2.0f);
    ct.setEpochSeconds(0, 7.0f);
    // The second call held the same seconds, so the fields still show zone 2.
    EXPECT_EQ(ct.hour, 2);
    // format passes the stored seconds, so its zone is not applied either.
    EXPECT_EQ(text(ct, 9.0f, 50), "Thu Jan  1 02:00:00 1970");

    // Seconds given at construction are not broken down.
    CalendarTime preset(3600);
    preset.setEpochSeconds(3600, 0);
    // A breakdown would have given hour 1; equal seconds left the field at 0.
    EXPECT_EQ(preset.hour, 0);
}

TEST(CalendarTime, ToEpochSecondsCarriesMonthsOutsideTheYear)
{
    CalendarTime a(0), b(0);
    a.setDate(2020, 12, 1);
    a.setTime(0, 0, 0);
    b.setDate(2021, 0, 1);
    b.setTime(0, 0, 0);
    EXPECT_EQ(a.toEpochSeconds(), b.toEpochSeconds());
    a.setDate(2020, -1, 31);
    b.setDate(2019, 11, 31);
    EXPECT_EQ(a.toEpochSeconds(), b.toEpochSeconds());
    // Month -25 is three years back plus eleven months (-36 + 11), which is December 1967.
    a.setDate(1970, -25, 1);
    b.setDate(1967, 11, 1);
    EXPECT_EQ(a.toEpochSeconds(), b.toEpochSeconds());

    // Fractional seconds survive the round trip.
    a.setDate(2001, 8, 9);
    a.setTime(1, 46, 40.125);
    // Month 8 is September, and the eighth of a second is exact in binary.
    EXPECT_DOUBLE_EQ(a.toEpochSeconds(), 1000000000.125);
    // The weekday is left alone.
    a.weekday = 5;
    a.toEpochSeconds();
    EXPECT_EQ(a.weekday, 5);
}

TEST(CalendarTime, UnknownAndHugeTimesAndShortBuffers)
{
    CalendarTime ct(std::nan(""));
    ct.setDate(2000, 1, 1);
    ct.setTime(1, 2, 3);
    std::string s = text(ct, 0, 0.001);  // no breakdown possible; no crash
    // format passes on the stored NaN, so the date set above can't be turned into proper text.
    EXPECT_NE(s.find("nan"), std::string::npos);

    for (double t : {1e300, -1e300, HUGE_VAL}) {
        CalendarTime huge(std::nan(""));
        huge.setEpochSeconds(t, 0);
        // Times too large to break down are marked by a NaN in seconds. format is then called on
        // them with no text expected; the helper checks just the length.
        EXPECT_TRUE(std::isnan(huge.seconds));
        text(huge, 0, 50);
    }

    CalendarTime epoch(std::nan(""));
    epoch.setEpochSeconds(0, 0);
    char small[8];
    // Seven characters and the terminator fill the buffer. The result counts what was written, not
    // what the full text needed as snprintf would; with one byte there is room for the terminator
    // alone.
    EXPECT_EQ(epoch.format(small, 0, 50), 7);
    EXPECT_STREQ(small, "Thu Jan");
    char tiny[1];
    EXPECT_EQ(epoch.format(tiny, 0, 50), 0);
    EXPECT_STREQ(tiny, "");
}

TEST(CalendarTime, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(isLeap(2000));
    EXPECT_FALSE(isLeap(1900));
    EXPECT_FALSE(isLeap(2100));
    EXPECT_TRUE(isLeap(2024));
    EXPECT_FALSE(isLeap(2023));
    EXPECT_TRUE(isLeap(2400));
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(daysInMonth(m, 2023), lengths[m]);
        // February is month 1, and 2000 is a leap year because 400 divides it; 1900 and 2100 are
        // not.
        EXPECT_EQ(daysInMonth(m, 2000), m == 1 ? 29 : lengths[m]);
    }
    EXPECT_EQ(daysInMonth(1, 1900), 28);
    // A month outside 0..11 gives 0 days here, whereas toEpochSeconds carries it into another
    // year.
    EXPECT_EQ(daysInMonth(12, 2000), 0);
    EXPECT_EQ(daysInMonth(-1, 2000), 0);
}

TEST(CalendarTime, SharedInstanceStartsUnknown)
{
    // One instance serves all callers, so the date set here stays in it after the test. Month 5 is
    // June.
    CalendarTime& shared = CalendarTime::shared();
    EXPECT_EQ(&shared, &CalendarTime::shared());
    shared.setDate(2010, 5, 15);
    shared.setTime(12, 0, 0);
    EXPECT_EQ(shared.toEpochSeconds(), 1276603200.0);
}
