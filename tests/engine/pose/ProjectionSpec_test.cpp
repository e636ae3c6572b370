// Named projections: the catalogue, activation as the projection library
// sees it, conversions against PROJ, the degree texts and the distance,
// and the scene's current projection.

#include "engine/pose/ProjectionSpec.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <sstream>
#include <string>

#include "cutil/ErrorMessage.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "utilities/DottedAddress.h"

namespace {

// Runs the catalogue of named projections against a live address tree and against PROJ. The
// fixture attaches the category nodes and builds the catalogue before every test; the tests then
// reach projections by address text or by zone number. Because one active projection and the
// catalogue itself are shared by the whole process, what one test activates, deletes or counts is
// still there for the next. The later tests cover number formatting, distances, the HTML page and
// a scene that holds a projection by counting its uses.
class ProjectionSpecTest : public ::testing::Test {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        ProjectionSpec::init();
    }
    // Joins the names of a node's children with single spaces, in list order, stopping at the
    // first index that has no child. An address that is not found gives an empty string, so a
    // missing node shows up as a failed comparison and not as a crash.
    static std::string children(const char* address) {
        DottedAddress* node = DottedAddress::root()->find(address);
        std::string names;
        for (int i = 0; node && node->getChild(i); ++i)
            names += (i ? " " : "") + node->getChild(i)->getName();
        return names;
    }
    // The cast gives null for an item that is not a ProjectionSpec, so callers that dereference
    // the result rely on the address being in the catalogue.
    static ProjectionSpec* at(const char* address) {
        return dynamic_cast<ProjectionSpec*>(DottedAddress::root()->findItem(address));
    }
};

TEST_F(ProjectionSpecTest, CatalogueHangsBelowProjectionInItsOrder) {
    EXPECT_EQ("IDENTITY UTM MERCATOR POLAR", children(".PROJECTION"));
    std::string zones;
    for (int z = 1; z <= 60; ++z)
        zones += (z > 1 ? " ZONE" : "ZONE") + std::to_string(z);
    // Expects numeric order, so it needs a catalogue in which no zone has been deleted yet: a zone
    // that is rebuilt goes to the end of the list, as happens to zone 7 in the deletion test
    // further down.
    EXPECT_EQ(zones, children(".PROJECTION.UTM"));
    EXPECT_EQ("DEFAULT", children(".PROJECTION.MERCATOR"));
    EXPECT_EQ("NORTH SOUTH", children(".PROJECTION.POLAR"));

    const struct {
        const char* address;
        int kind;
        bool readOnly;
        double p0, p1;
    } entries[] = {
        {".PROJECTION.IDENTITY", ProjectionSpec::IDENTITY, true, 0, 0},
        {".PROJECTION.UTM.ZONE1", ProjectionSpec::UTM, false, -177, 0},
        {".PROJECTION.UTM.ZONE19", ProjectionSpec::UTM, false, -69, 0},
        {".PROJECTION.UTM.ZONE60", ProjectionSpec::UTM, false, 177, 0},
        {".PROJECTION.MERCATOR.DEFAULT", ProjectionSpec::MERCATOR, true, 0, 0},
        {".PROJECTION.POLAR.NORTH", ProjectionSpec::POLAR, true, 0, 90},
        {".PROJECTION.POLAR.SOUTH", ProjectionSpec::POLAR, true, 0, -90},
    };
    // For a UTM zone the first parameter is the central meridian, 6 * zone - 183: zone 1 gives
    // -177, zone 19 gives -69 and zone 60 gives 177. For the polar entries the second parameter is
    // the latitude of the pole.
    for (const auto& e : entries) {
        SCOPED_TRACE(e.address);
        ProjectionSpec* spec = at(e.address);
        ASSERT_NE(nullptr, spec);
        EXPECT_EQ(e.kind, spec->getType());
        EXPECT_EQ(e.readOnly, spec->isReadOnly());
        double p0, p1, p2, p3;
        spec->getParameters(p0, p1, p2, p3);
        EXPECT_EQ(e.p0, p0);
        EXPECT_EQ(e.p1, p1);
    }
    EXPECT_EQ(19, at(".PROJECTION.UTM.ZONE19")->getZone());
    EXPECT_EQ(0, at(".PROJECTION.POLAR.NORTH")->getZone());
    // A second init builds nothing more.
    ProjectionSpec::init();
    EXPECT_EQ("IDENTITY UTM MERCATOR POLAR", children(".PROJECTION"));
    EXPECT_EQ(60, DottedAddress::root()->find(".PROJECTION.UTM")->getNumChildren());
}

