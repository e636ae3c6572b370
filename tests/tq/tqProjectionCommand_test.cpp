// tq projection in a real interpreter: its forms and exact messages, the
// conversions against PROJ, and deletions refused while a projection is
// in use, through both commands that delete.

#include <gtest/gtest.h>
#include <proj.h>
#include <tcl.h>

#include <cstdlib>
#include <string>

#include "cutil/ErrorMessage.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "tests/tq/TqCommandTestSupport.h"

namespace {

// Checks the tq projection command from its usage text to the numbers it computes, with a scene
// present except in the last test. Scripts create, apply, invert, set and delete projections, and
// the tests compare the answers with fixed text or with a conversion done directly through PROJ.
// Two pieces of state matter throughout: the active ProjectionSpec, which must not outlive a
// deletion or a failed set-up, and the scene's own projection, which blocks deletion while it is
// held. The projection tree is shared too, so tests remove what they add or rebuild what they
// delete.
const std::string projectionUsage =
    "Incorrect use of projection subcommand.  Usage options:\n"
    "tq projection init\n"
    "tq projection apply <name> <longitude> <latitude>\n"
    "tq projection invert <name> <easting> <northing>\n"
    "tq projection create <parent> <newname> <type> <center_long> <center_lat>\n"
    "tq projection delete <name>\n"
    "tq projection list [<name>]\n"
    "tq projection set <name>\n"
    "tq projection longToUTM <longitude>\n";

class TqProjectionTest : public TqSceneInterpTest {
protected:
    // Error output goes to /dev/null during each test, as many of them provoke refusals on
    // purpose; TearDown points it back to stderr.
    void SetUp() override {
        CategoryNodes::attachToRoot();
        TqSceneInterpTest::SetUp();
        error_set_output("/dev/null");
    }
    // The scene has to let go first: a projection in use refuses deletion, and the catch would
    // hide that and leave the name for the next test. The loop covers children of MERCATOR only,
    // so a test that creates one elsewhere, such as POLAR.p2, deletes it itself.
    void TearDown() override {
        scene.setProjection(nullptr, true);
        eval("foreach n {p1 p2 p3} {catch {tq projection delete MERCATOR.$n}}");
        TqSceneInterpTest::TearDown();
        error_set_output("stderr");
    }
    // The two numbers of a pair answer.
    void pair(double& first, double& second) {
        // The first strtod stops at the blank and leaves end there; the second skips the blank and
        // reads on. Text that is not a number reads as 0, so callers assert TCL_OK before asking
        // for the pair.
        char* end = nullptr;
        first = std::strtod(result.c_str(), &end);
        second = std::strtod(end, nullptr);
    }
};

TEST_F(TqProjectionTest, WrongFormsAnswerTheUsage) {
    // Both too few and too many words are refused. The delete with an extra word must not remove
    // zone 5, which the listing test expects to find.
    for (const char* script :
         {"tq projection", "tq projection init x", "tq projection apply", "tq projection bogus",
          "tq projection bogus IDENTITY", "tq projection create MERCATOR p1 Mercator 0",
          "tq projection apply IDENTITY 1", "tq projection invert IDENTITY 1 2 3",
          "tq projection delete UTM.ZONE5 now", "tq projection longToUTM 1 2"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(TCL_ERROR, eval(script));
        EXPECT_EQ(projectionUsage, result);
    }
}

TEST_F(TqProjectionTest, MessagesOfRefusedNamesAndTypes) {
    // Some messages end in a newline and others do not, and the comparison is exact. Type names
    // are case-sensitive, so mercator is refused where Mercator is accepted. UTM and .Posable
    // exist without being projections and get a different answer from nowhere, which does not
    // resolve at all.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"tq projection create MERCATOR p1 mercator 0 0",
         "Invalid projection type mercator.  Must be UTM, Mercator, or Polar.\n"},
        {"tq projection delete MERCATOR.DEFAULT",
         "Cannot delete MERCATOR.DEFAULT because it is read-only.\n"},
        {"tq projection delete IDENTITY", "Cannot delete IDENTITY because it is read-only.\n"},
        {"tq projection apply UTM 1 2", "Invalid projection: UTM"},
        {"tq projection set .Posable", "Invalid projection: .Posable"},
        {"tq projection apply nowhere 1 2", "Invalid address: nowhere"},
        {"tq projection create MERCATOR {} Mercator 0 0", "Invalid name.  Name cannot be empty."},
        {"tq projection create MERCATOR a.b Mercator 0 0",
         "Invalid name a.b.  Name cannot contain dots."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(TCL_ERROR, eval(c.script));
        EXPECT_EQ(c.message, result);
    }
}

TEST_F(TqProjectionTest, ListsAndZonesAfterInit) {
    ASSERT_EQ(TCL_OK, eval("tq projection init"));
    EXPECT_EQ("", result);
    ASSERT_EQ(TCL_OK, eval("tq projection list"));
    // Without a name, list answers the top level in this fixed order; with the name of a group it
    // answers that group's children, as full addresses.
    EXPECT_EQ(".PROJECTION.IDENTITY .PROJECTION.UTM .PROJECTION.MERCATOR .PROJECTION.POLAR",
              result);
    ASSERT_EQ(TCL_OK, eval("tq projection list UTM"));
    std::string zones;
    // Zones are expected in numeric order, so ZONE10 follows ZONE9 and not ZONE1. The blank goes
    // in front of every zone but the first, which leaves none at the end.
    for (int z = 1; z <= 60; ++z)
        zones += (z > 1 ? " " : "") + std::string(".PROJECTION.UTM.ZONE") + std::to_string(z);
    EXPECT_EQ(zones, result);
    ASSERT_EQ(TCL_OK, eval("tq projection list .PROJECTION.POLAR"));
    EXPECT_EQ(".PROJECTION.POLAR.NORTH .PROJECTION.POLAR.SOUTH", result);
    // Zones are six degrees wide and counted from -180: (-70 + 180) / 6 is 18.33, so the longitude
    // falls in the nineteenth.
    ASSERT_EQ(TCL_OK, eval("tq projection longToUTM -70"));
    EXPECT_EQ(".PROJECTION.UTM.ZONE19", result);
}

TEST_F(TqProjectionTest, ApplyAndInvertAgreeWithPeer) {
    ASSERT_EQ(TCL_OK, eval("tq projection apply IDENTITY -70.5 42.25"));
    EXPECT_EQ("-70.500000000000 42.250000000000", result);

    // The same conversion is done without the command, to have an independent result. PROJ takes
    // the angles in radians here, hence proj_torad.
    PJ_CONTEXT* context = proj_context_create();
    PJ* peer = proj_create(context, "+proj=utm +zone=19 +ellps=WGS84");
    const PJ_XY expected =
        proj_trans(peer, PJ_FWD, proj_coord(proj_torad(-70.5), proj_torad(42.25), 0, 0)).xy;
    // The coordinates were returned by value, so the projection can go now; it is destroyed before
    // the context it was created in.
    proj_destroy(peer);
    proj_context_destroy(context);
    // The peer is itself held to known numbers, to the millimetre, so one that failed to set up
    // cannot pass as the reference.
    EXPECT_NEAR(376259.619, expected.x, 0.001);
    EXPECT_NEAR(4678623.248, expected.y, 0.001);

    ASSERT_EQ(TCL_OK, eval("tq projection apply UTM.ZONE19 -70.5 42.25"));
    double x, y;
    pair(x, y);
    // The command is allowed five centimetres, more than the millimetre asked of the peer.
    EXPECT_NEAR(expected.x, x, 0.05);
    EXPECT_NEAR(expected.y, y, 0.05);
    // Twelve decimals, fixed.
    EXPECT_EQ(result.size(), result.find('.') + 13 + result.substr(result.find(' ')).size());

    // Another zone in between does not lend its numbers to the inverse.
    ASSERT_EQ(TCL_OK, eval("tq projection apply UTM.ZONE20 -70.5 42.25"));
    // std::to_string keeps six decimals, a micrometre, so the rounding does not show in the
    // result. The tolerance of 2e-6 degrees below is about 0.2 metres of latitude.
    ASSERT_EQ(TCL_OK, eval("tq projection invert UTM.ZONE19 " + std::to_string(x) + " " + std::to_string(y)));
    double lon, lat;
    pair(lon, lat);
    EXPECT_NEAR(-70.5, lon, 2e-6);
    EXPECT_NEAR(42.25, lat, 2e-6);
}

TEST_F(TqProjectionTest, CreatedProjectionsConvertAndDelete) {
    ASSERT_EQ(TCL_OK, eval("tq projection create MERCATOR p1 Mercator -70 42"));
    EXPECT_EQ(".PROJECTION.MERCATOR.p1", result);
    ASSERT_EQ(TCL_OK, eval("tq projection apply MERCATOR.p1 -70 42"));
    double x, y;
    pair(x, y);
    EXPECT_NEAR(0, x, 0.01);  // the centre meridian
    // The parent may be given as a full address or, as for p1, by its short name.
    ASSERT_EQ(TCL_OK, eval("tq projection create .PROJECTION.POLAR p2 Polar 0 -90"));
    ASSERT_EQ(TCL_OK, eval("tq projection apply .PROJECTION.POLAR.p2 0 -90"));
    pair(x, y);
    // Pi to eight decimals leaves the pole a centimetre from the centre.
    EXPECT_NEAR(0, x, 0.02);
    EXPECT_NEAR(0, y, 0.02);
    ASSERT_EQ(TCL_OK, eval("tq projection delete POLAR.p2"));
    // After the delete the address no longer resolves, so the error is about the address and not
    // about a failed conversion.
    EXPECT_EQ(TCL_ERROR, eval("tq projection apply POLAR.p2 0 0"));
    EXPECT_EQ("Invalid address: POLAR.p2", result);
}

TEST_F(TqProjectionTest, ARefusedSetUpIsAnErrorNamingTheProjection) {
    // By the zone rule, (200 + 180) / 6 is 63.33, which gives 64, and UTM ends at 60. Creation
    // still succeeds; the set-up fails only when the projection is first used.
    ASSERT_EQ(TCL_OK, eval("tq projection create MERCATOR p3 UTM 200 0"));  // zone 64
    // A working zone is applied first so that its set-up is there to be misused. If the refused
    // projection left it active, the next conversion would answer with zone 19's numbers under the
    // wrong name.
    ASSERT_EQ(TCL_OK, eval("tq projection apply UTM.ZONE19 -70.5 42.25"));
    EXPECT_EQ(TCL_ERROR, eval("tq projection apply MERCATOR.p3 -70.5 42.25"));
    EXPECT_EQ("MERCATOR.p3 cannot project -70.5 42.25.", result);
    EXPECT_EQ(TCL_ERROR, eval("tq projection invert MERCATOR.p3 376259.619 4678623.248"));
    EXPECT_EQ("MERCATOR.p3 cannot invert 376259.619 4678623.248.", result);
    // A failed set-up leaves no projection active, neither the refused one nor the one before it.
    EXPECT_EQ(nullptr, ProjectionSpec::getActive());
    // A coordinate that is not a number is answered as an error, not as a pair with nan in it.
    EXPECT_EQ(TCL_ERROR, eval("tq projection apply MERCATOR.DEFAULT nan 1"));
    EXPECT_EQ("MERCATOR.DEFAULT cannot project nan 1.", result);
}

TEST_F(TqProjectionTest, SetRefusesASecondProjectionAndInUseRefusesDeletion) {
    ASSERT_EQ(TCL_OK, eval("tq projection create MERCATOR p1 Mercator 0 0"));
    ASSERT_EQ(TCL_OK, eval("tq projection set MERCATOR.p1"));
    EXPECT_EQ("", result);
    EXPECT_STREQ("MERCATOR.p1", scene.getProjectionName());
    // Asking again for the projection the scene already has is no conflict, and words after the
    // name are ignored.
    ASSERT_EQ(TCL_OK, eval("tq projection set MERCATOR.p1 extra words"));

    // The scene keeps its first projection until it is told to let go; a request for another is an
    // error that names both and changes nothing.
    EXPECT_EQ(TCL_ERROR, eval("tq projection set UTM.ZONE19"));
    EXPECT_EQ("UTM.ZONE19 was requested, but MERCATOR.p1 is active.", result);
    EXPECT_STREQ("MERCATOR.p1", scene.getProjectionName());

    EXPECT_EQ(TCL_ERROR, eval("tq projection delete MERCATOR.p1"));
    EXPECT_EQ("Cannot delete MERCATOR.p1 because it is in use.\n", result);
    // The general address command must respect the same rule, or it would delete the projection
    // from under the scene. Each message repeats the address as typed, here with the PROJECTION
    // part.
    EXPECT_EQ(TCL_ERROR, eval("tq address delete PROJECTION.MERCATOR.p1"));
    EXPECT_EQ("Cannot delete PROJECTION.MERCATOR.p1 because it is in use.\n", result);
    ASSERT_EQ(TCL_OK, eval("tq address exists PROJECTION.MERCATOR.p1"));
    EXPECT_EQ("1", result);

    // Once the scene lets go, the script's projection may go either way.
    scene.setProjection(nullptr, true);
    ASSERT_EQ(TCL_OK, eval("tq address delete PROJECTION.MERCATOR.p1"));
    // The lookup must answer 0, which shows that the address command removed the node and did not
    // merely report success.
    ASSERT_EQ(TCL_OK, eval("tq address exists PROJECTION.MERCATOR.p1"));
    EXPECT_EQ("0", result);
}

TEST_F(TqProjectionTest, DeletedZoneIsBuiltAgainByLongToUTM) {
    // Applying makes the zone active but does not put it in use by the scene, so the delete that
    // follows is allowed. It must also clear the active pointer, which would otherwise refer to a
    // deleted object.
    ASSERT_EQ(TCL_OK, eval("tq projection apply UTM.ZONE19 -70.5 42.25"));
    ASSERT_EQ(TCL_OK, eval("tq projection delete UTM.ZONE19"));
    EXPECT_EQ(nullptr, ProjectionSpec::getActive());
    // Apply does not bring a missing zone back; longToUTM does, under the same address, and the
    // zone then converts again.
    EXPECT_EQ(TCL_ERROR, eval("tq projection apply UTM.ZONE19 -70.5 42.25"));
    ASSERT_EQ(TCL_OK, eval("tq projection longToUTM -70"));
    EXPECT_EQ(".PROJECTION.UTM.ZONE19", result);
    ASSERT_EQ(TCL_OK, eval("tq projection apply UTM.ZONE19 -70.5 42.25"));
    // Zones are the program's own: the address command leaves them alone.
    EXPECT_EQ(TCL_ERROR, eval("tq address delete PROJECTION.UTM.ZONE19"));
}

// Uses the plain interpreter fixture because TqProjectionTest brings a scene with it.
TEST_F(TqInterpTest, ProjectionSetWithoutASceneIsAnError) {
    // A scene left over from another test would make the command succeed, so its absence is
    // asserted first. IDENTITY is a valid projection, which leaves the missing scene as the reason
    // for the error.
    ASSERT_EQ(nullptr, Scene3D::instance());
    EXPECT_EQ(TCL_ERROR, eval("tq projection set IDENTITY"));
    EXPECT_EQ("tq projection: no scene", result);
}

}  // namespace
