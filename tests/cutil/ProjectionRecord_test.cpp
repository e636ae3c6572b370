// Projection records against PROJ on the same points, their stored form,
// and GCTP's refusals reaching the caller.

#include "cutil/ProjectionRecord.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cutil/ErrorMessage.h"
#include "tests/support/FileText.h"

namespace {

// Both values are in degrees, and tests convert them where a radian call needs it.
struct Point {
    double lon, lat;
};

// A grid of points over a region, corners included.
std::vector<Point> grid(double lon0, double lon1, double lat0, double lat1, int steps = 12) {
    // Twelve steps give 13 * 13 = 169 points. Over the six degrees of a UTM zone they lie half a
    // degree apart in longitude, with both edges and the central meridian among them.
    std::vector<Point> points;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j)
            points.push_back({lon0 + (lon1 - lon0) * i / steps, lat0 + (lat1 - lat0) * j / steps});
    return points;
}

using Maker = std::function<ProjectionRecord*()>;

// One row serves both peer tests. The degree test compares with proj and degreeTolerance, so its
// limit must absorb the shortened pi. The radian test compares with setUpProj, which already
// carries that pi, and so can use a much tighter limit except for the polar rows.
struct PeerCase {
    const char* name;
    Maker make;
    const char* proj;  // the same projection in PROJ's words
    std::vector<Point> points;
    double degreeTolerance;  // metres, through the degree entry points
    // PROJ's words for the set-up GCTP is given: the centre's degrees pass
    // through pi taken to eight decimals on their way.
    std::string setUpProj;
    // GCTP's polar set-up at a centre latitude a hair from the pole is
    // ill-conditioned: it scales the whole plane by 3.5e-8 (0.12 m at 60
    // degrees), which no radian input can undo.
    double radianTolerance = 0.002;
};

// A centre angle as GCTP receives it, in PROJ's degrees.
std::string received(double degrees) {
    char text[40];
    // Seventeen significant digits carry a double through text unchanged. The shortened pi is too
    // small by about 1.1 parts in 1e9, so -70 becomes roughly -69.99999992.
    std::snprintf(text, sizeof text, "%.17g", degrees * 3.14159265 / M_PI);
    return text;
}

std::vector<PeerCase> peerCases() {
    // Centres other than 0 go through received() in the Mercator and polar set-up strings, while 0
    // stays 0 after scaling. The Mercator grids stop at 80 degrees because the northing grows
    // without limit towards a pole, and the polar grids stop at 89.9 because longitude is
    // undefined at the pole itself.
    return {
        {"utm19n", [] { return projection_new_utm(-70, 10); }, "+proj=utm +zone=19 +ellps=WGS84",
         grid(-72, -66, 0, 84), 0.05, "+proj=utm +zone=19 +ellps=WGS84"},
        {"utm19s", [] { return projection_new_utm(-70, -10); },
         "+proj=utm +zone=19 +south +ellps=WGS84", grid(-72, -66, -80, 0), 0.05,
         "+proj=utm +zone=19 +south +ellps=WGS84"},
        {"utm33n", [] { return projection_new_utm(15.5, 45); }, "+proj=utm +zone=33 +ellps=WGS84",
         grid(12, 18, 0, 84), 0.05, "+proj=utm +zone=33 +ellps=WGS84"},
        {"mercator", [] { return projection_new_mercator(0, 0, 0, 0); },
         "+proj=merc +lon_0=0 +lat_ts=0 +ellps=WGS84", grid(-180, 180, -80, 80), 0.1,
         "+proj=merc +lon_0=0 +lat_ts=0 +ellps=WGS84"},
        {"mercator_ts", [] { return projection_new_mercator(-70, 42, 500000, 1000); },
         "+proj=merc +lon_0=-70 +lat_ts=42 +x_0=500000 +y_0=1000 +ellps=WGS84",
         grid(-110, -30, -80, 80), 0.1,
         "+proj=merc +lon_0=" + received(-70) + " +lat_ts=" + received(42) +
             " +x_0=500000 +y_0=1000 +ellps=WGS84"},
        {"north", [] { return projection_new_polar(0, 90, 0, 0); },
         "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=0 +ellps=WGS84", grid(-180, 180, 60, 89.9), 0.15,
         "+proj=stere +lat_0=90 +lat_ts=" + received(90) + " +lon_0=0 +ellps=WGS84", 0.15},
        {"north_offset", [] { return projection_new_polar(-45, 90, 2000000, 2000000); },
         "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=-45 +x_0=2000000 +y_0=2000000 +ellps=WGS84",
         grid(-180, 180, 60, 89.9), 0.15,
         "+proj=stere +lat_0=90 +lat_ts=" + received(90) + " +lon_0=" + received(-45) +
             " +x_0=2000000 +y_0=2000000 +ellps=WGS84",
         0.15},
        {"south", [] { return projection_new_polar(0, -90, 0, 0); },
         "+proj=stere +lat_0=-90 +lat_ts=-90 +lon_0=0 +ellps=WGS84", grid(-180, 180, -89.9, -60),
         0.15, "+proj=stere +lat_0=-90 +lat_ts=" + received(-90) + " +lon_0=0 +ellps=WGS84", 0.15},
    };
}

