// Objects made by their scene element keep their state through `tq
// savescene`: a chart its image and world file, 3-D text its words,
// colour, justification, turn and scale, netCDF terrain (a tile of a
// netCDF scene, a tile of a netCDF collection, a series of grids) the
// variables and the file they read, tides their grid and files, a
// reference its target, a line its colours, widths and timed nodes, and
// every object the shared states (path, spheroid, signature, show times)
// its element set. Each scene is saved, loaded from a copy of its folder
// into the emptied scene, and saved again the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "kelp/Image.h"
#include "lines/Line.h"
#include "lines/TimeLine.h"
#include "objects/BasicVessel.h"
#include "objects/Chart.h"
#include "objects/DynamicTides.h"
#include "objects/NetCDF.h"
#include "objects/Reference.h"
#include "objects/Text.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Vessel.h"
#include "objects/Zelk.h"
#include "relationships/ObjectHistory.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/SceneRoundTrip.h"

using namespace objects_test;

namespace {

// Gives null both when the lookup finds no object and when the object found is not a T, so a test
// that asserts the result is not null checks name and type at once. Callers must make that check
// before they use the pointer.
template <class T>
T* savedStateFind(TclScene& tcl, const std::string& name) {
    return dynamic_cast<T*>(tcl.scene.findObjectByName(name));
}

// A null object ends only this helper, because ASSERT_NE returns from the function it stands in.
// The failure is recorded and the calling test carries on with its next line. EXPECT_DOUBLE_EQ
// allows a few units in the last place, so a coordinate need not match bit for bit.
void expectPlace(Object* object, double x, double y, double z) {
    ASSERT_NE(object, nullptr);
    EXPECT_DOUBLE_EQ(object->getPosition()[0], x);
    EXPECT_DOUBLE_EQ(object->getPosition()[1], y);
    EXPECT_DOUBLE_EQ(object->getPosition()[2], z);
}

}  // namespace

