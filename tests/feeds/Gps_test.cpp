// GPS fixes from generated sentences: positions against PROJ's UTM, the
// invalid fixes that change nothing, the clocks and the date guards.

#include <gtest/gtest.h>

#include <proj.h>

#include <string>
#include <vector>

#include "feeds/Gps.h"
#include "engine/pose/ProjectionSpec.h"

#include "tests/feeds/NmeaSentences.h"

namespace {

using nmea::CerrCapture;
using nmea::sentence;

// Feeds text lines one at a time to a Gps that is given an empty path, then reads the outcome
// through its getters. The value returned by handleSentence tells how a line fared: a code such as
// Gps::GGA when it was recognised, -1 when it was refused. State builds up in the fixture's Gps
// from line to line, so the order of the feeds within a test matters: the first fix settles the
// zone, and a GGA shuts out later RMC fixes. Expected coordinates come from PROJ, independently of
// Gps.
class GpsTest : public ::testing::Test {
protected:
    GpsTest() : gps(std::filesystem::path()) {}
    int feed(const std::string& text) {
        // handleSentence takes a pointer to writable characters and no length, so the text is
        // copied and the closing zero added by hand.
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        return gps.handleSentence(line.data());
    }
    Gps gps;
};

// 48 degrees 7.038 minutes north, 11 degrees 31 minutes east. The zone follows from the longitude:
// floor((11.52 + 180) / 6) + 1 = 32.
const std::string gga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

TEST_F(GpsTest, GgaGivesTheUtmPositionOfTheFirstFixZone) {
    EXPECT_EQ(feed(sentence(gga)), Gps::GGA);
    int degrees = 0;
    float minutes = 0;
    gps.getLatitudeDM(degrees, minutes);
    EXPECT_EQ(degrees, 48);
    EXPECT_FLOAT_EQ(minutes, 7.038f);
    gps.getLongitudeDM(degrees, minutes);
    EXPECT_EQ(degrees, 11);
    EXPECT_FLOAT_EQ(minutes, 31.0f);
    // The height is the field before the first M; the 46.9 after it must not be added.
    EXPECT_DOUBLE_EQ(gps.getAltitude(), 545.4);
    ASSERT_NE(gps.getProjection(), nullptr);
    EXPECT_EQ(gps.getProjection()->getZone(), 32);

    PJ_CONTEXT* context = proj_context_create();
    PJ* utm = proj_create(context, "+proj=utm +zone=32 +ellps=WGS84");
    ASSERT_NE(utm, nullptr);
    // PROJ takes longitude first, in radians, so the minutes are turned into fractions of a degree
    // beforehand.
    const PJ_XY expected =
        proj_trans(utm, PJ_FWD,
                   proj_coord(proj_torad(11 + 31.0 / 60), proj_torad(48 + 7.038 / 60), 0, 0))
            .xy;
    EXPECT_NEAR(gps.getX(), expected.x, 0.05);
    EXPECT_NEAR(gps.getY(), expected.y, 0.05);
    proj_destroy(utm);
    proj_context_destroy(context);

    // The zone stays that of the first fix.
    EXPECT_EQ(feed(sentence("GPGGA,123520,4807.038,S,02131.000,W,1,08,0.9,5.0,M,46.9,M,,")),
              Gps::GGA);
    // Taken alone, 21 degrees 31 minutes west would give zone 27.
    EXPECT_EQ(gps.getProjection()->getZone(), 32);
    // The projection was made for a northern fix, without the 10,000,000 m that southern zones add
    // to y, so a southern latitude comes out negative.
    EXPECT_LT(gps.getY(), 0.0);
}

// 180 E is the edge of zones 60 and 1: a first fix there (off Fiji) makes
// zone 60, south, and places it and the fixes after it, across the date
// line, where PROJ puts them.
TEST_F(GpsTest, AFirstFixOn180EastPlacesItAndEveryFixAfterIt) {
    PJ_CONTEXT* context = proj_context_create();
    // The plain formula gives floor((180 + 180) / 6) + 1 = 61 at this longitude, a zone that does
    // not exist.
    PJ* utm = proj_create(context, "+proj=utm +zone=60 +south +ellps=WGS84");
    ASSERT_NE(utm, nullptr);
    struct Fix {
        const char* text;
        double longitude, latitude;
    };
    // The second longitude is -(179 + 59.4 / 60) = -179.99, a hundredth of a degree further east.
    // It must stay in zone 60 coordinates instead of jumping to zone 1.
    const Fix fixes[] = {{"GPGGA,100000,1730.000,S,18000.000,E,1,08,0.9,5.0,M,0.0,M,,", 180.0, -17.5},
                         {"GPGGA,100001,1730.060,S,17959.400,W,1,08,0.9,5.0,M,0.0,M,,", -179.99, -17.501}};
    for (const Fix& fix : fixes) {
        EXPECT_EQ(feed(sentence(fix.text)), Gps::GGA) << fix.text;
        ASSERT_NE(gps.getProjection(), nullptr);
        EXPECT_EQ(gps.getProjection()->getZone(), 60);
        const PJ_XY expected =
            proj_trans(utm, PJ_FWD, proj_coord(proj_torad(fix.longitude), proj_torad(fix.latitude), 0, 0)).xy;
        EXPECT_NEAR(gps.getX(), expected.x, 0.05) << fix.text;
        EXPECT_NEAR(gps.getY(), expected.y, 0.05) << fix.text;
    }
    proj_destroy(utm);
    proj_context_destroy(context);
}

TEST_F(GpsTest, InvalidFixesChangeNothing) {
    ASSERT_EQ(feed(sentence(gga)), Gps::GGA);
    const double x = gps.getX();
    const double y = gps.getY();
    CerrCapture errors;
    // The coordinates differ from those of the accepted fix, so a line taken by mistake would move
    // x or y. The four faults are quality 0, no latitude, no longitude and a latitude of 99
    // degrees.
    const std::vector<std::string> invalid = {
        sentence("GPGGA,123521,4907.038,N,01231.000,E,0,08,0.9,545.4,M,46.9,M,,"),
        sentence("GPGGA,123521,,N,01231.000,E,1,08,0.9,545.4,M,46.9,M,,"),
        sentence("GPGGA,123521,4907.038,N,,E,1,08,0.9,545.4,M,46.9,M,,"),
        // Off the globe.
        sentence("GPGGA,123521,9907.038,N,01231.000,E,1,08,0.9,545.4,M,46.9,M,,"),
    };
    for (const std::string& text : invalid) {
        EXPECT_EQ(feed(text), -1) << text;
        EXPECT_EQ(gps.getX(), x) << text;
        EXPECT_EQ(gps.getY(), y) << text;
    }
    std::string expected;
    for (std::size_t i = 0; i < invalid.size(); ++i)
        expected += "received invalid GPS fix\n";
    EXPECT_EQ(errors.text(), expected);

    // RMC: a void status or an empty position is no fix, and changes
    // neither the zone nor the clock.
    Gps fresh{std::filesystem::path()};
    // The fixture's Gps would not do here: it has had a GGA, after which an RMC returns -1 anyway,
    // and it already has a projection. Clearing the capture lets the message count below start
    // from zero.
    errors.clear();
    for (const std::string& body :
         {std::string("GPRMC,000000,V,0000.000,N,00000.000,E,0.0,0.0,010124,,"),
          std::string("GPRMC,,A,,N,,E,0.0,0.0,010124,,"),
          std::string("GPRMC,,A,4807.038,N,,E,0.0,0.0,010124,,")}) {
        std::string text = sentence(body);
        std::vector<char> line(text.begin(), text.end());
        line.push_back('\0');
        EXPECT_EQ(fresh.handleSentence(line.data()), -1) << body;
    }
    EXPECT_EQ(fresh.getProjection(), nullptr);
    EXPECT_FALSE(fresh.hasSyntheticClock());
    EXPECT_FALSE(fresh.hasSpeed());
    EXPECT_EQ(errors.text().size(), 3 * std::string("received invalid GPS fix\n").size());
}

TEST_F(GpsTest, RmcCountsUntilTheFirstGga) {
    EXPECT_EQ(feed(sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")),
              Gps::RMC);
    EXPECT_TRUE(gps.hasSpeed());
    EXPECT_TRUE(gps.hasCourse());
    EXPECT_DOUBLE_EQ(gps.getSpeed(), 22.4 * Gps::knotsToMetres);
    EXPECT_DOUBLE_EQ(gps.getCourse(), 84.4);
    EXPECT_EQ(gps.getProjection()->getZone(), 32);
    EXPECT_EQ(feed(sentence(gga)), Gps::GGA);
    const double x = gps.getX();
    // Well formed, but refused because a GGA has been seen. The course stays at the 84.4 of the
    // first RMC, since a GGA carries none.
    EXPECT_EQ(feed(sentence("GPRMC,123520,A,4907.038,N,01131.000,E,010.0,100.0,230394,003.1,W")),
              -1);
    EXPECT_EQ(gps.getX(), x);
    EXPECT_DOUBLE_EQ(gps.getCourse(), 84.4);
    // HDT and VTG still count.
    EXPECT_EQ(feed(sentence("GPHDT,123.4,T")), Gps::HDT);
    EXPECT_TRUE(gps.hasHeading());
    EXPECT_DOUBLE_EQ(gps.getHeading(), 123.4);
    EXPECT_EQ(feed(sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K")), Gps::VTG);
    EXPECT_DOUBLE_EQ(gps.getCourse(), 54.7);
    // The speed comes from the knots field, 5.5, not from the 10.2 km/h. The comparison allows
    // just a few units in the last place, so even 1852 / 3600 would fail against this constant.
    EXPECT_DOUBLE_EQ(gps.getSpeed(), 5.5 * 0.5144444108009338);
    EXPECT_NEAR(gps.getSpeedKnots(), 5.5, 1e-6);
}

TEST_F(GpsTest, RmcWithoutTimeOfDayRunsASyntheticClock) {
    const std::string rmc = sentence("GPRMC,,A,4807.038,N,01131.000,E,5.0,84.4,,,");
    // Gives the time that the first RMC below will show; the line itself returns 0, not a sentence
    // code.
    EXPECT_EQ(feed("@TQTIM,500.0"), 0);
    EXPECT_EQ(feed(rmc), Gps::RMC);
    EXPECT_TRUE(gps.hasSyntheticClock());
    EXPECT_DOUBLE_EQ(gps.getTime(), 500.0);
    feed(rmc);
    feed(rmc);
    // The first RMC shows 500 and the two after it add a second each. The second time is one step
    // behind.
    EXPECT_DOUBLE_EQ(gps.getTime(), 502.0);
    EXPECT_DOUBLE_EQ(gps.getSecondTime(), 501.0);
    // VTG speeds are not used while it runs.
    const double speed = gps.getSpeed();
    feed(sentence("GPVTG,054.7,T,034.4,M,009.5,N,010.2,K"));
    EXPECT_EQ(gps.getSpeed(), speed);
}

TEST_F(GpsTest, DatesSetTheAbsoluteTime) {
    // 2024-03-08 12:35:19.5 UTC
    const double expected = 1709901319.5;
    EXPECT_EQ(feed(sentence("GPZDA,123519.50,08,03,2024,00,00")), Gps::ZDA);
    EXPECT_TRUE(gps.hasDate());
    EXPECT_DOUBLE_EQ(gps.getTime(), expected);
    // Only the first ZDA counts at once; the next GGA uses the later date.
    EXPECT_EQ(feed(sentence("GPZDA,000000.00,09,03,2024,00,00")), -1);
    EXPECT_DOUBLE_EQ(gps.getTime(), expected);
    feed(sentence("GPGGA,000001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    // The refused ZDA still left its date behind: 19791 * 86400 + 1 second.
    EXPECT_DOUBLE_EQ(gps.getTime(), 1709942401.0);
}

TEST_F(GpsTest, DateLinesReadDecimalAndGuardTheirValues) {
    feed(sentence(gga));
    // "08" and "09" are eight and nine.
    EXPECT_EQ(feed("$Date,08-09-2024"), Gps::DATE_LINE);
    feed(sentence("GPGGA,000000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    // The month comes first in a date line: August 9 is day 19944, and 19944 * 86400 gives this
    // value.
    EXPECT_DOUBLE_EQ(gps.getTime(), 1723161600.0);
    const double before = gps.getTime();
    // A month or day that no calendar has changes no time.
    for (const char* line : {"$Date,13-01-2024", "$Date,00-01-2024", "$Date,01-32-2024",
                             "$Date,01-00-2024"}) {
        EXPECT_EQ(feed(line), Gps::DATE_LINE) << line;
        EXPECT_EQ(gps.getTime(), before) << line;
    }
}

TEST_F(GpsTest, YearGuard) {
    EXPECT_EQ(feed("$Date,01-01-2007"), Gps::DATE_LINE);
    // Midnight as the time of day makes the times below whole days, here 13514 * 86400.
    feed(sentence("GPGGA,000000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
    const double in2007 = gps.getTime();
    EXPECT_DOUBLE_EQ(in2007, 1167609600.0);
    feed("$Date,01-01-2009");
    // Two years ahead of the current date is refused.
    EXPECT_EQ(gps.getTime(), in2007);
    feed("$Date,01-01-2008");
    // One year ahead is accepted, and moves the clock without waiting for another GGA.
    EXPECT_DOUBLE_EQ(gps.getTime(), 1199145600.0);
    // An earlier year passes the guard but the clock does not run back.
    feed("$Date,01-01-2006");
    EXPECT_DOUBLE_EQ(gps.getTime(), 1199145600.0);
}

TEST_F(GpsTest, ShortSentencesStopBeforeMissingFields) {
    // The code says that the sentence type was recognised, not that a fix came of it.
    EXPECT_EQ(feed("$GPGGA,123519,4807.038"), Gps::GGA);
    EXPECT_EQ(gps.getProjection(), nullptr);
    EXPECT_EQ(feed("$GPHDT,"), Gps::HDT);
    EXPECT_FALSE(gps.hasHeading());
    EXPECT_EQ(feed("$GPVTG,12.0"), Gps::VTG);
    // A field that is present counts even when the ones after it are missing.
    EXPECT_TRUE(gps.hasCourse());
    EXPECT_FALSE(gps.hasSpeed());
    EXPECT_EQ(feed("$GPGGA,12,4"), Gps::GGA);  // a latitude too short for minutes
}

TEST_F(GpsTest, ResetKeepsTheProjection) {
    feed(sentence(gga));
    feed(sentence("GPHDT,10.0,T"));
    // Heading and position are cleared, but the zone survives, so positions after a reset stay in
    // the same plane coordinates as those before it.
    gps.resetTime();
    EXPECT_FALSE(gps.hasHeading());
    EXPECT_EQ(gps.getX(), 0.0);
    ASSERT_NE(gps.getProjection(), nullptr);
    EXPECT_EQ(gps.getProjection()->getZone(), 32);
}

}  // namespace