TEST_F(ProjectionSpecTest, LongitudeZones) {
    const struct {
        double longitude;
        int zone;
    } cases[] = {{-180, 1}, {-174, 1}, {-173.9, 2}, {-70, 19}, {0, 30}, {0.1, 31},
                 {180, 60}, {200, 60}, {-400, 1}, {NAN, 1}};
    // Zones are 6 degrees wide counted from -180, and a longitude on a boundary belongs to the
    // zone west of it: -174 is still zone 1 and 0 is zone 30, while 0.1 is zone 31. For -70, 110 /
    // 6 is 18.3, hence zone 19. Values outside the range are held at 1 or 60 and not wrapped
    // round, and NAN falls to 1.
    for (const auto& c : cases)
        EXPECT_EQ(c.zone, ProjectionSpec::longToUTM(c.longitude)) << c.longitude;
}

TEST_F(ProjectionSpecTest, ActivationAnswersWhetherItSetUpTheLibrary) {
    ProjectionSpec* zone19 = ProjectionSpec::utmZone(19);
    // The argument forces a fresh set-up. A false result therefore has two meanings: the
    // projection was active already, as on the next line, or the set-up was refused, as in the
    // test of zone 64.
    ASSERT_TRUE(zone19->activate(true));
    EXPECT_FALSE(zone19->activate(false));  // already active
    EXPECT_TRUE(zone19->activate(true));
    EXPECT_EQ(zone19, ProjectionSpec::getActive());
    EXPECT_TRUE(zone19->isActive());
    ProjectionSpec* identity = ProjectionSpec::getIdentity();
    // No force is needed here, because a different projection is active. Activating one takes the
    // mark from the other, so zone 19 no longer counts as active.
    EXPECT_TRUE(identity->activate(false));
    EXPECT_EQ(identity, ProjectionSpec::getActive());
    EXPECT_FALSE(zone19->isActive());
}

TEST_F(ProjectionSpecTest, IdentityPassesPointsThroughBothWays) {
    ProjectionSpec* identity = ProjectionSpec::getIdentity();
    double x = 0, y = 0;
    // Exact equality holds because identity does no arithmetic. The inverse takes 123456.5 just as
    // well, so no range of degrees is applied.
    ASSERT_TRUE(identity->apply(-70.5, 42.25, x, y));
    EXPECT_EQ(-70.5, x);
    EXPECT_EQ(42.25, y);
    ASSERT_TRUE(identity->invert(123456.5, -7.25, x, y));
    EXPECT_EQ(123456.5, x);
    EXPECT_EQ(-7.25, y);
}

// Two projections of one kind share the library's set-up: each conversion
// must still give its own projection's numbers, whichever ran last.
TEST_F(ProjectionSpecTest, AlternatingProjectionsOfOneKindEachGiveTheirOwnNumbers) {
    // The peers live in a PROJ context of their own, so whatever set-up the conversions under test
    // share cannot affect the expected values.
    PJ_CONTEXT* context = proj_context_create();
    PJ* peer19 = proj_create(context, "+proj=utm +zone=19 +ellps=WGS84");
    PJ* peer20 = proj_create(context, "+proj=utm +zone=20 +ellps=WGS84");
    ProjectionSpec* zone19 = ProjectionSpec::utmZone(19);
    ProjectionSpec* zone20 = ProjectionSpec::utmZone(20);
    for (int round = 0; round < 3; ++round) {
        for (auto [spec, peer] : {std::pair{zone19, peer19}, std::pair{zone20, peer20}}) {
            double x = 0, y = 0;
            // The point lies 2.5 degrees east of zone 19's meridian at -69 and 3.5 degrees west of
            // zone 20's at -63. The eastings fall on opposite sides of 500000, so numbers from the
            // wrong zone would miss the 5 cm tolerance by far.
            ASSERT_TRUE(spec->apply(-66.5, 44.0, x, y));
            const PJ_XY expected =
                proj_trans(peer, PJ_FWD, proj_coord(proj_torad(-66.5), proj_torad(44.0), 0, 0)).xy;
            EXPECT_NEAR(expected.x, x, 0.05);
            EXPECT_NEAR(expected.y, y, 0.05);
        }
        // The inverse of the other zone, without activating it first.
        double lon = 0, lat = 0;
        // Zone 20 converted last in the loop above, so this call has to bring zone 19's set-up
        // back by itself. The tolerance of 2e-6 degrees is about 0.2 m of latitude.
        ASSERT_TRUE(zone19->invert(376259.619, 4678623.248, lon, lat));
        EXPECT_NEAR(-70.5, lon, 2e-6);
        EXPECT_NEAR(42.25, lat, 2e-6);
    }
    // The projection objects go before the context they were created in.
    proj_destroy(peer19);
    proj_destroy(peer20);
    proj_context_destroy(context);
}