// The expected bounds follow from the raster's size and the world file. Eight columns of 2 from x
// = 1000 end at 1000 + 8 * 2 = 1016 in the east, and four rows of -2 from y = 5000 end at 5000 - 4
// * 2 = 4992 in the south.
TEST(SavedState, AChartKeepsItsImageAndWorldFile) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // Width and height differ so that a swap of columns and rows would show. The pixels are left
    // as they are created, since only the size is compared.
    auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(8, 4);
    ASSERT_TRUE(kelp::Image(raster).Save((trip.source.path / "scan.png").string()));
    // The world file lies in a subfolder while the image lies beside the scene, so the saved paths
    // must cover both a bare name and one with a folder.
    std::filesystem::create_directory(trip.source.path / "world");
    trip.source.write("world/scan.tfw", "2\n0\n0\n-2\n1000\n5000\n");
    ASSERT_EQ(trip.load("<TQ><Object type='Chart' label='scan' imagefile='scan.png' "
                        "worldfile='world/scan.tfw'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    // The chart is looked up afresh on each call, because the reload empties the scene and a
    // pointer kept from the first pass would not be the reloaded chart. A failed ASSERT leaves
    // only the lambda, so the save below still runs.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* chart = savedStateFind<Chart>(tcl, "scan");
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->getColumns(), 8);
        EXPECT_EQ(chart->getRows(), 4);
        EXPECT_EQ(chart->getBounds().e, 1016.0);
        EXPECT_EQ(chart->getBounds().s, 4992.0);
        expectPlace(chart, 1000, 5000, 0);
    };
    check("loaded");
    // This call has to come before any look at trip.saved, which holds the text of the first save
    // and is the reference for the second one.
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // Both paths must come out relative to the scene's folder, with the subfolder kept. An
    // absolute path would still lead back to the source folder, and the reload from the copy could
    // pass without reading the copy's files.
    EXPECT_NE(trip.saved.find("imagefile=\"scan.png\" worldfile=\"world/scan.tfw\""), std::string::npos)
        << trip.saved;
    check("reloaded");
    // Comparing the whole text of a second save catches what the checks above do not name, such as
    // an attribute that is added, dropped or rounded differently on each trip.
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// One table drives both the scene text and the expected values, so a new case needs only a new
// row. The rows cover an element without attributes, one with every attribute set, and one whose
// blanks matter.
TEST(SavedState, TextKeepsItsWordsColourJustificationTurnAndScale) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // The element member starts with the quote that closes the label. For the first row the loop
    // below joins the pieces to <Object type='Text' label='plain'>Harbour</Object>.
    struct Case {
        const char* label;
        const char* element;  // attributes and content after the label
        std::string text;
        double colour[3];
        int justification;
        double pitch, yaw, roll, scale;
        double at[3];
    };
    // The angles stand here as pitch, yaw, roll, although the element of the second row names yaw
    // first. Its text needs entities and a line break to survive the save, and the third row needs
    // its leading, trailing and double blanks to survive.
    const Case cases[] = {
        {"plain", "'>Harbour", "Harbour", {1, 1, 1}, Text::LEFT, 0, 0, 0, 1, {0, 0, 0}},
        {"turned",
         "' local_origin='10.5 -20.25 3' color='0.25 0.5 1' justification='right' yaw='30' "
         "pitch='-10' roll='5.5' scale='2.5'>Pier &amp; &lt;B&gt;\nline two",
         "Pier & <B>\nline two",
         {0.25, 0.5, 1},
         Text::RIGHT,
         -10,
         30,
         5.5,
         2.5,
         {10.5, -20.25, 3}},
        {"centred", "' justification='center' scale='0.1'>  two  blanks  ", "  two  blanks  ",
         {1, 1, 1}, Text::CENTRE, 0, 0, 0, 0.1, {0, 0, 0}},
    };
    std::string scene = "<TQ>";
    for (const Case& c : cases)
        scene += std::string("<Object type='Text' label='") + c.label + c.element + "</Object>";
    ASSERT_EQ(trip.load(scene + "</TQ>"), TCL_OK) << trip.result << trip.errors;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            auto* text = savedStateFind<Text>(tcl, c.label);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getText(), c.text);
            // Exact comparison works because 0.25, 0.5 and 1 have exact binary forms, in float as
            // well as in double. A colour such as 0.1 would need a tolerance if it were held as a
            // float.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(text->getColour()[k], c.colour[k]) << k;
            EXPECT_EQ(text->getJustification(), c.justification);
            PosableStateBase* pose = text->getPosableState();
            const Orientation* turn = pose->getOrientation(PoseMask::CURRENT | PoseMask::ORIENTATION);
            ASSERT_NE(turn, nullptr);
            // The three angles are held as o1 = pitch, o2 = yaw and o3 = roll, so the second row
            // must give -10, 30 and 5.5. All three differ, which makes any mix-up of the order
            // visible.
            EXPECT_DOUBLE_EQ(turn->o1, c.pitch);
            EXPECT_DOUBLE_EQ(turn->o2, c.yaw);
            EXPECT_DOUBLE_EQ(turn->o3, c.roll);
            EXPECT_DOUBLE_EQ(pose->getScale(PoseMask::CURRENT | PoseMask::SCALE), c.scale);
            expectPlace(text, c.at[0], c.at[1], c.at[2]);
        }
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// The scene here comes from the tqx attribute inside the netCDF file and not from a scene file.
// Saving must therefore write elements that name the variable and the file again, so that the
// reload can find the same data.
TEST(SavedState, NetcdfTerrainKeepsItsVariablesAndFile) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // A tile of the scene, a collection's tile with normals, a series.
    const std::string cdl = R"(netcdf kept {
dimensions:
    row = 2 ;
    col = 3 ;
    time = 2 ;
    three = 3 ;
variables:
    float depth(row, col) ;
    float series(time, row, col) ;
    short norms(row, col, three) ;
    double time(time) ;
    :localx = 100.0 ;
    :localy = 200.0 ;
    :cellsize = 10.0 ;
    :tqx = "<TQ><Object type=\"Zelk\" ncvar=\"depth\" label=\"Top\"/><Object type=\"NetCDF\" label=\"Kept\"><Object type=\"Zelk\" ncvar=\"depth\" ncnorms=\"norms\" label=\"Inner\"/></Object><Object type=\"TVZelk\" ncvar=\"series\"/></TQ>" ;
