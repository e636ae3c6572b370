// Acoustics objects made by their scene element keep their state through
// `tq savescene`: a sound its file, time window, marks and colour, a fish
// school its target file and display settings, a whale path the samples
// as read (the analysis halves them, a save must not halve them again).
// A current model, its layers and their floaters, and drogue tracks, read
// from a netCDF scene, come back from the plain scene a save writes, which
// names that file. Each scene is saved, loaded from a copy of its folder
// into the emptied scene, and saved again the same.

#include <netcdf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <array>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "acoustics/BeamPattern.h"
#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/Floater.h"
#include "acoustics/Flow.h"
#include "acoustics/FishSchool.h"
#include "acoustics/Sound.h"
#include "acoustics/WhalePath.h"
#include "acoustics/XYZStream.h"
#include "objects/QNV_Data.h"
#include "objects/Zelk.h"
#include "objects/ZelkTree.h"
#include "tests/support/SceneRoundTrip.h"
#include "utilities/SmartValue.h"

#include "AcousticsTestSupport.h"
#include "CurrentScene.h"
#include "FishFileWriter.h"
#include "SoundTestSupport.h"

namespace {

using acoustics_test::TclScene;

// A target file of two targets at base time 100 and (500000, 7100000).
void savedStateTargets(const std::string& path) {
    // Fields not set here keep the defaults of FishTarget and FishFileShape. The fish school test
    // relies on this file: it expects a count of 2, base time 100 and an x position of 500000, so
    // changing the targets or the shape means changing those numbers too.
    std::vector<FishTarget> targets(2);
    targets[0].t = 1.0f;
    targets[1].t = 2.0f;
    targets[1].sizeCode = 7;
    acoustics_test::FishFileShape shape;
    shape.baseTime = 100.0;
    acoustics_test::writeFishFile(path, targets, shape);
}

// Three sigma levels whose velocities change by level, cell and step, with
// tides, a bottom and a terrain series beside the model.
currents_test::CurrentModel savedStateCurrentModel() {
    // Rows and columns are left at the model's defaults, which the loops below take to be 4 rows
    // and 5 columns over 3 times; the extra arrays must match those sizes or the CDL text would
    // hold the wrong number of values.
    currents_test::CurrentModel model;
    model.sigmaLevels = 3;
    // The coefficients are all powers of two, so the sums are exact in float. Each index has its
    // own weight: a mixed-up level, cell or step after reload gives another velocity. At t=2, l=1,
    // r=3, c=4 this is 0.5 + 0.5 + 0.375 - 0.25 = 1.125.
    model.u = [](int t, int l, int r, int c) { return 0.25f * t + 0.5f * l + 0.125f * r - 0.0625f * c; };
    model.v = [](int t, int l, int, int c) { return -0.5f * t + 0.25f * l + 0.0625f * c; };
    model.uAttributes = " u:units = \"m/s\" ;\n u:localx = 150. ;\n";
    // These declarations and the data lines built below belong together: a variable added here
    // without its values there would be left with fill values.
    model.extraVariables =
        " float sigma(sigma) ;\n float tides(time, row, col) ;\n float bottom(row, col) ;\n"
        " float seabed(time, row, col) ;\n";
    std::string tides, bottom, seabed;
    // CDL lists array values with the last dimension varying fastest, so the nesting must stay
    // time, row, column, as in the declarations.
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) {
                // The sum is taken before the test, so the separator is empty just for the first
                // value, at t = r = c = 0, and a list never starts with a comma. The bottom list
                // can share it because its own first value falls on the same indexes.
                const std::string comma = t + r + c ? ", " : "";
                // Tides change by step and row: 0 at the start, 0.5 * 2 + 0.1 * 3 = 1.3 at the
                // last step and row.
                tides += comma + currents_test::number(0.5 * t + 0.1 * r);
                // The terrain rises by one for each step and column, from -30 to -30 + 2 + 4 =
                // -24, so a reader at the wrong time gets another height.
                seabed += comma + currents_test::number(-30.0 + t + c);
                // The bottom has no time dimension, so its 20 values are written during the first
                // step alone; without this test the list would be three times too long.
                if (t == 0)
                    bottom += comma + currents_test::number(-20.0 - c);
            }
    model.extraData = " sigma = 0, 0.5, 1 ;\n tides = " + tides + " ;\n bottom = " + bottom + " ;\n seabed = " +
                      seabed + " ;\n";
    return model;
}