TEST_F(ProjectionSpecTest, ARefusedSetUpLeavesNothingActiveAndConvertsNothing) {
    // The output setting outlasts this test, so the last line puts stderr back. The checks in
    // between are EXPECTs, which carry on after a failure and so still reach that line.
    error_set_output("/dev/null");
    ProjectionSpec zone64("", false);
    zone64.setParameters(ProjectionSpec::UTM, 200, 0, 0, 0);  // zone 64: no zone of GCTP
    // Makes a valid zone active first. Only then does the null below show that a refused set-up
    // also clears the previous projection and does not leave it standing.
    ProjectionSpec::utmZone(19)->activate(true);
    EXPECT_FALSE(zone64.activate(true));
    EXPECT_EQ(nullptr, ProjectionSpec::getActive());
    double x = -1, y = -1;
    EXPECT_FALSE(zone64.apply(-70.5, 42.25, x, y));
    EXPECT_FALSE(zone64.invert(376259.619, 4678623.248, x, y));

    ProjectionSpec unknown("", false);
    // Type 7 is none of the kinds, so it is refused in the same way as a zone that is out of
    // range.
    unknown.setParameters(7, 0, 0, 0, 0);
    EXPECT_FALSE(unknown.activate(true));
    EXPECT_FALSE(unknown.apply(1, 2, x, y));
    EXPECT_EQ(nullptr, ProjectionSpec::getActive());

    // A point that has no image fails too.
    ProjectionSpec* mercator = at(".PROJECTION.MERCATOR.DEFAULT");
    EXPECT_FALSE(mercator->apply(NAN, 10, x, y));
    // The failed point does not spoil the projection: the next good point converts.
    EXPECT_TRUE(mercator->apply(10, 10, x, y));
    error_set_output("stderr");
}

TEST_F(ProjectionSpecTest, DeletedProjectionsLeaveNoMarkBehind) {
    ProjectionSpec* zone7 = ProjectionSpec::utmZone(7);
    ASSERT_TRUE(zone7->activate(true));
    // Deleting the active projection must clear the active pointer, which would otherwise dangle,
    // and must take its node out of the address tree.
    delete zone7;
    EXPECT_EQ(nullptr, ProjectionSpec::getActive());
    EXPECT_EQ(nullptr, DottedAddress::root()->find(".PROJECTION.UTM.ZONE7"));
    // The zone is built again on demand, at the end of the list.
    ProjectionSpec* rebuilt = ProjectionSpec::utmZone(7);
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_STREQ(".PROJECTION.UTM.ZONE7", rebuilt->addressText());
    EXPECT_EQ(7, rebuilt->getZone());
    // Building on demand is limited to zones 1 to 60; the numbers just outside give null.
    EXPECT_EQ(nullptr, ProjectionSpec::utmZone(0));
    EXPECT_EQ(nullptr, ProjectionSpec::utmZone(61));
}

TEST_F(ProjectionSpecTest, UsesAndReadOnlyRefuseDeletion) {
    ProjectionSpec* zone3 = ProjectionSpec::utmZone(3);
    // An empty text means that deletion is allowed; any other text is the message for the user.
    EXPECT_EQ("", zone3->deletionRefusal("UTM.ZONE3"));
    zone3->addUse();
    zone3->addUse();
    // Two uses less one leaves one, so the zone still refuses deletion.
    zone3->releaseUse();
    EXPECT_EQ("Cannot delete UTM.ZONE3 because it is in use.\n", zone3->deletionRefusal("UTM.ZONE3"));
    zone3->releaseUse();
    zone3->releaseUse();  // not below zero
    EXPECT_EQ(0, zone3->getUseCount());
    EXPECT_EQ("Cannot delete MERCATOR.DEFAULT because it is read-only.\n",
              at(".PROJECTION.MERCATOR.DEFAULT")->deletionRefusal("MERCATOR.DEFAULT"));
}