data:
    depth = 1, 2, 3, 4, 5, 6.5 ;
    series = 1, 1, 1, 1, 1, 1, 7, 8, 9, 10, 11, 12 ;
    norms = 0,0,32767, 1,2,3, 4,5,6, 7,8,9, 10,11,12, 13,14,15 ;
    time = 10, 20 ;
}
)";
    std::filesystem::create_directory(trip.source.path / "grids");
    const fs::path text = trip.source.write("grids/kept.cdl", cdl);
    const fs::path file = trip.source.path / "grids" / "kept.tqn";
    // The single quotes keep a path with blanks as one shell word. The test needs the ncgen tool
    // on the search path and stops at the next line when the command does not return 0.
    const std::string command = "ncgen -o '" + file.string() + "' '" + text.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The file is given by its absolute path, and the braces keep it one Tcl word even with blanks
    // in it. The saved scene must nevertheless name it relative to its own folder, which is
    // checked further down.
    ASSERT_EQ(tcl.eval("tq loadobject {" + file.string() + "}"), TCL_OK) << tcl.result;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* name : {"Top", "Inner"}) {
            SCOPED_TRACE(name);
            auto* tile = savedStateFind<Zelk>(tcl, name);
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->getNetcdfVariable(), "depth");
            // The arguments are column, then row. With three columns, column 2 of row 1 is value 1
            // * 3 + 2 = 5 counted from zero, the last one of depth, 6.5.
            EXPECT_EQ(tile->getCellValue(2, 1), 6.5f);
            // Both tiles stand at the file's localx and localy, 100 and 200, whether they sit
            // directly in the scene or inside the collection.
            expectPlace(tile, 100, 200, 0);
        }
        auto* kept = savedStateFind<NetCDF>(tcl, "Kept");
        ASSERT_NE(kept, nullptr);
        ASSERT_TRUE(kept->getFile());
        // The collection must still own its tile after the reload; a tile saved beside it would
        // pass the checks above. Inner can be used here without a null check because the loop has
        // already asserted it.
        EXPECT_EQ(savedStateFind<Zelk>(tcl, "Inner")->getParent(), kept);
        // The element of the series has no label, so the object is found under the name of its
        // variable.
        auto* series = savedStateFind<TimeVaryingObject>(tcl, "series");
        ASSERT_NE(series, nullptr);
        ASSERT_EQ(series->stepCount(), 2);
        // Time 20 is the second step, whose values run from 7 to 12. Its last cell is 12, while
        // the first step holds 1 everywhere, so a wrong step would show.
        auto* second = dynamic_cast<Zelk*>(series->getObjectAt(20.0));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->getCellValue(2, 1), 12.0f);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // Only Inner names a normals variable, so this text can come from no other tile. It also shows
    // that the absolute path of the load has become a relative one.
    EXPECT_NE(trip.saved.find("ncvar=\"depth\" ncnorms=\"norms\" ncfile=\"grids/kept.tqn\""),
              std::string::npos)
        << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// The second grid names no raw or predicted file and must come back with counts of 0, which shows