// Everything a user sees of the scene's currents, as text: the model, each
// layer (velocities and heights at a few points and times) and each
// floater with its whole path.
std::string savedCurrentsState(TclScene& tcl) {
    // Seventeen significant digits tell any two different doubles apart, so equal texts mean equal
    // values. It also means 0.1 is printed as 0.10000000000000001, which the test's expected text
    // has to spell out.
    std::ostringstream out;
    out.precision(17);
    // A missing model is reported as text instead of failing here. If it were missing both before
    // and after, the texts would agree, so the caller also looks for known values in the first
    // one.
    auto* current = tcl.find<Current>("Current");
    if (!current)
        return "no Current";
    // Shared by the model, its layers and the floaters, so a lost name, position or visibility
    // shows up for any of the three.
    auto place = [&](Object& object) {
        out << object.getName() << " at " << object.getPositionAxis(0) << " " << object.getPositionAxis(1) << " "
            << object.getPositionAxis(2) << " visible " << object.isVisible() << "\n";
    };
    place(*current);
    out << "scale " << current->getScale() << " levels " << current->getSigmaCount() << " tides "
        << current->hasTides() << " surface " << current->hasSurface() << " tide " << current->tideHeight(2, 3, 1)
        << " bottom " << current->surfaceHeight(2, 3) << " linked "
        << (current->linkedSurface() ? current->linkedSurface()->getName() : "none") << "\n";
    // These three are read through the Tcl command, sent without a value so that it answers with
    // the current one. The return code is not tested; whatever the command leaves in the result
    // becomes part of the text compared.
    for (const char* setting : {"currentDensity", "lengthType", "showLabels"}) {
        tcl.eval(std::string("tq tellObject Current ") + setting);
        out << setting << " " << tcl.result << "\n";
    }
    // A true result from rewind() means there is no child to visit. The walk uses a cursor held by
    // the parent, so the body must not move this model's cursor; the inner loop moves the layer's
    // own.
    for (bool more = !current->rewind(); more; more = current->nextChild() != nullptr) {
        auto* layer = dynamic_cast<CurrentLayer*>(current->currentChild());
        // Children of other types are passed over; continue still runs the loop's nextChild(), so
        // the walk goes on.
        if (!layer)
            continue;
        place(*layer);
        // Attribute 9 of a layer is the tail length it gives its floaters. It is printed beside
        // each floater's own tail below, so the two can be seen to differ.
        SmartValue tail;
        layer->getAttribute(tail, 9);
        out << "level " << layer->getLevelIndex() << " display " << layer->getDisplayType() << " traces "
            << layer->getTraceCount() << " floaterTailLength " << tail.getInt() << "\n";
        // Three times and two points are sampled per layer. The points are offsets from the
        // layer's position, so a layer that has been moved is still sampled at the same places
        // within its grid.
        for (double time : {25.0, 100.0, 180.0})
            for (const auto& at : {std::array<float, 2>{15, 15}, std::array<float, 2>{22.5f, 23.75f}}) {
                // Set to zero first so that the text is well defined even if the layer gives no
                // velocity at the point.
                float u = 0, v = 0;
                const bool inside = layer->velocityAt(float(layer->getPositionAxis(0) + at[0]),
                                                      float(layer->getPositionAxis(1) + at[1]), time, u, v);
                // The argument order differs between the two calls: velocityAt takes x before y,
                // depthAtTime takes y before x. Swapping either would sample another place.
                out << "  velocity " << inside << " " << u << " " << v << " height "
                    << layer->depthAtTime(float(layer->getPositionAxis(1) + at[1]),
                                          float(layer->getPositionAxis(0) + at[0]), time)
                    << "\n";
            }
        // The same cursor walk one level down, over the layer's children.
        for (bool floaters = !layer->rewind(); floaters; floaters = layer->nextChild() != nullptr) {
            auto* floater = dynamic_cast<Floater*>(layer->currentChild());
            if (!floater)
                continue;
            place(*floater);
            // The record count comes before the records, so a shortened path is visible at once in
            // a failure message.
            out << "  start " << floater->getStartTime() << " tail " << floater->getTailLength() << " step "
                << floater->getTrackStep() << " records " << floater->getTrack().size() << "\n";
            for (const Floater::Record& record : floater->getTrack())
                out << "  " << record.dx << " " << record.dy << " " << record.z << "\n";
        }
    }
    return out.str();
}

}  // namespace