TEST_F(ProjectionSpecTest, DegreeTexts) {
    using P = ProjectionSpec;
    const struct {
        double angle;
        int flags;
        const char* degMinSec;
        const char* minSec;
        int degrees;
    } cases[] = {
        {45.5, P::LATITUDE, "45`30'00.00\"N", "30'00.00\"N", 45},
        {0.5, P::LATITUDE, "00`30'00.00\"N", "30'00.00\"N", 0},
        {-0.5, P::LATITUDE, "00`30'00.00\"S", "30'00.00\"S", 0},
        {-42.2575, P::LATITUDE, "42`15'27.00\"S", "15'27.00\"S", 42},
        {91, P::LATITUDE, "00`00'00.00\"N", "00'00.00\"N", 0},
        {NAN, P::LATITUDE, "00`00'00.00\"N", "00'00.00\"N", 0},
        {-70.25, 0, "070`15'00.00\"W", "15'00.00\"W", 70},
        {12.75, 0, "012`45'00.00\"E", "45'00.00\"E", 12},
        {181, 0, "000`00'00.00\"W", "00'00.00\"W", 0},
        {45.5, P::LATITUDE | P::ESCAPE_QUOTE, "45`30'00.00\\\"N", "30'00.00\\\"N", 45},
        {181, P::ESCAPE_QUOTE, "000`00'00.00\\\"W", "00'00.00\\\"W", 0},
    };
    // Latitudes pad the degrees to two digits and longitudes to three. The letter alone carries
    // the sign, which is how -0.5 stays distinct from 0.5. Angles out of range give zeros, with N
    // for a latitude and W for a longitude. Degrees starts at -1 so that a zero really written can
    // be told from one left alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degMinSec);
        EXPECT_EQ(c.degMinSec, P::formatDegMinSec(c.angle, c.flags));
        int degrees = -1;
        EXPECT_EQ(c.minSec, P::formatMinSec(c.angle, degrees, c.flags));
        EXPECT_EQ(c.degrees, degrees);
    }
    int d, m, letter;
    float s;
    // 0.2575 degrees is 15.45 minutes, and 0.45 minutes is 27 seconds. The seconds are a float,
    // hence the tolerance.
    P::splitDegMinSec(-70.2575, d, m, s, letter, 0);
    EXPECT_EQ(70, d);
    EXPECT_EQ(15, m);
    EXPECT_NEAR(27.0, s, 1e-3);
    EXPECT_EQ('W', letter);
    P::splitDegMinSec(95, d, m, s, letter, P::LATITUDE);
    EXPECT_EQ(0, d);
    EXPECT_EQ(0, m);
    EXPECT_EQ(0.0f, s);
    EXPECT_EQ('N', letter);
}

TEST_F(ProjectionSpecTest, GreatCircleDistanceCountsNauticalMilesOf1852Metres) {
    using P = ProjectionSpec;
    // A point must lie exactly 0 from itself, even where rounded sines and cosines do not add up
    // to 1.
    for (double lat : {0.0, 42.25, -89.9, 60.123456789, 90.0})
        for (double lon : {-70.5, 0.0, 179.99, 13.37})
            EXPECT_EQ(0.0, P::greatCircleDistance(lat, lon, lat, lon)) << lat << " " << lon;
    // One minute of latitude is one mile, 1852 m; the next line takes a thousandth of that, where
    // a formula that loses digits at short range would show.
    EXPECT_NEAR(1852.0, P::greatCircleDistance(10.0, 5.0, 10.0 + 1.0 / 60, 5.0), 1e-6);
    EXPECT_NEAR(1.852, P::greatCircleDistance(10.0, 5.0, 10.0 + 1.0 / 60000, 5.0), 1e-9);
    EXPECT_NEAR(90 * 60 * 1852.0, P::greatCircleDistance(0, 0, 90, 0), 1e-6);
    EXPECT_NEAR(180 * 60 * 1852.0, P::greatCircleDistance(0, 0, 0, 180), 1e-6);
    // The final false says that the angles are in radians already.
    EXPECT_NEAR(1852.0, P::greatCircleDistance(0, 0, 0, M_PI / 180 / 60, false), 1e-6);
    EXPECT_DOUBLE_EQ(M_PI, P::degToRad(180));
    EXPECT_DOUBLE_EQ(180, P::radToDeg(M_PI));
}