// that a save does not lend it the files of the first.
TEST(SavedState, TidesAndReferencesKeepTheirFilesAndTarget) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    std::filesystem::create_directory(trip.source.path / "tides");
    trip.source.write("tides/off.txt", "1 2 3\n4 5 30\n");
    // The 2 stands only at the end of the first line, and the second line is all ones. The cell
    // read in the check therefore tells which line of the file belongs to which row of the grid.
    trip.source.write("tides/mul.txt", "1 0.5 2\n1 1 1\n");
    trip.source.write("tides/raw.txt", "4 0 100\n1 2 3 4\n");
    trip.source.write("tides/pred.txt", "5 200 200\n10 20 30 40 50\n");
    ASSERT_EQ(trip.load("<TQ><Object type='DynamicTides' label='harbour' width='3' height='2' "
                        "spacing='12.5' offset_file='tides/off.txt' multiplier_file='tides/mul.txt' "
                        "raw_file='tides/raw.txt' predicted_file='tides/pred.txt'/>"
                        "<Object type='DynamicTides' label='bare' width='1' height='1' spacing='1' "
                        "offset_file='tides/off.txt' multiplier_file='tides/mul.txt'/>"
                        "<Object type='Text' label='word'>W</Object>"
                        "<Object type='Reference' label='again' reference='word'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* tides = savedStateFind<DynamicTides>(tcl, "harbour");
        auto* bare = savedStateFind<DynamicTides>(tcl, "bare");
        ASSERT_NE(tides, nullptr);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(tides->getWidth(), 3);
        EXPECT_EQ(tides->getHeight(), 2);
        EXPECT_EQ(tides->getSpacing(), 12.5f);
        // The counts match the number that opens each file, 4 and 5, and the number of values on
        // the line after it.
        EXPECT_EQ(tides->getRawCount(), 4);
        EXPECT_EQ(tides->getPredictedCount(), 5);
        EXPECT_EQ(bare->getRawCount(), 0);
        EXPECT_EQ(bare->getPredictedCount(), 0);
        float offset = 0, multiplier = 0;
        // Column 2 of row 1 takes the last value of each file's first line, so the lines run from
        // the highest row down. The multiplier is the 2 there, and the offset is the 3 there times
        // 60, which is 180. Reading from the bottom up would give the 30 and the 1 of the second
        // lines.
        tides->getCellParametersAt(2, 1, offset, multiplier);
        EXPECT_EQ(offset, 180.0f);
        EXPECT_EQ(multiplier, 2.0f);
        auto* reference = savedStateFind<Reference>(tcl, "again");
        ASSERT_NE(reference, nullptr);
        // The pointers are compared, so the reference must lead to the very object now in the
        // scene under that name and not to a copy or to one from before the reload.
        EXPECT_EQ(reference->getReferenced(), savedStateFind<Object>(tcl, "word"));
        // Without this line the comparison above would also pass if the target were missing and
        // the reference empty, since both sides would be null.
        EXPECT_NE(reference->getReferenced(), nullptr);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// The second text sets none of the states and serves as the contrast: a load or save that gave a
// state to every object, or wrote a default as something else, would fail on it.
TEST(SavedState, EveryObjectKeepsTheSharedStatesItsElementSets) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    ASSERT_EQ(trip.load("<TQ><Object type='Text' label='marked' referable='true' transparency='2' "
                        "spheroid='true' spheroidx='1' spheroidy='2.5' spheroidz='3' "
                        "spheroidcolor='0 1 0.5' path='true' pathColor='1 0 0' "
                        "pathHighLightColor='0 0 1' pathStartOffset='-5' pathEndOffset='7.5' "
                        "pathAlpha='0.5' acoustic_signature='true' acoustic_signature_size='250' "
                        "preshowtime='4' postshowtime='6'>M</Object>"
                        "<Object type='Text' label='usual'>U</Object></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        Object* marked = savedStateFind<Object>(tcl, "marked");
        Object* usual = savedStateFind<Object>(tcl, "usual");
        ASSERT_NE(marked, nullptr);
        ASSERT_NE(usual, nullptr);
        EXPECT_TRUE(marked->isReferable());
        EXPECT_FALSE(usual->isReferable());
        EXPECT_EQ(marked->getTransparencyLevel(), 2);
        EXPECT_EQ(usual->getTransparencyLevel(), 0);
        EXPECT_TRUE(marked->hasSpheroid());
        EXPECT_FALSE(usual->hasSpheroid());
        EXPECT_EQ(marked->getSpheroidRadii()[1], 2.5f);
        EXPECT_EQ(marked->getSpheroidColor()[2], 0.5f);
        EXPECT_EQ(marked->getPreShowTime(), 4.0f);
        EXPECT_EQ(marked->getPostShowTime(), 6.0f);
        // The element of this text gives no show times, so 10 is the default, and it must still be
        // 10 after the save.
        EXPECT_EQ(usual->getPreShowTime(), 10.0f);
        ObjectHistory* history = marked->getHistory();
        ASSERT_NE(history, nullptr);
        EXPECT_TRUE(history->isPathVisible());
        EXPECT_EQ(history->getPathColor()[0], 1.0f);
        EXPECT_EQ(history->getPathColor()[1], 0.0f);
        EXPECT_TRUE(history->isPathHighlighted());
        EXPECT_EQ(history->getPathHighlightColor()[2], 1.0f);
        EXPECT_EQ(history->getPathStartOffset(), -5.0);
        EXPECT_EQ(history->getPathEndOffset(), 7.5);
        EXPECT_EQ(history->getPathAlpha(), 0.5f);
        // An object without a history and one whose history shows no path both count as having no
        // path, so either is accepted.
        EXPECT_TRUE(usual->getHistory() == nullptr || !usual->getHistory()->isPathVisible());
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // The acoustic signature is the one state that the lambda does not read back from the object,
    // so the saved text is what shows that it was loaded and kept.
    EXPECT_NE(trip.saved.find("acoustic_signature=\"true\" acoustic_signature_size=\"250\""),
              std::string::npos)
        << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// A vessel with two feeds is set against a plain one that sets only its bow size. The sounder is
// given an offset but no file, so the two settings must be kept apart.
TEST(SavedState, AVesselKeepsItsFeedsOffsetsAndHull) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    std::filesystem::create_directory(trip.source.path / "logs");
    trip.source.write("logs/own.nmea", "$GPZDA,120000.00,14,12,2026,00,00*45\r\n");
    trip.source.write("logs/ais.nmea", "");
    ASSERT_EQ(trip.load("<TQ><Object type='Vessel' label='Saga' gps_filename='logs/own.nmea' "
                        "preload='true' gps_filter_prefix='$GP' ais_filename='logs/ais.nmea' "
                        "sounder_offset='1 2 -3' anchor_offset='0 5 0' hull_size='20 60 15' "
                        "target_inner_color='1 0 0' draw_tail='true'/>"
                        "<Object type='BasicVessel' label='boat' bow_size='3 31 4'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* saga = savedStateFind<Vessel>(tcl, "Saga");
        auto* boat = savedStateFind<BasicVessel>(tcl, "boat");
        ASSERT_NE(saga, nullptr);
        ASSERT_NE(boat, nullptr);
        const Vessel::Feed& gps = saga->getFeed(Vessel::GPS_FEED);
        // Only the last part of the path is compared, so the same check holds for the source
        // folder and for the copy that the reload reads.
        EXPECT_EQ(fs::path(gps.fileName).filename(), "own.nmea");
        EXPECT_TRUE(gps.preload);
        // The flag and the prefix are checked together: the flag tells that the element itself
        // gave a prefix, which the prefix string alone would not show.
        EXPECT_TRUE(gps.elementHasFilterPrefix);
        EXPECT_EQ(gps.elementFilterPrefix, "$GP");
        EXPECT_EQ(fs::path(saga->getFeed(Vessel::AIS_FEED).fileName).filename(), "ais.nmea");
        EXPECT_TRUE(saga->getFeed(Vessel::SOUNDER_FEED).fileName.empty());
        EXPECT_EQ(saga->getSounderOffset()[2], -3.0f);
        EXPECT_EQ(saga->getAnchorOffset()[1], 5.0f);
        // The length is the second number of a size triple. Part 1 gives 60 from the hull_size of
        // 20 60 15, and part 0 of the other vessel gives 31 from its bow_size of 3 31 4.
        EXPECT_EQ(saga->getPartLength(1), 60.0f);
        EXPECT_TRUE(saga->getDrawTail());
        EXPECT_EQ(boat->getPartLength(0), 31.0f);
        EXPECT_FALSE(boat->getDrawTail());
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    EXPECT_NE(trip.saved.find("gps_filename=\"logs/own.nmea\" preload=\"true\""), std::string::npos)
        << trip.saved;
    // The collection of the ships the AIS log tells of is the feed's own:
    // a saved one would come back twice.
    EXPECT_EQ(trip.saved.find("AIS_Targets"), std::string::npos) << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// Three lines cover three matters: values of the whole line beside those of a single node, nodes
// whose times are not in file order, and timed nodes mixed with untimed ones, several of them at
// the same time.
TEST(SavedState, ALineKeepsItsColoursWidthsAndEveryNodeWithItsTime) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    ASSERT_EQ(trip.load("<TQ><Object type='Line' label='plain' startColor='0.1 0.2 0.3' "
                        "endColor='0.7 0.8 0.9' drawTube='0' width='2.5' height='0.75'>"
                        "<Node>1 2 3</Node><Node color='1 0 0' width='4' height='5'>10.25 -2 0</Node>"
                        "<Node>20 2 -3.5</Node></Object>"
                        "<Object type='Line' label='timed'><Node time='30'>3 0 0</Node>"
                        "<Node time='10'>1 0 0</Node><Node time='20.5'>2 0 0</Node></Object>"
                        "<Object type='Line' label='mixed'><Node time='5'>1 1 0</Node><Node>2 2 0</Node>"
                        "<Node time='5'>3 3 0</Node><Node time='2'>4 4 0</Node><Node>5 5 0</Node>"
                        "<Node time='5'>6 6 0</Node></Object></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    // Each point as its coordinates and its own values (−1 where it has none).
    const auto pointsOf = [&](const char* name) {
        // Of a node's own colour only the first component is kept. The value -1 can stand for none
        // because no node here sets a negative colour, width or height.
        std::vector<std::vector<double>> points;
        auto* line = savedStateFind<Line>(tcl, name);
        // A missing line gives an empty list, so the comparison with the expected points fails
        // instead of a null pointer being followed.
        if (!line)
            return points;
        for (const LinePoint* p = line->getFirstPoint(); p; p = p->next)
            points.push_back({p->x, p->y, p->z, p->color() ? p->color()[0] : -1.0,
                              p->width() ? *p->width() : -1.0, p->height() ? *p->height() : -1.0});
        return points;
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* plain = savedStateFind<Line>(tcl, "plain");
        auto* timed = savedStateFind<Line>(tcl, "timed");
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(timed, nullptr);
        EXPECT_FLOAT_EQ(plain->getStartColor()[1], 0.2f);
        EXPECT_FLOAT_EQ(plain->getEndColor()[2], 0.9f);
        EXPECT_FALSE(plain->getDrawTube());
        // The element of this line has no drawTube attribute, so true is the default, while the 0
        // given for the other line must turn it off and stay so.
        EXPECT_TRUE(timed->getDrawTube());
        EXPECT_FLOAT_EQ(plain->getWidths()[0], 2.5f);
        EXPECT_FLOAT_EQ(plain->getWidths()[1], 0.75f);
        EXPECT_EQ(pointsOf("plain"), (std::vector<std::vector<double>>{
                                         {1, 2, 3, -1, -1, -1}, {10.25, -2, 0, 1, 4, 5}, {20, 2, -3.5, -1, -1, -1}}));
        // Timed nodes stay in file order and keep their times, which the
        // time line orders.
        EXPECT_EQ(pointsOf("timed"), (std::vector<std::vector<double>>{
                                         {3, 0, 0, -1, -1, -1}, {1, 0, 0, -1, -1, -1}, {2, 0, 0, -1, -1, -1}}));
        // The nodes were given at 30, 10 and 20.5. The time line must hold them as 10, 20.5 and
        // 30, while the point list just checked keeps them in file order.
        ASSERT_NE(timed->getTimeLine(), nullptr);
        ASSERT_EQ(timed->getTimeLine()->size(), 3u);
        EXPECT_EQ(timed->getTimeLine()->entryAt(0)->getTime(), 10.0);
        EXPECT_EQ(timed->getTimeLine()->entryAt(1)->getTime(), 20.5);
        EXPECT_EQ(timed->getTimeLine()->entryAt(2)->getTime(), 30.0);
        // Nodes at one time all stay, and untimed ones keep their places
        // among the timed.
        std::vector<double> xs;
        // The x of each node is its place in the element, so 1 to 6 in sequence proves that no
        // node was moved or dropped. Sorting by time would bring the fourth node, at time 2, ahead
        // of the first, at time 5.
        for (const auto& point : pointsOf("mixed"))
            xs.push_back(point[0]);
        EXPECT_EQ(xs, (std::vector<double>{1, 2, 3, 4, 5, 6}));
        auto* mixed = savedStateFind<Line>(tcl, "mixed");
        ASSERT_NE(mixed, nullptr);
        ASSERT_NE(mixed->getTimeLine(), nullptr);
        // Four of the six nodes have a time: 5, 5, 2 and 5. A time line that kept one entry for
        // each distinct time would hold only two.
        EXPECT_EQ(mixed->getTimeLine()->size(), 4u);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}