class ProjectionPeerTest : public ::testing::TestWithParam<PeerCase> {
protected:
    // The PROJ object is made from the exact description. The radian test swaps it for the set-up
    // description before comparing.
    void SetUp() override {
        context = proj_context_create();
        peer = proj_create(context, GetParam().proj);
        ASSERT_NE(nullptr, peer);
        record = GetParam().make();
        ASSERT_NE(nullptr, record);
    }
    void TearDown() override {
        projection_free(record);
        // The projection was created in this context, so it is destroyed before the context.
        proj_destroy(peer);
        proj_context_destroy(context);
    }
    // PROJ takes and gives radians for a bare projection.
    PJ_XY peerForward(double lonRadians, double latRadians) {
        return proj_trans(peer, PJ_FWD, proj_coord(lonRadians, latRadians, 0, 0)).xy;
    }
    PJ_LP peerInverse(double x, double y) {
        return proj_trans(peer, PJ_INV, proj_coord(x, y, 0, 0)).lp;
    }

    PJ_CONTEXT* context = nullptr;
    PJ* peer = nullptr;
    ProjectionRecord* record = nullptr;
};

TEST_P(ProjectionPeerTest, RadianEntryPointsAgreeWithPeerGivenTheSameSetUp) {
    // A kind has one current set-up shared by all its records, so the record is set up again
    // before converting rather than relying on nothing else having replaced it.
    ASSERT_EQ(1, projection_setup(record));
    // The object from SetUp is released before the pointer is reused. TearDown then frees only the
    // replacement.
    proj_destroy(peer);
    peer = proj_create(context, GetParam().setUpProj.c_str());
    ASSERT_NE(nullptr, peer);
    double worst = 0;
    for (const Point& p : GetParam().points) {
        const double lon = proj_torad(p.lon), lat = proj_torad(p.lat);
        double x = 0, y = 0;
        ASSERT_EQ(0, projection_forward_radians(record, lon, lat, &x, &y)) << p.lon << " " << p.lat;
        const PJ_XY expected = peerForward(lon, lat);
        // Only the largest plane distance is kept and checked once after the loop, so a failure
        // gives one figure for the grid instead of one line per point.
        worst = std::max(worst, std::hypot(x - expected.x, y - expected.y));

        double backLon = 0, backLat = 0;
        ASSERT_EQ(0, projection_inverse_radians(record, x, y, &backLon, &backLat));
        // remainder brings the difference to the nearest whole turn, so -pi against pi counts as
        // 0. A bound of 1e-9 radians is about 6 mm on the ground.
        EXPECT_NEAR(0, std::remainder(lon - backLon, 2 * M_PI), 1e-9);  // -180 is 180
        EXPECT_NEAR(lat, backLat, 1e-9);
    }
    EXPECT_LT(worst, GetParam().radianTolerance);
}

