// A line set following a vehicle log keeps the log, its kind and the size
// through `tq savescene`: saved, loaded from a copy of its folder into the
// emptied scene, it follows the same log to the same points, and saves
// again the same. A point set made in the viewer is saved to a file of its
// own first, which the scene names.

#include <gtest/gtest.h>
#include <tcl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Scene3D.h"
#include "geodata/DataLines.h"
#include "geodata/DataPoints.h"
#include "tests/support/SceneRoundTrip.h"
#include "tq/tqCommandInterface.h"

// Two line sets share one log: "remus" is given a kind and a size, "plainlog" neither, so explicit
// values and defaults are checked side by side after each load.
TEST(SavedState, ALineSetKeepsTheVehicleLogItFollows) {
    CategoryNodes::attachToRoot();
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = Tcl_CreateInterp();
    ASSERT_EQ(commands.createCommand(tcl), 0);
    {
        SceneRoundTrip trip(tcl, scene);
        std::filesystem::create_directory(trip.source.path / "logs");
        // The fourth number of a record comes back negated as the point's z: 10.0 in the first
        // gives -10.0, 14.0 in the third gives -14.0. The blank in the file name has to survive
        // saving and loading too.
        trip.source.write("logs/remus log.txt",
                          "41.5, -70.5, 12:00:00.0, 10.0, 0.0, 0.25,\n"
                          "41.501, -70.5, 12:00:01.0, 12.0, 0.0, 0.5,\n"
                          "41.502, -70.5, 12:00:02.0, 14.0, 0.0, 0.75,\n");
        ASSERT_EQ(trip.load("<TQ><Object type='DataLines' label='remus' datafile='logs/remus log.txt' "
                            "datatype='Remus' size='2.5'/><Object type='DataLines' label='plainlog' "
                            "datafile='logs/remus log.txt'/></TQ>"),
                  TCL_OK)
            << trip.result << trip.errors;
        // Objects are looked up by name on each call, since the reload empties the scene and
        // pointers from the first call would no longer be good. A failed ASSERT leaves only this
        // lambda, not the whole test.
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            auto* remus = dynamic_cast<DataLines*>(scene.findObjectByName("remus"));
            auto* plain = dynamic_cast<DataLines*>(scene.findObjectByName("plainlog"));
            ASSERT_NE(remus, nullptr);
            ASSERT_NE(plain, nullptr);
            // Only "remus" gets idle passes before its points are counted; "plainlog" is checked
            // just for its kind and scale.
            for (int pass = 0; pass < 5; ++pass)
                remus->Idle(0.0);
            EXPECT_EQ(remus->getDataType(), 1);
            EXPECT_EQ(plain->getDataType(), 0);
            EXPECT_EQ(remus->getSizeMode(), unsigned(GeoData::SIZE_CONSTANT));
            EXPECT_EQ(remus->getSizeScale(), 2.5f);
            EXPECT_EQ(plain->getSizeScale(), 1.0f);
            ASSERT_EQ(remus->getLinePointCount(0), 3);
            // Points lie flat, three doubles each, so index 2 is the z of the first point and 8 =
            // 2 * 3 + 2 that of the third.
            EXPECT_EQ(remus->getLinePoints(0)[2], -10.0);
            EXPECT_EQ(remus->getLinePoints(0)[8], -14.0);
        };
        check("loaded");
        ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
        // The path must stay relative to the scene's folder, because the reload reads from a copy
        // of that folder.
        EXPECT_NE(trip.saved.find("datafile=\"logs/remus log.txt\" datatype=\"Remus\" size=\"2.5\""),
                  std::string::npos)
            << trip.saved;
        check("reloaded");
        EXPECT_EQ(trip.saveAgain(), trip.saved);
    }
    // The inner block ends first, so the trip, which was given this interpreter, is gone before it
    // is deleted.
    Tcl_DeleteInterp(tcl);
}

TEST(SavedState, APointSetMadeInTheViewerIsSavedToAFileOfItsOwn) {
    CategoryNodes::attachToRoot();
    Scene3D scene{0, nullptr};
    tqCommandInterface commands;
    Tcl_Interp* tcl = Tcl_CreateInterp();
    ASSERT_EQ(commands.createCommand(tcl), 0);
    // The working folder belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    {
        SceneRoundTrip trip(tcl, scene);
        // Its file is named in the working folder: the scene's, here.
        std::filesystem::current_path(trip.source.path);
        // These values must come back exactly. A float would spoil the second record: near
        // 1700000000 its steps are 128 wide, near 7000000 they are 0.5, so .25 and .125 would be
        // lost.
        const double records[3][3] = {{1.5, 2.5, -3.5}, {1700000000.25, 7000000.125, -0.001}, {-4, 5e-3, 12}};
        for (const char* script :
             {"tq newobject DataPoints made_pts", "tq tellObject made_pts init 3",
              "tq tellObject made_pts position 0 1.5 2.5 -3.5",
              "tq tellObject made_pts position 1 1700000000.25 7000000.125 -0.001",
              "tq tellObject made_pts position 2 -4 5e-3 12"})
            ASSERT_EQ(Tcl_Eval(tcl, script), TCL_OK) << script << ": " << Tcl_GetStringResult(tcl);
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            auto* made = dynamic_cast<DataPoints*>(scene.findObjectByName("made_pts"));
            ASSERT_NE(made, nullptr);
            ASSERT_EQ(made->getNumRecords(), 3);
            const double* points = made->getKeyframePoints(0);
            // i / 3 picks the record and i % 3 the coordinate: i = 5 is record 1, coordinate 2,
            // which is -0.001.
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(points[i], records[i / 3][i % 3]) << i;
        };
        check("made");
        ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
        EXPECT_NE(trip.saved.find("<Object filename=\"DataPoints   0_mad.gdp\""), std::string::npos)
            << trip.saved;
        check("reloaded");
        EXPECT_EQ(trip.saveAgain(), trip.saved);
        // Done while the trip still exists, so the process has left the trip's folder by the time
        // the trip is destroyed.
        std::filesystem::current_path(before);
    }
    Tcl_DeleteInterp(tcl);
}
