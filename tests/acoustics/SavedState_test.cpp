// Acoustics objects made by their scene element keep their state through
// `tq savescene`: a sound its file, time window, marks and colour, a fish
// school its target file and display settings, a whale path the samples
// as read (the analysis halves them, a save must not halve them again).
// Each scene is saved, loaded from a copy of its folder into the emptied
// scene, and saved again the same.

#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "acoustics/BeamPattern.h"
#include "acoustics/FishSchool.h"
#include "acoustics/Sound.h"
#include "acoustics/WhalePath.h"
#include "acoustics/XYZStream.h"
#include "objects/QNV_Data.h"
#include "objects/Zelk.h"
#include "objects/ZelkTree.h"
#include "tests/support/SceneRoundTrip.h"

#include "AcousticsTestSupport.h"
#include "FishFileWriter.h"
#include "SoundTestSupport.h"

namespace {

using acoustics_test::TclScene;

// A target file of two targets at base time 100 and (500000, 7100000).
void savedStateTargets(const std::string& path) {
    std::vector<FishTarget> targets(2);
    targets[0].t = 1.0f;
    targets[1].t = 2.0f;
    targets[1].sizeCode = 7;
    acoustics_test::FishFileShape shape;
    shape.baseTime = 100.0;
    acoustics_test::writeFishFile(path, targets, shape);
}

}  // namespace

TEST(SavedState, ASoundKeepsItsFileWindowMarksAndColour) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    std::filesystem::create_directory(trip.source.path / "calls");
    sound_test::writeRampWav((trip.source.path / "calls" / "ramp.wav").string(), 0.5);
    struct Case {
        const char* label;
        const char* attributes;
        bool sample, timeDriven, hasEnd;
        double start, end;
        float point, sphere, colour[3];
    };
    const Case cases[] = {
        {"windowed",
         "wavfile='calls/ramp.wav' starttime='10.25' endtime='20' pointsize='4' spheresize='2.5' "
         "color='0.5 0.25 1' local_origin='1 2 -3'",
         true, true, true, 10.25, 20, 4, 2.5f, {0.5f, 0.25f, 1}},
        {"onCommand", "wavfile='calls/ramp.wav'", true, false, false, 0, 0, 0, 0, {1, 1, 1}},
        // A file missing now is still named by the saved scene.
        {"missing", "wavfile='calls/gone.wav' starttime='5'", false, true, false, 5, 0, 0, 0, {1, 1, 1}},
    };
    std::string scene = "<TQ>";
    for (const Case& c : cases)
        scene += std::string("<Object type='Sound' label='") + c.label + "' " + c.attributes + "/>";
    ASSERT_EQ(trip.load(scene + "</TQ>"), TCL_OK) << trip.result << trip.errors;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            auto* sound = tcl.find<Sound>(c.label);
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->hasSample(), c.sample);
            EXPECT_EQ(sound->isTimeDriven(), c.timeDriven);
            EXPECT_EQ(sound->hasEnd(), c.hasEnd);
            EXPECT_EQ(sound->getStartTime(), c.start);
            EXPECT_EQ(sound->getEndTime(), c.end);
            EXPECT_EQ(sound->getPointSize(), c.point);
            EXPECT_EQ(sound->getSphereSize(), c.sphere);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(sound->getColour()[k], c.colour[k]) << k;
        }
        auto* windowed = tcl.find<Sound>("windowed");
        ASSERT_NE(windowed, nullptr);
        EXPECT_EQ(windowed->getPosition()[2], -3.0);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    EXPECT_NE(trip.saved.find("wavfile=\"calls/gone.wav\""), std::string::npos) << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