// The model file carries its own scene XML. The test loads it, changes settings as a user would,
// brings the objects to a fixed time, and takes a text snapshot; after the save and reload it
// brings the new objects to the same time and compares the snapshots.
TEST(SavedState, ACurrentModelItsLayersAndTheirFloatersComeBack) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    currents_test::CurrentModel model = savedStateCurrentModel();
    // Nearly every attribute is given a value of its own so that a setting dropped by the save
    // cannot be hidden by a default. The model refers to the terrain series by its name, seabed,
    // both as a variable and as the linked surface.
    model.xml =
        "<Object type=\"TVZelk\" ncvar=\"seabed\"/>"
        "<Object type=\"Current\" scale=\"2.5\" hassigma=\"true\" hastides=\"true\" surface=\"bottom\" "
        "vsurface=\"seabed\">"
        "<Layer index=\"1\" scale=\"3\" headColor=\"1 0 0.5\" tailColor=\"0 0 1\" spacing=\"20\" "
        "displayType=\"streaks\" lineWidth=\"3.5\">"
        "<Object type=\"Floater\" local_origin=\"162.5 221 0\" starttime=\"50\" tailLength=\"30\" "
        "label=\"drifter\"/><Object type=\"Floater\" local_origin=\"170 205 0\" starttime=\"0.1\"/></Layer>"
        "<Layer index=\"2\" headColor=\"0 1 0\"/></Object>";
    // An empty path means the netCDF file could not be made; stopping here keeps that from looking
    // like a loading error.
    const std::string path = currents_test::makeNetcdf(trip.source.path.string(), "model", model.cdl());
    ASSERT_FALSE(path.empty());
    // What the loader prints is captured so that it can be shown with any later failure. The
    // capture has to be ended before the assertion, which may leave the test.
    testing::internal::CaptureStderr();
    const bool loaded = tcl.scene.LoadXML(path, tcl.tcl, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << errors;
    auto* current = tcl.find<Current>("Current");
    ASSERT_NE(current, nullptr) << errors;
    // Layers are named by their sigma value with six decimals and an underscore for the point.
    // Index 1 counts from zero, so in the levels 0, 0.5, 1 it is the layer at 0.5, and index 2 the
    // one at 1.
    auto* moving = dynamic_cast<CurrentLayer*>(current->findByName("Sigma_0_500000"));
    auto* still = dynamic_cast<CurrentLayer*>(current->findByName("Sigma_1_000000"));
    ASSERT_NE(moving, nullptr) << errors;
    ASSERT_NE(still, nullptr) << errors;
    // Settings a user changes after loading: the model's, a layer's
    // floater tails (then one floater's own), a layer moved and hidden.
    for (const char* command : {"currentDensity 0.5", "lengthType 3", "showLabels 0"})
        ASSERT_EQ(tcl.eval(std::string("tq tellObject Current ") + command), TCL_OK) << tcl.result;
    // The layer's tail is set before the drifter's own. The drifter was read with 30 and must end
    // with 12, while the other floater follows its layer to 45; setting the layer last could hide
    // that difference.
    SmartValue tail;
    tail.setInteger(45);
    moving->setAttribute(tail, 9);
    auto* drifter = tcl.find<Floater>("drifter");
    ASSERT_NE(drifter, nullptr);
    tail.setInteger(12);
    drifter->setAttribute(tail, 9);
    // The position is set on the layer itself, away from where the model placed it, so the save
    // has to write it and not let the reload place the layer afresh.
    still->setPositionXYZ(111.0, 222.0, 3.0);
    // The layer is addressed through its model, as Model.Child. It is hidden but must still be
    // saved, with its invisible state.
    ASSERT_EQ(tcl.eval("tq tellObject Current.Sigma_1_000000 hide"), TCL_OK) << tcl.result;
    // Positions in time depend on idle passes, so both snapshots need the same one, at time 50.
    // The terrain series goes first because the model is linked to it. Both are looked up by name
    // on each call, since after the reload they are new objects.
    const auto settle = [&] {
        if (Object* series = tcl.scene.findObjectByName("seabed"))
            series->Idle(50.0);
        if (auto* model = tcl.find<Current>("Current"))
            model->Idle(50.0);
    };
    settle();
    const std::string before = savedCurrentsState(tcl);
    // Non-default values all round, and a real path for each floater.
    EXPECT_NE(before.find("scale 2.5 levels 3 tides 1 surface 1"), std::string::npos) << before;
    // The link is read back through the surface object's name, so this fails if the name was kept
    // but no object was found for it.
    EXPECT_NE(before.find("linked seabed"), std::string::npos) << before;
    // Each setting is answered in the form its command prints, hence 0.500000 and not 0.5 for the
    // density.
    EXPECT_NE(before.find("currentDensity 0.500000\nlengthType 3\nshowLabels 0"), std::string::npos) << before;
    EXPECT_NE(before.find("Sigma_1_000000 at 111 222 3 visible 0"), std::string::npos) << before;
    // The match covers position, visibility, start time and the drifter's own tail in one piece,
    // so they cannot come from different floaters.
    EXPECT_NE(before.find("drifter at 162.5 221 0 visible 1\n  start 50 tail 12"), std::string::npos) << before;
    // The second floater has no tail length in the XML; 45 can just come from the layer.
    EXPECT_NE(before.find("start 0.10000000000000001 tail 45"), std::string::npos) << before;
    // More than 999 records makes index 999 valid, so this must stay an ASSERT ahead of the next
    // line. A displacement there that is not zero shows that the floater really moved.
    ASSERT_GT(drifter->getTrack().size(), 999u);
    EXPECT_NE(drifter->getTrack()[999].dx, 0.0);

    // The scene is emptied and loaded again, so the pointers taken above (current, moving, still,
    // drifter) must not be used after this call.
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // The layers inside the model's element, the file named from the
    // scene's folder.
    EXPECT_NE(trip.saved.find("ncfile=\"model.nc\""), std::string::npos) << trip.saved;
    // A layer must not also be written as an object of its own, or the reload would meet it twice:
    // once inside the model and once beside it.
    EXPECT_EQ(trip.saved.find("CurrentLayer"), std::string::npos) << trip.saved;
    EXPECT_NE(trip.saved.find("<Layer "), std::string::npos) << trip.saved;
    settle();
    EXPECT_EQ(savedCurrentsState(tcl), before) << trip.saved << trip.errors;
    // The reloaded scene writes the same text as the first save, which also catches values that
    // drift a little on each pass or change their order.
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// Colour rules are applied in the order they are read, a later one replacing both colours of the
// drogues it matches. The test therefore compares the resulting colours drogue by drogue, and not
// the rules themselves.
TEST(SavedState, DrogueTracksKeepTheirFileTrailsAndColourRules) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // A box among the children and, after the element, a stride and a
    // second box that keeps the first one's north, east and west.
    const std::string path = currents_test::makeNetcdf(
        trip.source.path.string(), "drogues",
        currents_test::drogueCdl("<Object type=\"Flow\" label=\"drogues\" length=\"3\" linewidth=\"2.5\" "
                                 "antialias=\"true\" headcolor=\"1 0 0\" tailcolor=\"0 0 1\">"
                                 "<BBox north=\"2005\" south=\"2000\" east=\"1200\" west=\"1000\" "
                                 "headcolor=\"0 1 0\"/></Object>"
                                 "<Highlight step=\"4\" headcolor=\"1 1 0\"/>"
                                 "<BBox south=\"2003\" top=\"-1\" bottom=\"-4\" tailcolor=\"0.25 0.5 0.75\"/>"));
    ASSERT_FALSE(path.empty());
    // The loader's messages are held back and attached to the assertions below; the capture ends
    // before the first of them.
    testing::internal::CaptureStderr();
    const bool loaded = tcl.scene.LoadXML(path, tcl.tcl, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << errors;
    ASSERT_NE(tcl.find<Flow>("drogues"), nullptr) << errors;
    // Moves the tracks off the place they were read at, so that the save has to carry the
    // position; the first line of the state shows 1001 2002 -3.
    tcl.find<Flow>("drogues")->setPositionXYZ(1001.0, 2002.0, -3.0);
    // Looks the flow up anew on each call, because the reload replaces the object.
    const auto state = [&] {
        std::ostringstream out;
        out.precision(17);
        Flow* flow = tcl.find<Flow>("drogues");
        if (!flow)
            return std::string("no Flow");
        // The step and the fraction follow from the time of the last idle pass, so they are set
        // here to the same time on every call, before they are read.
        flow->Idle(25.0);
        out << flow->getDrogueCount() << " drogues, trail " << flow->getTrailLength() << " width "
            << flow->getLineWidth() << " 3-D " << flow->isThreeD() << " at " << flow->getPositionAxis(0) << " "
            << flow->getPositionAxis(1) << " " << flow->getPositionAxis(2) << " step " << flow->getCurrentStep()
            << " fraction " << flow->getFraction() << "\n";
        for (int i = 0; i < flow->getDrogueCount(); ++i) {
            // The head, the tail and an x position are put on one line per drogue, starting with
            // its index, which the expected lines below match by.
            const FlowColours& c = flow->coloursOf(i);
            out << i << ": " << c.head[0] << " " << c.head[1] << " " << c.head[2] << " / " << c.tail[0] << " "
                << c.tail[1] << " " << c.tail[2] << " x " << flow->positionOf(0, 1, i) << "\n";
        }
        return out.str();
    };
    const std::string before = state();
    // The rules as read, in order: drogues 0 to 5 in the first box (green
    // head, default tail), then every fourth yellow, then 3 and 4 in the
    // second box (y 2003..2005, z -4..-1; 5 lies deeper): white head, its
    // own tail; the rest keep the element's colours.
    EXPECT_NE(before.find("12 drogues, trail 3 width 2.5 3-D 1 at 1001 2002 -3"), std::string::npos) << before;
    // The leading line break ties each match to the start of a line; without it "0: " would also
    // be found in "10: ". The closing x ends the match after the colours, leaving the position to
    // the full comparison. Drogue 4 shows the order best: it is in the first box, is a multiple of
    // 4 and is in the second box, and the last rule gives it its colours.
    for (const char* drogue : {"\n0: 1 1 0 / 0.5 0.5 0.5 x", "\n1: 0 1 0 / 0.5 0.5 0.5 x",
                               "\n3: 1 1 1 / 0.25 0.5 0.75 x", "\n4: 1 1 1 / 0.25 0.5 0.75 x",
                               "\n5: 0 1 0 / 0.5 0.5 0.5 x", "\n6: 1 0 0 / 0 0 1 x", "\n8: 1 1 0 / 0.5 0.5 0.5 x"})
        EXPECT_NE(before.find(drogue), std::string::npos) << drogue << "\n" << before;
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    EXPECT_NE(trip.saved.find("ncfile=\"drogues.nc\""), std::string::npos) << trip.saved;
    EXPECT_EQ(state(), before) << trip.saved << trip.errors;
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// A plain scene's current elements read only the file they name.
TEST(SavedState, CurrentElementsWithoutAReadableFileAreRefusedNamingIt) {
    // Each row loads one element on its own, looks for its message in the captured errors, and
    // checks whether an object was left behind.
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // A file that exists and can be read but is not netCDF, as opposed to gone.nc, which is not
    // there at all.
    trip.source.write("notes.txt", "not a netCDF file\n");
    struct Case {
        const char* element;
        const char* message;
        bool kept;  // the object stays (an empty flow)
    };
    // The Flow rows are labelled Current so that the one lookup below serves all the rows.
    const Case cases[] = {
        {"<Object type='Current'><Layer/></Object>",
         "Current: element refused: a current model needs a scene read from a netCDF file", false},
        {"<Object type='Current' ncfile='gone.nc'><Layer/></Object>", "gone.nc\" cannot be opened", false},
        // The library's own reason for a file past the header check.
        {"<Object type='Current' ncfile='notes.txt'/>", "notes.txt cannot be opened: NetCDF: ", false},
        {"<Object type='Flow' label='Current' ncfile='gone.nc'/>", "Flow: element refused: drogue tracks: the netCDF file",
         false},
        {"<Object type='Flow' label='Current'/>", "Flow: problem with varaible\n", true},
    };
    // The result of load is not tested, as the rows are told apart by their message and by whether
    // the object stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        trip.load(std::string("<TQ>") + c.element + "</TQ>");
        EXPECT_NE(trip.errors.find(c.message), std::string::npos) << trip.errors;
        EXPECT_EQ(tcl.scene.findObjectByName("Current") != nullptr, c.kept);
        // Empties the scene so that an object left by one row cannot be found by a later one.
        trip.clear();
    }
}

// Three sounds are put in one scene: one with every setting, one without times, and one whose file
// is missing. The same checks run after the load and after the reload.
TEST(SavedState, ASoundKeepsItsFileWindowMarksAndColour) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // The sound lies in a subfolder, so the path must survive as a relative one, and must be found
    // again below the copied folder.
    std::filesystem::create_directory(trip.source.path / "calls");
    sound_test::writeRampWav((trip.source.path / "calls" / "ramp.wav").string(), 0.5);
    // One row holds the attributes to write and the values to expect. Numbers such as 10.25, 2.5
    // and 0.25 are exact in binary, which lets the checks compare with EXPECT_EQ.
    struct Case {
        const char* label;
        const char* attributes;
        bool sample, timeDriven, hasEnd;
        double start, end;
        float point, sphere, colour[3];
    };
    // A start time is what makes a sound time driven: onCommand has none and expects false with
    // both times at 0, while missing has a start but no end. Having a sample is separate from
    // that, as missing is time driven without one.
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
    // An ASSERT that fails inside a lambda leaves the lambda alone, and the test goes on; the
    // trace names the round and the sound concerned.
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
        // The height has its sign checked apart from the table, which has no column for the
        // position.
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
    // The file has to exist before the scene that names it is loaded, and in the source folder,
    // since the element gives a bare file name.
    savedStateTargets((trip.source.path / "school.nc").string());
    // The plain school has no settings and no file. It shows the defaults, and that the save does
    // not pass one school's settings to the other.
    ASSERT_EQ(trip.load("<TQ><Object type='FishSchool' label='set' targetfile='school.nc' "
                        "timewindow='60.5' usePoly='true' lighting='false' extraFormat='normal' "
                        "color='clut'/><Object type='FishSchool' label='plain'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    // The sizes come from the sub-commands.
    ASSERT_EQ(tcl.eval("tq tellObject set baseSize 2.5"), TCL_OK) << tcl.result;
    ASSERT_EQ(tcl.eval("tq tellObject set sizeScale 0.125"), TCL_OK) << tcl.result;
    // A word sent without a value asks for the setting. The answer is returned as a copy, because
    // the next command overwrites tcl.result.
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
        // The count, base time and position are not attributes of the element; they come from the
        // target file, so they show that the file was found and read again.
        EXPECT_EQ(set->getCount(), 2u);
        EXPECT_EQ(set->getBaseTime(), 100.0);
        EXPECT_EQ(set->getPosition()[0], 500000.0);
        EXPECT_EQ(set->getTimeWindow(), 60.5);
        EXPECT_EQ(set->getExtraFormat(), 1);
        // A school without a time window reports the largest double, in effect no limit. The save
        // must bring that back as it was, not as a rounded or smaller number.
        EXPECT_EQ(plain->getTimeWindow(), std::numeric_limits<double>::max());
        EXPECT_EQ(plain->getExtraFormat(), 0);
        EXPECT_EQ(plain->getCount(), 0u);
        // Each row is a command word, the answer expected from the school with settings, and the
        // one expected from the plain school. The two answers differ in each row, so a setting
        // lost in the save cannot pass.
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
    // The x values are 1.5 apart, from 0 to 12, so the mean of any pair is easy to tell from a
    // sample as read.
    element << "<TQ><Object type='WhalePath' label='dive'>";
    for (int i = 0; i < 9; ++i)
        element << "<Position position='" << i * 1.5 << " " << 0.1 * i << " " << -10 - i
                << "' orientation='0.01 " << 0.02 * i << " 0.3'/>";
    element << "</Object></TQ>";
    ASSERT_EQ(trip.load(element.str()), TCL_OK) << trip.result << trip.errors;
    // Kept outside the lambda, so that the path seen by the first check is still there for the
    // second.
    std::vector<float> firstX;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto* whale = tcl.find<WhalePath>("dive");
        ASSERT_NE(whale, nullptr);
        // Nine samples give (0,1), (2,3), (4,5) and (6,7), with the ninth left over. Had the save
        // written these four means, the reload would halve them again and give two.
        EXPECT_EQ(whale->getSampleCount(), 4u);
        ASSERT_EQ(whale->getPathX().size(), 4u);
        // The second pair has x values 2 * 1.5 = 3 and 3 * 1.5 = 4.5, with the mean 3.75.
        EXPECT_FLOAT_EQ(whale->getPathX()[1], 3.75f);
        // The first call stores the path, so its comparison is with itself; the one after the
        // reload is the real test, and is exact.
        if (firstX.empty())
            firstX = whale->getPathX();
        EXPECT_EQ(whale->getPathX(), firstX);
        EXPECT_EQ(whale->getElevation().size(), 4u);
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // Counts the samples written in the saved text. The blank after the name belongs to the
    // search, so a longer element name starting the same way is not counted.
    size_t positions = 0;
    for (size_t at = trip.saved.find("<Position "); at != std::string::npos;
         at = trip.saved.find("<Position ", at + 1))
        ++positions;
    // All nine must be there, including the odd last one that the analysis does not use.
    EXPECT_EQ(positions, 9u) << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

TEST(SavedState, ABeamPatternKeepsItsArray) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // Every attribute gets a value of its own, with M unlike N and the two spacings and offsets
    // unlike each other, so that a swapped pair is noticed.
    ASSERT_EQ(trip.load("<TQ><Object type='BeamPattern' label='array' N='4' M='2' NSpacing='0.75' "
                        "MSpacing='1.25' Lx='0.25' Ly='0.125' Amplitude='2' ElementType='Circular' "
                        "MinDB='-45'/></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    // These getters cover N, M and MinDB; the spacings, Lx, Ly, the amplitude and the element type
    // are checked in the saved text instead.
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
    // Fixes the order of the attributes as well as their values, so a change in the order of
    // writing needs a change here.
    EXPECT_NE(trip.saved.find("NSpacing=\"0.75\" MSpacing=\"1.25\" Lx=\"0.25\" Ly=\"0.125\" "
                              "Amplitude=\"2\" ElementType=\"Circular\""),
              std::string::npos)
        << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}

// The grid a stream's live soundings made (addPoint and datagrams, with
// their windows, times and values) comes back from its scene, for a
// stream of an element and one made by type; one that kept no more says
// what the scene lacks.
TEST(SavedState, ASoundingStreamKeepsTheSoundingsThatCameLive) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // The stream starts with a radius of 0.5 and one depth of its own. Both matter later: the
    // radius is changed below, and that depth then has to name the old one.
    ASSERT_EQ(trip.load("<TQ><Object type='XYZStream' label='live' handler='s' resolution='1' "
                        "radius='0.5' alternateData='true'>"
                        "<Depth position='10 10 -1'/></Object></TQ>"),
              TCL_OK)
        << trip.result << trip.errors;
    ASSERT_EQ(tcl.eval("tq newobject XYZStream made"), TCL_OK) << tcl.result;
    // The arguments are the cell size, the cell handler and the radius: cells of 2, a minimum, and
    // a radius of 3.
    ASSERT_EQ(tcl.eval("tq tellObject made initialize 2 min 3"), TCL_OK) << tcl.result;
    // The arguments are x, y, height and time. It comes before the new window is set, so it is
    // gridded with the radius 0.5 and must be saved with that radius named.
    ASSERT_EQ(tcl.eval("tq tellObject live addPoint 120 10.25 -2.5 1000.5"), TCL_OK) << tcl.result;
    // A window of its own, as initialize leaves it.
    ASSERT_EQ(tcl.eval("tq tellObject live initialize 1 s 2"), TCL_OK) << tcl.result;
    // A time of nan stands for no time, and the saved Depth then has no time attribute. This
    // sounding uses the new radius of 2, the same as the element's, so it names no radius either.
    ASSERT_EQ(tcl.eval("tq tellObject live addPoint 130 10 -3 nan"), TCL_OK) << tcl.result;
    auto* live = tcl.find<XYZStream>("live");
    ASSERT_NE(live, nullptr);
    // A datagram: time 1001, (140, 10, -4.5), value 42.
    unsigned char datagram[XYZStream::datagramBytes] = {};
    // The layout is time, x and y as 8-byte doubles at offsets 0, 8 and 16, the height as a 4-byte
    // float at 24, and the value in the single byte at 31. Bytes 28 to 30 stay zero from the
    // initialiser.
    const double time = 1001, x = 140, y = 10;
    const float z = -4.5f;
    std::memcpy(datagram, &time, 8);
    std::memcpy(datagram + 8, &x, 8);
    std::memcpy(datagram + 16, &y, 8);
    std::memcpy(datagram + 24, &z, 4);
    datagram[31] = 42;
    ASSERT_TRUE(live->takeDatagram(datagram, sizeof datagram));
    // The last two soundings are half a unit apart on cells of 2, so they meet in the same cells
    // and the minimum has to choose between -6 and -8 again after the reload.
    for (const char* point : {"10 20 -5 nan", "30 20 -6 7", "30.5 20 -8 nan"})
        ASSERT_EQ(tcl.eval(std::string("tq tellObject made addPoint ") + point), TCL_OK) << tcl.result;

    // Every gridded cell's height, time records and value.
    const auto grid = [&tcl](const char* name) {
        std::ostringstream text;
        auto* s = tcl.find<XYZStream>(name);
        // A missing stream or tree gives a text of its own, so a lost grid differs from a grid
        // that is merely empty.
        if (!s || !s->getTree())
            return std::string("no tree");
        text << s->getSoundingCount() << " " << s->getTree()->getCellSize() << " "
             << s->getTree()->getPointType() << " " << s->getRadius() << "\n";
        // Cells without a handler hold no sounding and are left out. The lines follow the order of
        // the tiles, so the comparison also depends on the tiles being listed in the same order
        // after a reload.
        for (Zelk* tile : s->getTree()->liveTiles())
            for (int c = 0; c < ZelkTree::kTileCells; ++c)
                for (int r = 0; r < ZelkTree::kTileCells; ++r)
                    if (QNV_DataHandler* h = tile->getCellHandler(c, r)) {
                        text << tile->getPositionAxis(0) + c << " " << tile->getPositionAxis(1) + r
                             << " " << h->height() << " " << h->value() << " " << h->historySize();
                        // The times of the records show whether soundings were gridded again in
                        // the order and with the times they first had, which the height alone
                        // would not.
                        for (size_t k = 0; k < h->historySize(); ++k)
                            text << " " << h->recordTime(k);
                        text << "\n";
                    }
        return text.str();
    };
    // Both grids must be taken before the save, as the reload replaces the streams.
    const std::string liveGrid = grid("live"), madeGrid = grid("made");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // The window the stream grids with now is the element's; soundings
    // of another window name theirs.
    for (const char* depth :
         {"radius=\"2\"", "<Depth position=\"10 10 -1\" radius=\"0.5\"/>",
          "<Depth position=\"120 10.25 -2.5\" time=\"1000.5\" radius=\"0.5\"/>",
          "<Depth position=\"130 10 -3\"/>",
          "<Depth position=\"140 10 -4.5\" time=\"1001\" value=\"42\"/>"})
        EXPECT_NE(trip.saved.find(depth), std::string::npos) << depth << "\n" << trip.saved;
    // The text includes the radius and the sounding count, so it fails if a sounding was gridded
    // twice or with the wrong window, even where the heights agree.
    EXPECT_EQ(grid("live"), liveGrid);
    EXPECT_EQ(grid("made"), madeGrid);
    EXPECT_EQ(trip.saveAgain(), trip.saved);

    // A stream of a keyword file that got soundings live is written as the
    // element its file describes, with them.
    trip.source.write("survey.xyz", "500 600 -5\n501 600 -6\n");
    // The keyword file names its data by a bare file name, so the two files have to lie in the
    // same folder.
    trip.source.write("survey.sss", "BEGIN SOUNDING_STREAM\nFNAME survey.xyz\nFTYPE utmxyz\n"
                                    "RESOLUTION 1\nRADIUS 1\nHANDLER s\n");
    // The braces keep Tcl from reading blanks or backslashes in the path as its own syntax. The
    // object is then found by the file's name with an underscore for the dot.
    ASSERT_EQ(tcl.eval("tq loadobject {" + (trip.source.path / "survey.sss").string() + "}"), TCL_OK)
        << tcl.result;
    auto* survey = tcl.find<XYZStream>("survey_sss");
    ASSERT_NE(survey, nullptr);
    // The rows of the data file are gridded during idle passes and not by the load command, so
    // these must run before the live sounding is added and the grid is taken.
    for (int pass = 0; pass < 3; ++pass)
        survey->Idle(0.0);
    ASSERT_EQ(tcl.eval("tq tellObject survey_sss addPoint 510 600 -7 5"), TCL_OK) << tcl.result;
    const std::string surveyGrid = grid("survey_sss");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // The Depth follows the opening tag directly and is the live sounding; the file's own rows
    // stay in survey.xyz, named by filestream. Writing them too would grid them twice on reload.
    EXPECT_NE(trip.saved.find("label=\"survey_sss\" streamtype=\"utmxyz\" resolution=\"1\" radius=\"1\" "
                              "handler=\"s\" positive_depth=\"false\" alternateData=\"false\" "
                              "filestream=\"survey.xyz\" >\n<Depth position=\"510 600 -7\" time=\"5\"/>"),
              std::string::npos)
        << trip.saved;
    // The reload made a new object, so it is looked up again and given the same idle passes before
    // its grid is compared.
    survey = tcl.find<XYZStream>("survey_sss");
    ASSERT_NE(survey, nullptr);
    for (int pass = 0; pass < 3; ++pass)
        survey->Idle(0.0);
    EXPECT_EQ(grid("survey_sss"), surveyGrid);

    // Live soundings beyond those kept: the scene is saved, and says what
    // it lacks.
    XYZStream::setKeptSoundingLimit(1);
    // Three soundings against a limit of 1: the first is kept for scenes, and the other two are
    // gridded and counted, which gives the 1 and the 2 in the message below.
    ASSERT_EQ(tcl.eval("tq newobject XYZStream lots"), TCL_OK) << tcl.result;
    ASSERT_EQ(tcl.eval("tq tellObject lots initialize 1 s"), TCL_OK) << tcl.result;
    for (const char* point : {"1 1 -1 nan", "2 1 -1 nan", "3 1 -1 nan"})
        ASSERT_EQ(tcl.eval(std::string("tq tellObject lots addPoint ") + point), TCL_OK) << tcl.result;
    // The limit is static and would carry over to other streams and tests, so it is raised again
    // as soon as the soundings are in.
    XYZStream::setKeptSoundingLimit(1000000);
    const std::string again = (trip.copy.path / "lots.tqx").string();
    testing::internal::CaptureStderr();
    // The command reports an error although the file is written, so a script learns that the scene
    // is incomplete; the last check reads the file to show that it is there.
    EXPECT_EQ(tcl.eval("tq savescene {" + again + "} {}"), TCL_ERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tcl.result, "The scene was saved to " + again +
                              ", but not everything in it could be kept:\n"
                              "The sounding stream lots keeps 1 soundings that came live for "
                              "scenes, and gridded 2 more that the scene does not hold");
    EXPECT_NE(readAll(again).find("label=\"lots\""), std::string::npos);
}

// A stream of a keyword file reloaded (by its word, by the scene's reload
// of every object) grids again the soundings that came live (addPoint, a
// datagram with its value), which its file does not hold, and keeps the
// window a script gave it: every cell as before, and a
// scene saved afterwards holds them. One that gridded more live soundings
// than it keeps is not reloaded, saying so, and loses nothing.
TEST(SavedState, AReloadedSoundingStreamGridsTheSoundingsThatCameLiveAgain) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // The file holds two rows, at x 500 and 501. The live soundings below are put well away from
    // them, at 510, 520 and 530, so each can be told apart in the grid.
    trip.source.write("survey.xyz", "500 600 -5\n501 600 -6\n");
    trip.source.write("survey.sss", "BEGIN SOUNDING_STREAM\nFNAME survey.xyz\nFTYPE utmxyz\n"
                                    "RESOLUTION 1\nRADIUS 1\nHANDLER s\n");
    ASSERT_EQ(tcl.eval("tq loadobject {" + (trip.source.path / "survey.sss").string() + "}"), TCL_OK)
        << tcl.result;
    // The stream is looked up on every pass, as a reload replaces the object and an older pointer
    // would no longer be right.
    const auto passes = [&tcl] {
        for (int pass = 0; pass < 3; ++pass)
            if (auto* s = tcl.find<XYZStream>("survey_sss"))
                s->Idle(0.0);
    };
    // The window a script gives grids what comes from then on: here the
    // file too, as it does again once reloaded.
    ASSERT_EQ(tcl.eval("tq tellObject survey_sss initialize 1 s 2"), TCL_OK) << tcl.result;
    // The file is read here, after initialize, so its rows are gridded with the radius 2 and not
    // with the 1 its keyword file gives. The reload has to arrive at the same.
    passes();
    ASSERT_EQ(tcl.eval("tq tellObject survey_sss addPoint 510 600 -7 5"), TCL_OK) << tcl.result;
    ASSERT_EQ(tcl.eval("tq tellObject survey_sss addPoint 520 610 -8 nan"), TCL_OK) << tcl.result;
    auto* live = tcl.find<XYZStream>("survey_sss");
    ASSERT_NE(live, nullptr);
    // The same byte layout as in the test before: three doubles, a float at 24 and the value in
    // byte 31.
    unsigned char datagram[XYZStream::datagramBytes] = {};
    const double time = 1001, x = 530, y = 600;
    const float z = -4.5f;
    std::memcpy(datagram, &time, 8);
    std::memcpy(datagram + 8, &x, 8);
    std::memcpy(datagram + 16, &y, 8);
    std::memcpy(datagram + 24, &z, 4);
    datagram[31] = 42;
    ASSERT_TRUE(live->takeDatagram(datagram, sizeof datagram));

    const auto grid = [&tcl] {
        std::ostringstream text;
        auto* s = tcl.find<XYZStream>("survey_sss");
        if (!s || !s->getTree())
            return std::string("no tree");
        text << s->getSoundingCount() << " " << s->getRadius() << "\n";
        for (Zelk* tile : s->getTree()->liveTiles())
            for (int c = 0; c < ZelkTree::kTileCells; ++c)
                for (int r = 0; r < ZelkTree::kTileCells; ++r)
                    if (QNV_DataHandler* h = tile->getCellHandler(c, r)) {
                        text << tile->getPositionAxis(0) + c << " " << tile->getPositionAxis(1) + r << " "
                             << h->height() << " " << h->value() << " " << h->historySize();
                        for (size_t k = 0; k < h->historySize(); ++k)
                            text << " " << h->recordTime(k);
                        text << "\n";
                    }
        return text.str();
    };
    // Holds the two rows of the file and the three live soundings, and is what each reload has to
    // reproduce.
    const std::string before = grid();
    // Saves the scene and counts its Depth elements. The search moves on by one character from
    // each hit, so no element is counted twice.
    const auto depths = [&tcl, &trip] {
        const std::filesystem::path saved = trip.source.path / "now.tqx";
        EXPECT_EQ(tcl.eval("tq savescene {" + saved.string() + "} {}"), TCL_OK) << tcl.result;
        const std::string text = readAll(saved);
        size_t count = 0;
        for (size_t at = text.find("<Depth "); at != std::string::npos; at = text.find("<Depth ", at + 1))
            ++count;
        return count;
    };
    // Two points and one datagram make three; the two rows of the file are not counted, since the
    // scene names the file instead.
    ASSERT_EQ(depths(), 3u);
    // The two rounds run one after the other on the same stream, so the second also shows that
    // soundings carried over by one reload are carried over by the next.
    for (const char* reload : {"tq tellObject survey_sss reload", "tq reloadobject 0"}) {
        SCOPED_TRACE(reload);
        ASSERT_EQ(tcl.eval(reload), TCL_OK) << tcl.result;
        // Shows that the object was really replaced; if the reload did nothing, the comparisons
        // below would pass without testing it.
        EXPECT_NE(tcl.find<XYZStream>("survey_sss"), live);
        live = tcl.find<XYZStream>("survey_sss");
        // The reloaded stream has to read its file again, which takes idle passes, before its grid
        // can match.
        passes();
        EXPECT_EQ(grid(), before);
        EXPECT_EQ(depths(), 3u);
    }

    // More live soundings than are kept: nothing is reloaded or dropped.
    XYZStream::setKeptSoundingLimit(3);
    // Three soundings are already kept, so with a limit of 3 this fourth one is gridded but not
    // kept.
    ASSERT_EQ(tcl.eval("tq tellObject survey_sss addPoint 540 600 -9 nan"), TCL_OK) << tcl.result;
    // Raising the limit again does not bring the fourth sounding back: the stream remembers that
    // one was not kept, and the reload below is still refused.
    XYZStream::setKeptSoundingLimit(1000000);
    // Taken with the fourth sounding in it, so that the last check would notice its loss.
    const std::string more = grid();
    // Both commands end in the same reason, and just their openings differ: one names the object's
    // id, the other the 0 it was given.
    const std::string refusal =
        "the sounding stream survey_sss keeps 3 soundings that came live and gridded 1 more that it does "
        "not keep, which a reload would lose: it was not reloaded";
    ASSERT_NE(tcl.find<XYZStream>("survey_sss"), nullptr);
    // The id is read now because the object may have another one after the reloads above.
    const std::string id = std::to_string(tcl.find<XYZStream>("survey_sss")->getId());
    EXPECT_EQ(tcl.eval("tq tellObject survey_sss reload"), TCL_ERROR);
    EXPECT_EQ(tcl.result, "Cannot reload object " + id + ": " + refusal);
    EXPECT_EQ(tcl.eval("tq reloadobject 0"), TCL_ERROR);
    EXPECT_EQ(tcl.result, "Cannot reload object 0: " + refusal);
    // The same pointer as before: the refusal came before anything was replaced.
    EXPECT_EQ(tcl.find<XYZStream>("survey_sss"), live);
    EXPECT_EQ(grid(), more);
}

// The element mixes depths given in the scene with a target file read by name. The test follows
// both through the grid, and checks that the save writes the items as they were given and not the
// soundings they led to.
TEST(SavedState, AnElementMadeSoundingStreamKeepsItsElement) {
    TclScene tcl;
    SceneRoundTrip trip(tcl.tcl, tcl.scene);
    // A target file of one target 30 m down at (500010, 4800020), time
    // 1005, and one at depth 0 (not a sounding).
    std::filesystem::create_directories(trip.source.path / "data");
    {
        const std::string path = (trip.source.path / "data" / "school.nc").string();
        std::vector<FishTarget> targets(2);
        // The positions and times are offsets from the shape's base: x 10 is 500010, y 20 is
        // 4800020, and time 5 is 1005.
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
        // Moves from the sounding to the low corner of its window, which decides the cell. For x =
        // 500010 and a tile starting at 500000 this gives 9.5 / 2 = 4.75, so cell 4; without the
        // shift it would be cell 5.
        x -= 0.5;
        y -= 0.5;
        Zelk* tile = tree->findTile(x, y, true);
        // NAN compares unequal to everything, so a missing tile or cell makes the float checks
        // fail and cannot pass for a height.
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
        // The soundings come from the element's own items, so no stream file is left open,
        // although an input type is set.
        EXPECT_FALSE(s->hasOpenFile());
        // Two depths and one target.
        EXPECT_EQ(s->getSoundingCount(), 3);
        ASSERT_NE(s->getTree(), nullptr);
        EXPECT_EQ(s->getTree()->getCellSize(), 2.0);
        // The depths keep the sign they were written with, even though positive_depth is set, and
        // so does the target's -30.
        EXPECT_FLOAT_EQ(heightAt(s->getTree(), 500005.5, 4800021), -12.25f);
        EXPECT_FLOAT_EQ(heightAt(s->getTree(), 500050, 4800020), -13.0f);
        EXPECT_FLOAT_EQ(heightAt(s->getTree(), 500010, 4800020), -30.0f);
        // Asks through the Tcl command; the answer 0 must be the same before and after the reload.
        EXPECT_EQ(tcl.eval("tq tellObject soundings degradation"), TCL_OK) << tcl.result;
        EXPECT_EQ(tcl.result, "0");
    };
    check("loaded");
    ASSERT_EQ(trip.saveAndReload(), TCL_OK) << trip.result << trip.errors;
    // The items in the order read, the file named from the scene's folder,
    // and the tree (rebuilt from them) not an element of its own.
    const size_t first = trip.saved.find("<Depth position=\"500005.5 4800021 -12.25\"/>");
    // The file name stays relative to the scene's folder. An absolute one would point back at the
    // source folder from the copy.
    const size_t input = trip.saved.find("<Input type=\"netcdf\" filename=\"data/school.nc\"/>");
    const size_t second = trip.saved.find("<Depth position=\"500050 4800020 -13\" time=\"77.125\"/>");
    // The three positions must be valid before they are compared, because npos is the largest
    // value and would satisfy the second comparison.
    ASSERT_NE(first, std::string::npos) << trip.saved;
    ASSERT_NE(input, std::string::npos) << trip.saved;
    ASSERT_NE(second, std::string::npos) << trip.saved;
    // The order matters because soundings are gridded as they are read, and a reload in another
    // order could leave other records in the cells.
    EXPECT_LT(first, input);
    EXPECT_LT(input, second);
    EXPECT_EQ(trip.saved.find("Tree"), std::string::npos) << trip.saved;
    check("reloaded");
    EXPECT_EQ(trip.saveAgain(), trip.saved);
}