TEST_F(ProjectionSpecTest, HtmlInfoByKind) {
    const struct {
        int kind;
        double p0, p1, p2, p3;
        const char* page;
    } cases[] = {
        {0, 1, 2, 3, 4, "<h2>ProjectionSpec:</h2>Projection type: None<br>"},
        {1, -69, -10, 0, 0,
         "<h2>ProjectionSpec:</h2>Projection type: UTM<br>Zone: 19<br>Center longitude: -69<br>"},
        {2, -70.123456789, 42, 500000, 1000,
         "<h2>ProjectionSpec:</h2>Projection type: Mercator<br>"
         "Center longitude,latitude: -70.1235,42<br>Offset x0,y0: 500000,1000<br>"},
        {3, 0, -90, 0, 0,
         "<h2>ProjectionSpec:</h2>Projection type: Polar Stereo<br>"
         "Center longitude,latitude: 0,-90<br>Offset x0,y0: 0,0<br>"},
        {4, 0, 0, 0, 0, "<h2>ProjectionSpec:</h2>Projection type: Unknown<br>"},
        {9, 0, 0, 0, 0, "<h2>ProjectionSpec:</h2>Projection type: "},
    };
    for (const auto& c : cases) {
        ProjectionSpec spec("", false);
        // Kind 4 prints Unknown, while kind 9 has no name and ends the page after the label. The
        // UTM page derives zone 19 from the longitude -69.
        spec.setParameters(c.kind, c.p0, c.p1, c.p2, c.p3);
        std::ostringstream page;
        page.precision(12);  // the page keeps its own six digits
        spec.htmlInfo(page, 2);
        EXPECT_EQ(c.page, page.str());
    }
}

TEST_F(ProjectionSpecTest, SceneKeepsOneProjectionUnlessForcedAndCountsItsUse) {
    Scene3D scene(0, nullptr);
    ProjectionSpec* zone19 = ProjectionSpec::utmZone(19);
    ProjectionSpec* mercator = at(".PROJECTION.MERCATOR.DEFAULT");
    EXPECT_EQ(nullptr, scene.getCurrentProjection());
    EXPECT_STREQ("<unknown>", scene.getProjectionName());

    // Zero means that the scene now has the projection asked for, and 1 that it kept its old one.
    // Setting the same projection again also gives 0 but adds no second use.
    EXPECT_EQ(0, scene.setProjection(zone19, false));
    EXPECT_EQ(zone19, scene.getCurrentProjection());
    EXPECT_STREQ("UTM.ZONE19", scene.getProjectionName());
    EXPECT_EQ(1, zone19->getUseCount());
    EXPECT_EQ(0, scene.setProjection(zone19, false));  // the same one
    EXPECT_EQ(1, zone19->getUseCount());

    EXPECT_EQ(1, scene.setProjection(mercator, false));
    EXPECT_EQ(zone19, scene.getCurrentProjection());
    // Forcing moves the use along with the projection: zone 19 drops to 0 and Mercator rises to 1.
    EXPECT_EQ(0, scene.setProjection(mercator, true));
    EXPECT_EQ(mercator, scene.getCurrentProjection());
    EXPECT_STREQ("MERCATOR.DEFAULT", scene.getProjectionName());
    EXPECT_EQ(0, zone19->getUseCount());
    EXPECT_EQ(1, mercator->getUseCount());

    // A name longer than the buffer grows it.
    ProjectionSpec longName(std::string(300, 'n'), false);
    longName.setParameters(ProjectionSpec::MERCATOR, 0, 0, 0, 0);
    DottedAddress::root()->find(".PROJECTION.MERCATOR")->addChild(longName.getAddress());
    EXPECT_EQ(0, scene.setProjection(&longName, true));
    EXPECT_EQ("MERCATOR." + std::string(300, 'n'), scene.getProjectionName());

    // The scene is declared before longName and so is destroyed after it. Letting go here keeps
    // the scene from holding a projection that no longer exists.
    EXPECT_EQ(0, scene.setProjection(nullptr, true));
    EXPECT_EQ(nullptr, scene.getCurrentProjection());
    EXPECT_STREQ("<unknown>", scene.getProjectionName());
    EXPECT_EQ(0, mercator->getUseCount());
    EXPECT_EQ(0, longName.getUseCount());
}

}  // namespace