TEST(SavedState, AFishSchoolKeepsItsTargetFileAndSettings) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    savedStateTargets((trip.source.path / "school.nc").string());
    ASSERT_EQ(trip.load("<TQ><Object type='FishSchool' label='set' targetfile='school.nc' "
                        "timewindow='60.5' usePoly='true' lighting='false' extraFormat='normal' "
                        "color='clut'/><Object type='FishSchool' label='plain'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    // The sizes come from the sub-commands.
    ASSERT_EQ(tcl.eval("tq tellObject set baseSize 2.5"), TCL_OK) << tcl.result;
    ASSERT_EQ(tcl.eval("tq tellObject set sizeScale 0.125"), TCL_OK) << tcl.result;
    const auto answer = [&](const std::string& name, const std::string& word) {
        tcl.eval("tq tellObject " + name + " " + word);
        return tcl.result;
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* set = tcl.find<FishSchool>("set");
        auto* plain = tcl.find<FishSchool>("plain");
        ASSERT_NE(set, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(set->getCount(), 2u);
        EXPECT_EQ(set->getBaseTime(), 100.0);
        EXPECT_EQ(set->getPosition()[0], 500000.0);
        EXPECT_EQ(set->getTimeWindow(), 60.5);
        EXPECT_EQ(set->getExtraFormat(), 1);
        EXPECT_EQ(plain->getTimeWindow(), std::numeric_limits<double>::max());
        EXPECT_EQ(plain->getExtraFormat(), 0);
        EXPECT_EQ(plain->getCount(), 0u);
        const char* const words[][3] = {
            {"usePoly", "1", "0"},
            {"lighting", "0", "1"},
            {"baseSize", "2.5", "1"},
            {"sizeScale", "0.125", "0"},
        };
        for (const auto& word : words) {
            EXPECT_EQ(answer("set", word[0]), word[1]) << word[0];
            EXPECT_EQ(answer("plain", word[0]), word[2]) << word[0];
        }
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

TEST(SavedState, AWhalePathKeepsTheSamplesAsRead) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // Nine samples: the analysis keeps four means and loses the odd last.
    std::ostringstream element;
    element << "<TQ><Object type='WhalePath' label='dive'>";
    for (int i = 0; i < 9; ++i)
        element << "<Position position='" << i * 1.5 << " " << 0.1 * i << " " << -10 - i
                << "' orientation='0.01 " << 0.02 * i << " 0.3'/>";
    element << "</Object></TQ>";
    ASSERT_EQ(trip.load(element.str()), TCL_OK) << trip.result << trip.errors;
    std::vector<float> firstX;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* whale = tcl.find<WhalePath>("dive");
        ASSERT_NE(whale, nullptr);
        EXPECT_EQ(whale->getSampleCount(), 4u);
        ASSERT_EQ(whale->getPathX().size(), 4u);
        EXPECT_FLOAT_EQ(whale->getPathX()[1], 3.75f);
        if (firstX.empty())
            firstX = whale->getPathX();
        EXPECT_EQ(whale->getPathX(), firstX);
        EXPECT_EQ(whale->getElevation().size(), 4u);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    size_t positions = 0;
    for (size_t at = trip.saved.find("<Position "); at != std::string::npos;
         at = trip.saved.find("<Position ", at + 1))
        ++positions;
    EXPECT_EQ(positions, 9u) << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

TEST(SavedState, ABeamPatternKeepsItsArray) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    ASSERT_EQ(trip.load("<TQ><Object type='BeamPattern' label='array' N='4' M='2' NSpacing='0.75' "
                        "MSpacing='1.25' Lx='0.25' Ly='0.125' Amplitude='2' ElementType='Circular' "
                        "MinDB='-45'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* beam = tcl.find<BeamPattern>("array");
        ASSERT_NE(beam, nullptr);
        EXPECT_EQ(beam->getN(), 4);
        EXPECT_EQ(beam->getM(), 2);
        EXPECT_EQ(beam->getMinDB(), -45.0);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    EXPECT_NE(trip.saved.find("NSpacing=\"0.75\" MSpacing=\"1.25\" Lx=\"0.25\" Ly=\"0.125\" "
                              "Amplitude=\"2\" ElementType=\"Circular\""),
              std::string::npos)
        << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

TEST(SavedState, AnElementMadeSoundingStreamKeepsItsElement) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // A target file of one target 30 m down at (500010, 4800020), time
    // 1005, and one at depth 0 (not a sounding).
    std::filesystem::create_directories(trip.source.path / "data");
    {
        const std::string path = (trip.source.path / "data" / "school.nc").string();
        std::vector<FishTarget> targets(2);
        targets[0] = {10, 20, -30, 5, {0, 0, 0}, 7};
        targets[1] = {14, 20, 0, 6, {0, 0, 0}, 8};
        acoustics_test::FishFileShape shape;
        shape.baseTime = 1000;
        shape.zone = 19;
        shape.northing = 4800000;
        acoustics_test::writeFishFile(path, targets, shape);
    }
    ASSERT_EQ(trip.load("<TQ><Object type='XYZStream' label='soundings' streamtype='utmxyz' "
                        "resolution='2' radius='0.5' handler='s' positive_depth='true' "
                        "alternateData='true'>"
                        "<Depth position='500005.5 4800021 -12.25'/>"
                        "<Input type='netcdf' filename='data/school.nc'/>"
                        "<Depth position='500050 4800020 -13' time='77.125'/>"
                        "</Object></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    // The height gridded in the cell holding (x, y), read from its handler
    // (the tile draws it only after a later idle pass). A radius of 0.5
    // on cells of 2 grids a sounding at (x, y) into the cell of
    // (x - 0.5, y - 0.5).
    const auto heightAt = [](ZelkTree* tree, double x, double y) {
        x -= 0.5;
        y -= 0.5;
        Zelk* tile = tree->findTile(x, y, true);
        if (!tile)
            return NAN;
        const double size = tree->getCellSize();
        QNV_DataHandler* h = tile->getCellHandler(int(std::floor((x - tile->getPositionAxis(0)) / size)),
                                                  int(std::floor((y - tile->getPositionAxis(1)) / size)));
        return h ? h->height() : NAN;
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* s = tcl.find<XYZStream>("soundings");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getInputType(), "utmxyz");
        EXPECT_EQ(s->getResolution(), 2.0);
        EXPECT_EQ(s->getRadius(), 0.5);
        EXPECT_TRUE(s->hasPositiveDepth());
        EXPECT_TRUE(s->usesAlternateData());
        EXPECT_FALSE(s->hasOpenFile());
        // Two depths and one target.
        EXPECT_EQ(s->getSoundingCount(), 3);
        ASSERT_NE(s->getTree(), nullptr);
        EXPECT_EQ(s->getTree()->getCellSize(), 2.0);
        EXPECT_FLOAT_EQ(heightAt(s->getTree(), 500005.5, 4800021), -12.25f);
        EXPECT_FLOAT_EQ(heightAt(s->getTree(), 500050, 4800020), -13.0f);
        EXPECT_FLOAT_EQ(heightAt(s->getTree(), 500010, 4800020), -30.0f);
        EXPECT_EQ(tcl.eval("tq tellObject soundings degradation"), TCL_OK) << tcl.result;
        EXPECT_EQ(tcl.result, "0");
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // The items in the order read, the file named from the scene's folder,
    // and the tree (rebuilt from them) not an element of its own.
    const size_t first = trip.saved.find("<Depth position=\"500005.5 4800021 -12.25\"/>");
    const size_t input = trip.saved.find("<Input type=\"netcdf\" filename=\"data/school.nc\"/>");
    const size_t second = trip.saved.find("<Depth position=\"500050 4800020 -13\" time=\"77.125\"/>");
    ASSERT_NE(first, std::string::npos) << trip.saved;
    ASSERT_NE(input, std::string::npos) << trip.saved;
    ASSERT_NE(second, std::string::npos) << trip.saved;
    EXPECT_LT(first, input);
    EXPECT_LT(input, second);
    EXPECT_EQ(trip.saved.find("Tree"), std::string::npos) << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}
