// Time units as the CF conventions write them, against instants worked out
// apart from the reader (Python's datetime for Gregorian dates, the Julian
// day numbers of the reform for the standard calendar's Julian part), and
// the units and calendars it refuses, named.
#include <gtest/gtest.h>

#include <string>

#include "utilities/CfTimeUnits.h"

namespace {

struct Placed {
    // Kept as plain text so that a failing row can be printed as it was given to parse.
    const char* units;
    const char* calendar;
    // Counted in the row's own unit from its date, and may be fractional or negative: 45290.5 days
    // falls 43200 seconds after 45290 days, and -1 day falls before the date.
    double value;
    // A double, since a date may carry part of a second: 1 second after 00:00:00.5 is 1.5.
    double seconds;  // since 1970-01-01 00:00 UTC
};

TEST(CfTimeUnits, UnitsSinceADatePlaceValuesInSceneSeconds) {
    // A zone's offset is subtracted to reach UTC: midnight at +05:00 is 1704067200 - 18000 =
    // 1704049200, and at -0530 it is 1704067200 + 19800 = 1704087000.
    const Placed cases[] = {
        // 45290 days after 1900-01-01 is 2024-01-01.
        {"days since 1900-01-01", "", 45290, 1704067200},
        {"days since 1900-01-01 00:00:00", "gregorian", 45290.5, 1704110400},
        {"hours since 2024-01-01 00:00:00 +05:00", "standard", 0, 1704049200},
        {"hours since 2024-01-01 00:00:00 +05:00", "standard", 5, 1704067200},
        {"hours since 2024-01-01T00:00:00Z", "proleptic_gregorian", 1, 1704070800},
        {"hours since 2024-01-01 00:00:00 -0530", "", 0, 1704087000},
        {"hours since 2024-01-01 00:00:00 UTC", "", 2, 1704074400},
        {"minutes since 2000-1-1 12:00", "", 30, 946729800},
        {"seconds since 1970-01-01", "", 45290, 45290},
        {"s since 1970-01-01 00:00:00.5", "", 1, 1.5},
        {"Days since 1970-01-02", "Standard", -1, 0},
        {"hrs since 2024-02-29 23:00", "", 1, 1709251200},
        {"seconds", "", 12.25, 12.25},
        // Before the reform the standard calendar is Julian: the 4th of
        // October 1582 was the day before the 15th.
        {"days since 1582-10-04", "", 0, -12219379200},
        {"days since 1582-10-15", "", -1, -12219379200},
        {"days since 0001-01-01", "standard", 0, -62135769600},
        {"days since 0001-01-01", "proleptic_gregorian", 0, -62135596800},
        // 1500 is a leap year of the Julian calendar only.
        {"days since 1500-02-29", "", 0, -14825894400},
    };
    for (const Placed& c : cases) {
        CfTimeUnits units;
        std::string problem;
        // An assertion, because a conversion means nothing after a failed parse; it ends the whole
        // test, so later rows go unchecked.
        ASSERT_TRUE(units.parse(c.units, c.calendar, problem)) << c.units << ": " << problem;
        EXPECT_DOUBLE_EQ(units.toSceneSeconds(c.value), c.seconds) << c.units << " " << c.calendar;
    }
}

TEST(CfTimeUnits, OtherUnitsCalendarsAndDatesAreRefusedNamingTheUnits) {
    // One message serves several causes: a unit not on the list, a missing or unreadable date,
    // text left over after it, or an hour without minutes. Bare "hours" is refused although bare
    // "seconds" is accepted above.
    const std::pair<const char*, const char*> units[] = {
        {"months since 2000-01-01", ""},
        {"years since 2000-01-01", ""},
        {"days after 2000-01-01", ""},
        {"days since", ""},
        {"days since yesterday", ""},
        {"days since 2000-01-01 junk", ""},
        {"days since 2000-01-01 12", ""},
        {"hours", ""},
        {"m/s", ""},
        {"", ""},
    };
    for (const auto& [text, calendar] : units) {
        CfTimeUnits parsed;
        std::string problem;
        EXPECT_FALSE(parsed.parse(text, calendar, problem)) << text;
        EXPECT_EQ(problem, std::string("units \"") + text +
                               "\" are not nanoseconds, microseconds, milliseconds, seconds, minutes, hours or days "
                               "since a date")
            << text;
    }
    // These read well as units, so the calendar decides. 1582-10-10 lies in the gap between the
    // 4th and the 15th, and 1500-02-29, accepted above as a Julian date, is refused under
    // proleptic_gregorian.
    const std::pair<const char*, const char*> dates[] = {
        {"days since 2000-13-01", "standard"},
        {"days since 2023-02-29", "standard"},
        {"days since 1582-10-10", "standard"},
        {"days since 1500-02-29", "proleptic_gregorian"},
        {"days since 0000-01-01", "proleptic_gregorian"},
    };
    for (const auto& [text, calendar] : dates) {
        CfTimeUnits parsed;
        std::string problem;
        EXPECT_FALSE(parsed.parse(text, calendar, problem)) << text;
        EXPECT_EQ(problem, std::string("units \"") + text + "\" count from a date that the " + calendar +
                               " calendar does not have")
            << text;
    }
    // The units are valid here, which leaves the calendar as the sole reason to refuse. Even
    // "julian" is turned down, though the standard calendar counts that way before the reform.
    for (const char* calendar : {"noleap", "365_day", "360_day", "julian", "all_leap", "none"}) {
        CfTimeUnits parsed;
        std::string problem;
        EXPECT_FALSE(parsed.parse("days since 2000-01-01", calendar, problem)) << calendar;
        EXPECT_EQ(problem, std::string("calendar \"") + calendar +
                               "\" (of units \"days since 2000-01-01\") is not standard, gregorian or "
                               "proleptic_gregorian");
    }
    // Both calls below share this reader and string, so the second comparison also requires that a
    // new message replaces the old one instead of being added to it.
    CfTimeUnits parsed;
    std::string problem;
    EXPECT_FALSE(parsed.parse("hours since 2000-01-01 24:00", "", problem));
    EXPECT_EQ(problem, "units \"hours since 2000-01-01 24:00\" give a time of day that does not exist");
    EXPECT_FALSE(parsed.parse("hours since 2000-01-01 00:00 +15:00", "", problem));
    EXPECT_EQ(problem, "units \"hours since 2000-01-01 00:00 +15:00\" give a time zone beyond 14 hours from UTC");
}

}  // namespace