TEST_P(ProjectionPeerTest, DegreeEntryPointsAgreeWithinTheKindsTolerance) {
    ASSERT_EQ(1, projection_setup(record));
    double worstMetres = 0, worstDegrees = 0;
    for (const Point& p : GetParam().points) {
        double x = 0, y = 0;
        ASSERT_EQ(0, projection_forward(record, p.lon, p.lat, &x, &y));
        // The peer uses full pi here, unlike the degree entry points. At 180 degrees from the
        // centre of an equatorial Mercator that alone is about 23 mm of easting, within that row's
        // 0.1 m.
        const PJ_XY expected = peerForward(proj_torad(p.lon), proj_torad(p.lat));
        worstMetres = std::max(worstMetres, std::hypot(x - expected.x, y - expected.y));

        // The inverse of PROJ's own easting and northing.
        double lon = 0, lat = 0;
        // Starting from PROJ's coordinates keeps the two directions apart: fed with the forward
        // result, an error in one could be cancelled by the same error in the other.
        ASSERT_EQ(0, projection_inverse(record, expected.x, expected.y, &lon, &lat));
        const PJ_LP peerPoint = peerInverse(expected.x, expected.y);
        double dLon = std::fabs(lon - proj_todeg(peerPoint.lam));
        // Longitudes just either side of 180 differ by almost 360 as numbers. Taking the shorter
        // way round turns 359.9999999 into 0.0000001.
        dLon = std::fmin(dLon, 360.0 - dLon);
        // Longitude means nothing at a pole.
        if (std::fabs(p.lat) < 89.0)
            worstDegrees = std::max(worstDegrees, dLon);
        worstDegrees = std::max(worstDegrees, std::fabs(lat - proj_todeg(peerPoint.phi)));
    }
    EXPECT_LT(worstMetres, GetParam().degreeTolerance);
    // 2e-6 degrees of latitude is about 0.2 m on the ground.
    EXPECT_LT(worstDegrees, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProjectionPeerTest, ::testing::ValuesIn(peerCases()),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and made of letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

// Messages of the module, captured from the error stream.
class ProjectionMessages : public ::testing::Test {
protected:
    void SetUp() override {
        path = ::testing::TempDir() + "projection_messages.txt";
        error_set_output(path.c_str());
    }
    void TearDown() override {
        // The stream is switched back before the file is removed, so that later tests don't write
        // their messages to a deleted file.
        error_set_output("stderr");
        std::remove(path.c_str());
    }
    // The file is never emptied between calls, so a second call returns the earlier messages again
    // in front of the new ones.
    std::string written() {
        error_flush();
        return readAll(path);
    }
    std::string path;
};

std::vector<unsigned char> storedForm(const ProjectionRecord* record) {
    FILE* file = std::tmpfile();
    EXPECT_EQ(1, projection_write(record, file));
    // The buffer is larger than the 4 + 4 * 8 = 36 bytes of a kind and four doubles, so surplus
    // bytes would show up in the size.
    std::vector<unsigned char> bytes(64);
    // C requires a repositioning between writing and reading the same stream, and the read has to
    // start at the first byte anyway.
    std::rewind(file);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

TEST(ProjectionRecord, UtmRecordTakesTheZonesMeridianAndTheHemisphereOfTheLatitude) {
    ProjectionRecord record{};
    projection_set_utm(&record, -69, -10);
    double p0, p1, p2, p3;
    projection_get_parameters(&record, &p0, &p1, &p2, &p3);
    EXPECT_EQ(PROJECTION_UTM, projection_get_type(&record));
    EXPECT_EQ(-69, p0);
    EXPECT_EQ(-10, p1);
    EXPECT_EQ(0, p2);
    EXPECT_EQ(0, p3);
    // Any longitude of the zone gives its central meridian.
    projection_set_utm(&record, -71.9, 3);
    // -71.9 is 108.1 degrees east of -180, and 108.1 / 6 is just over 18, which makes it zone 19
    // with its meridian at -69.
    EXPECT_EQ(-69, record.p0);
    ASSERT_EQ(1, projection_setup(&record));
    // Southern hemisphere: the false northing of 10 000 km.
    projection_set_utm(&record, -69, -10);
    // Setting the parameters does not make them current. The set-up has to be repeated, or the
    // conversion below would run on a record whose hemisphere differs from the one set up.
    ASSERT_EQ(1, projection_setup(&record));
    double x, y;
    ASSERT_EQ(0, projection_forward(&record, -69, -10, &x, &y));
    // Pi to eight decimals puts the meridian 9 mm off.
    EXPECT_NEAR(500000, x, 0.01);
    // Ten degrees south of the equator is about -1.1 million metres, so only a northing with the
    // offset added, near 8.9 million, passes.
    EXPECT_GT(y, 8000000);
    EXPECT_EQ(19, projection_utm_zone(-69));
    // 180 E is the edge of zones 60 and 1: zone 60, not a zone 61.
    EXPECT_EQ(60, projection_utm_zone(180));
    EXPECT_EQ(1, projection_utm_zone(-180));
    // 0 is no zone's number, so it can report a longitude that has none.
    EXPECT_EQ(0, projection_utm_zone(NAN));
    EXPECT_EQ(1, projection_available());
}

TEST(ProjectionRecord, StoredFormIsTheKindAndFourLittleEndianDoubles) {
    ProjectionRecord* mercator = projection_new_mercator(0, 0, 0, 0);
    std::vector<unsigned char> expected(PROJECTION_RECORD_BYTES, 0);
    // The kind takes four bytes, lowest first, so only the first is non-zero. The four parameters
    // are 0.0, whose bytes are all zero.
    expected[0] = 2;
    EXPECT_EQ(expected, storedForm(mercator));
    projection_free(mercator);

    ProjectionRecord* polar = projection_new_polar(1.0, -90, 0, 0);
    const std::vector<unsigned char> bytes = storedForm(polar);
    ASSERT_EQ(PROJECTION_RECORD_BYTES, bytes.size());
    // 1.0 is 0x3FF0000000000000, lowest byte first.
    const std::vector<unsigned char> one = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    // Four bytes of kind and eight of the first parameter make twelve. A big-endian or
    // native-order write on another machine would put 0x3F and 0xF0 at the wrong end.
    EXPECT_EQ(one, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12));
    projection_free(polar);
}

TEST(ProjectionRecord, WrittenRecordsReadBackSetUp) {
    // The three records are of different kinds, so setting up one does not displace another.
    std::vector<ProjectionRecord*> records = {projection_new_utm(-69, -10),
                                              projection_new_mercator(-70, 42, 500000, 1000),
                                              projection_new_polar(-45, 90, 2e6, 2e6)};
    FILE* file = std::tmpfile();
    for (ProjectionRecord* record : records)
        ASSERT_EQ(1, projection_write(record, file));
    std::rewind(file);
    for (ProjectionRecord* record : records) {
        ProjectionRecord* read = projection_read(file);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(record->kind, read->kind);
        EXPECT_EQ(record->p0, read->p0);
        EXPECT_EQ(record->p1, read->p1);
        EXPECT_EQ(record->p2, read->p2);
        EXPECT_EQ(record->p3, read->p3);
        // Reading also sets the record up, so a caller can convert with it at once.
        EXPECT_TRUE(projection_is_setup(read));
        projection_free(read);
        projection_free(record);
    }
    EXPECT_EQ(nullptr, projection_read(file));  // at the end
    std::fclose(file);
    EXPECT_EQ(0, projection_write(nullptr, nullptr));
}

TEST_F(ProjectionMessages, UnknownKindsAndRefusedSetUpsAreReportedAndGiveNoRecord) {
    // Only the first byte is given and the rest are zero, so the kind reads as 7, which no
    // projection has.
    unsigned char bytes[PROJECTION_RECORD_BYTES] = {7};
    EXPECT_EQ(nullptr, projection_decode(bytes));
    EXPECT_EQ("projection: projection type 7 unknown.\n", written());

    ProjectionRecord identity{};
    EXPECT_EQ(0, projection_setup(&identity));
    // The first line is the earlier message, still in the file. The second comes from the set-up
    // of kind 0, which a zeroed record has.
    EXPECT_EQ("projection: projection type 7 unknown.\n"
              "projection: internal: error: projection type (0) notknown.\n",
              written());

    // A longitude with no zone of GCTP's (zone 64) is refused.
    EXPECT_EQ(nullptr, projection_new_utm(200, 0));
    EXPECT_NE(std::string::npos, written().find("refused the set-up of a type 1 projection"));
    // NaN fits no range check in the ordinary way, since every ordered comparison with it is
    // false, so its refusal is tested separately.
    EXPECT_EQ(nullptr, projection_new_mercator(NAN, 0, 0, 0));

    // A truncated record is no record.
    FILE* file = std::tmpfile();
    // Twenty bytes reach only to the end of the second parameter.
    std::fwrite(bytes, 1, 20, file);
    std::rewind(file);
    EXPECT_EQ(nullptr, projection_read(file));
    std::fclose(file);
}

TEST(ProjectionRecord, FailedAndNonFiniteConversionsFail) {
    ProjectionRecord* mercator = projection_new_mercator(0, 0, 0, 0);
    double x = 0, y = 0;
    // The northing is infinite at the pole, so the call must report failure instead of handing
    // back a huge number as a coordinate.
    EXPECT_NE(0, projection_forward_radians(mercator, 0, M_PI / 2, &x, &y));  // the pole
    EXPECT_NE(0, projection_forward(mercator, NAN, 10, &x, &y));
    double lon = 0, lat = 0;
    EXPECT_NE(0, projection_inverse(mercator, INFINITY, 0, &lon, &lat));
    projection_free(mercator);
    ProjectionRecord blank{};
    // A record of kind 0 has no projection to call, and this code sets it apart from a conversion
    // that was tried and failed.
    EXPECT_EQ(PROJECTION_NO_CONVERSION, projection_forward(&blank, 0, 0, &x, &y));
    EXPECT_EQ(PROJECTION_NO_CONVERSION, projection_inverse(&blank, 0, 0, &lon, &lat));
}

TEST(ProjectionRecord, OnlyTheLastSetUpOfAKindIsCurrent) {
    ProjectionRecord* zone19 = projection_new_utm(-69, 10);
    ProjectionRecord* zone20 = projection_new_utm(-63, 10);
    ProjectionRecord* mercator = projection_new_mercator(0, 0, 0, 0);
    // Zone 20 was set up after zone 19 and took the place of the one UTM set-up, although zone
    // 19's record itself is unchanged.
    EXPECT_FALSE(projection_is_setup(zone19));
    EXPECT_TRUE(projection_is_setup(zone20));
    EXPECT_TRUE(projection_is_setup(mercator));  // another kind leaves UTM alone
    ASSERT_EQ(1, projection_setup(zone19));
    EXPECT_TRUE(projection_is_setup(zone19));
    EXPECT_FALSE(projection_is_setup(zone20));
    // The same zone in the other hemisphere is another set-up.
    ProjectionRecord south = *zone19;
    // The copy differs from the current record only in the sign of its latitude, -10 against 10,
    // which is enough to need another set-up. It lives on the stack, so the loop below frees only
    // the three records made by the constructors.
    south.p1 = -10;
    EXPECT_FALSE(projection_is_setup(&south));
    for (ProjectionRecord* record : {zone19, zone20, mercator})
        projection_free(record);
}

TEST(ProjectionRecord, DegreeFactorKeepsPiToEightDecimals) {
    // EXPECT_DOUBLE_EQ allows four units in the last place, far less than the gap between this pi
    // and M_PI, so a switch to full pi fails here. It would also move every coordinate converted
    // through degrees.
    EXPECT_DOUBLE_EQ(3.14159265 / 180.0, projection_deg_to_rad(1.0));
    EXPECT_DOUBLE_EQ(180.0 / 3.14159265, projection_rad_to_deg(1.0));
}

}  // namespace
