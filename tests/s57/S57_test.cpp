// Charts read from S-57 cells that the tests write with GDAL's own S-57
// writer: loading through `tq loadobject` and scene files, placement, the
// layers, the information pages through `tq tellObject`, the references
// between buoys and their supplements, ownership and reloading.

#include <gtest/gtest.h>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "s57/S57.h"
#include "s57/S57Layer.h"
#include "s57/S57_area.h"
#include "s57/S57_beacon.h"
#include "s57/S57_buoy.h"
#include "s57/S57_landmark.h"
#include "s57/S57_sounding.h"
#include "s57/S57_supplemental.h"
#include "tests/s57/S57TestSupport.h"
#include "tests/support/FileText.h"
#include "utilities/DottedAddress.h"

using namespace s57test;

namespace {

// Every chart among the scene's top-level objects, in order.
std::vector<S57*> charts(Scene3D& scene) {
    // A zero from rewind means there is a child to start from. The walk moves the collection's own
    // cursor, so a loop over the same collection must not be nested inside it.
    std::vector<S57*> found;
    ObjectCollection* root = scene.getRoot();
    if (!root->rewind())
        for (Object* child = root->currentChild(); child; child = root->nextChild())
            if (auto* chart = dynamic_cast<S57*>(child))
                found.push_back(chart);
    return found;
}

std::vector<S57Layer*> layers(S57& chart) {
    // A child that is not a layer goes in as null instead of being skipped. The size therefore
    // counts all children, and the layer test can notice a stranger among them.
    std::vector<S57Layer*> found;
    if (!chart.rewind())
        for (Object* child = chart.currentChild(); child; child = chart.nextChild())
            found.push_back(dynamic_cast<S57Layer*>(child));
    return found;
}

template <class T>
T* feature(S57& chart, const std::string& name) {
    // Null means either that no feature has the name or that it is of another class. Names are
    // looked up with '_' for blanks, so "Red Nun 2" in the cell is "Red_Nun_2" here.
    return dynamic_cast<T*>(chart.findByName(name));
}

// The feature counts of every layer as GDAL reads the cell.
std::map<std::string, long long> gdalCounts(const std::string& path) {
    // The map is keyed by the driver's layer names, which are the class acronyms such as BOYLAT.
    // If the cell cannot be opened it stays empty, and at() in the calling test then throws.
    std::map<std::string, long long> counts;
    const char* options[] = {"LIST_AS_STRING=YES", "LNAM_REFS=ON", nullptr};
    GDALDataset* dataset = GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, options, nullptr));
    if (!dataset)
        return counts;
    // The argument 1 forces a count even where the driver has to read through the layer to get it.
    for (int i = 0; i < dataset->GetLayerCount(); ++i)
        counts[dataset->GetLayer(i)->GetName()] = dataset->GetLayer(i)->GetFeatureCount(1);
    GDALClose(dataset);
    return counts;
}

// Writes the harbour cell anew for each test and loads it through Tcl. The folder is declared
// before the Tcl scene, so the scene is destroyed first and the cell still exists while its chart
// goes away. The chart pointer is borrowed from the scene.
class HarbourChart : public ::testing::Test {
protected:
    void SetUp() override {
        cell = (folder.path / "harbour.000").string();
        writeHarbour(cell);
        // Warnings about references come out during the load, so stderr is caught here and kept in
        // err for the tests that examine it.
        testing::internal::CaptureStderr();
        tq.eval("tq loadobject {" + cell + "}");
        err = testing::internal::GetCapturedStderr();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use chart
        // without checking it for null.
        ASSERT_EQ(tq.code, TCL_OK) << tq.result;
        auto all = charts(tq.scene);
        ASSERT_EQ(all.size(), 1u);
        chart = all.front();
    }
    TempFolder folder{"s57"};
    std::string cell;
    TclScene tq;
    S57* chart = nullptr;
    std::string err;
};

TEST_F(HarbourChart, TakesTheUtmZoneOfTheCoverageAndSitsAtItsFirstCorner) {
    // The coverage starts at longitude -70.6, and (-70.6 + 180) / 6 = 18.23 falls in the
    // nineteenth six-degree zone.
    ProjectionSpec* projection = tq.scene.getCurrentProjection();
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(std::string(projection->addressText()), ".PROJECTION.UTM.ZONE19");
    EXPECT_EQ(chart->getProjection(), projection);
    double x = 0, y = 0;
    // (-70.6, 42.2) is the first corner that square() gives for M_COVR. Projecting it separately
    // gives the expected place without trusting the chart's own numbers.
    projection->apply(-70.6, 42.2, x, y);
    double at[3];
    chart->copyPosition(at);
    EXPECT_NEAR(at[0], x, 1e-6);
    EXPECT_NEAR(at[1], y, 1e-6);
    EXPECT_EQ(at[2], 0.0);
}

// Loaded by tq loadobject (as from the command line), the chart is named
// after its cell and has a node of its own, its layers below it: two loads
// make two charts, each with its own layers.
TEST_F(HarbourChart, HasANodeOfItsOwnWithItsLayersBelow) {
    // Returns the addresses below a node as one string, separated by blanks, in the form Tcl gives
    // them.
    const auto listed = [&](const std::string& address) {
        tq.eval("tq address list " + address);
        return tq.result;
    };
    // The dot of harbour.000 would separate levels in an address, so the name carries '_' in its
    // place.
    EXPECT_EQ(chart->addressText(), std::string(".Posable.Object.harbour_000"));
    EXPECT_EQ(listed("Posable.Object"), ".Posable.Object.harbour_000");
    const std::size_t layerCount = layers(*chart).size();
    ASSERT_GT(layerCount, 1u);
    for (S57Layer* layer : layers(*chart))
        EXPECT_EQ(layer->getAddress()->getParent(), chart->getAddress()) << layer->getName();
    EXPECT_NE(listed("Posable.Object.harbour_000").find(".Posable.Object.harbour_000.Buoy,_lateral"),
              std::string::npos)
        << tq.result;

    testing::internal::CaptureStderr();
    tq.eval("tq loadobject {" + cell + "}");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(tq.code, TCL_OK) << tq.result;
    auto all = charts(tq.scene);
    ASSERT_EQ(all.size(), 2u);
    // Both charts have the same name, so the same text appears twice. It stands for two nodes: the
    // loop below finds the full number of layers under each, where a shared node would hold both
    // sets.
    EXPECT_EQ(listed("Posable.Object"), ".Posable.Object.harbour_000 .Posable.Object.harbour_000");
    for (S57* each : all) {
        ASSERT_NE(each->getAddress(), nullptr);
        EXPECT_EQ(each->getAddress()->getNumChildren(), static_cast<int>(layerCount));
    }
    // An address that fits two charts still gets an answer instead of an error.
    EXPECT_EQ(tq.eval("tq tellObject Object.harbour_000 getName"), TCL_OK) << tq.result;
}

TEST_F(HarbourChart, HasOneLayerPerShownClassWithGdalsFeatureCount) {
    const auto counts = gdalCounts(cell);
    // Labels from the table, with blanks made '_' as every object name.
    std::map<std::string, int> expected = {
        {"Buoy,_lateral", 4}, {"Light", 4},        {"Top_mark", 1},  {"Fog_signal", 1},
        {"Dredged_area", 1},  {"Caution_area", 1}, {"Sounding", 1},  {"Bridge", 2},
        {"Building,_single", 1}, {"Landmark", 2},  {"Land_area", 1},
        {"Beacon,_special_purpose/general", 1}};
    // Collected by name and compared as a whole map, so that an unexpected layer fails the test
    // just as a missing one does. The three soundings count as one feature because they form one
    // multipoint.
    std::map<std::string, int> seen;
    for (S57Layer* layer : layers(*chart)) {
        ASSERT_NE(layer, nullptr);
        seen[layer->getName()] = layer->childCount();
        EXPECT_EQ(layer->childCount(), layer->getObjectCount());
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(counts.at("BOYLAT"), 4);
    EXPECT_EQ(counts.at("LIGHTS"), 4);
    EXPECT_EQ(counts.at("BRIDGE"), 2);
    // Classes without a display class leave no layer behind.
    for (const char* absent : {"Depth_area", "Depth_contour", "Coverage", "DSID"})
        EXPECT_EQ(seen.count(absent), 0u) << absent;
    // The unshown classes are present in the cell. Their missing layers thus come from the choice
    // of classes and not from a file that lacks them.
    EXPECT_TRUE(counts.count("DEPARE") && counts.count("DEPCNT") && counts.count("M_COVR"));
}

TEST_F(HarbourChart, SoundingsStartHiddenAndCarryChartLabels) {
    for (S57Layer* layer : layers(*chart))
        EXPECT_EQ(layer->isVisible(), layer->getName() != "Sounding") << layer->getName();
    // The group is first sought at the layer's current child, which depends on where the cursor
    // was left and may be null. The search by name below covers that case.
    S57_sounding* soundings = nullptr;
    for (S57Layer* layer : layers(*chart))
        if (layer->getName() == "Sounding")
            soundings = dynamic_cast<S57_sounding*>(layer->currentChild() ? layer->currentChild()
                                                                          : nullptr);
    if (!soundings)
        soundings = feature<S57_sounding>(*chart, "Sounding_group_0");
    ASSERT_NE(soundings, nullptr);
    // The metres are padded to four characters and both parts are cut, not rounded: 12.37 gives "
    // 12" and "3", and -1.25 gives "  -1" and "2".
    EXPECT_EQ(soundings->getLabels(), (std::vector<std::string>{"  12", "   7", "  -1"}));
    EXPECT_EQ(soundings->getTenths(), (std::vector<std::string>{"3", "0", "2"}));
    // Heights count upwards, so the first depth of 12.37 places the group at -12.37.
    EXPECT_NEAR(soundings->getPositionAxis(2), -12.37, 1e-9);
}

TEST_F(HarbourChart, PagesShowColoursHeightsDepthsAndNames) {
    // Buoys without OBJNAM are named by their place in the layer, counted from 0 with the named
    // ones included. The second of the four is therefore Unnamed_buoy_1, and there is no
    // Unnamed_buoy_0.
    auto* striped = feature<S57_buoy>(*chart, "Unnamed_buoy_1");
    ASSERT_NE(striped, nullptr);
    EXPECT_NE(feature<S57_buoy>(*chart, "Unnamed_buoy_2"), nullptr);
    const std::string page = tq.page(striped->addressText());
    EXPECT_NE(page.find("Type:\tS57_buoy\nName:\tUnnamed_buoy_1\nBase Position:\t"), std::string::npos)
        << page;
    EXPECT_NE(page.find("Color:\tWhite, Red (Horizontal stripes)\n"), std::string::npos) << page;
    // With several colours the first one is used for drawing: COLOUR "1,3" lists white before red.
    const float* rgb = striped->getColor();
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(rgb[1], 1.0f);
    EXPECT_EQ(rgb[2], 1.0f);

    auto* dredged = feature<S57_area>(*chart, "Channel");
    ASSERT_NE(dredged, nullptr);
    // 5.0 m is 16.4 ft. The depth comes from DRVAL1 of the dredged area.
    EXPECT_NE(tq.page(dredged->addressText()).find("Depth:\t5.0 m shoalest depth (16.4 ft)\n"),
              std::string::npos);
    // This area is found by its class and index although the cell gives it the OBJNAM "Caution";
    // the dredged area above is found by its OBJNAM.
    auto* caution = feature<S57_area>(*chart, "Caution_Area_0");
    ASSERT_NE(caution, nullptr);
    EXPECT_FLOAT_EQ(caution->getColor()[0], 0.8f);
    EXPECT_FLOAT_EQ(caution->getColor()[2], 0.4f);
}

TEST_F(HarbourChart, BuoyPageCarriesItsTopmarkAndLight) {
    auto* buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    ASSERT_NE(buoy, nullptr);
    const std::string page = tq.page(buoy->addressText());
    const std::string dashes = "--------------------\n";
    // Asserted first because the next line adds to the position found, and a missing rule would
    // make that arithmetic wrap around.
    ASSERT_NE(page.find(dashes), std::string::npos);
    EXPECT_EQ(page.substr(page.find(dashes) + dashes.size()),
              "Shape:\tCan (cylindrical)\nColor:\tRed\n---Topmark characteristics---\n"
              "Shape:\tCone, point up\n---Light characteristics (exhibited at night)---\n"
              "Category:\tdirectional function, leading light\nColor:\tRed, flashing (2)\n"
              "Period:\t6.0 s\nRange:\t10.0 naut. mi. (18.5 km) nominal\n");
    // The buoy refers to three long names, 20, 21 and 99. The last is not in the cell, which
    // leaves the topmark and the light.
    ASSERT_EQ(buoy->getSupplements().size(), 2u);
    // The link is checked from the other end as well. The braces keep the address one Tcl word
    // whatever characters it contains.
    for (S57_supplemental* supplement : buoy->getSupplements()) {
        tq.eval("tq tellObject {" + std::string(supplement->addressText()) + "} getParentS57");
        EXPECT_EQ(tq.code, TCL_OK);
        EXPECT_EQ(tq.result, buoy->addressText());
    }
    // The missing reference is reported once, by its decimal long name.
    const std::string missing = "[Missing object " + std::to_string(CellWriter::lnamValue(99)) + "]\n";
    EXPECT_NE(err.find(missing), std::string::npos) << err;
    // The first and the last occurrence are at the same position only if the message was written
    // exactly once.
    EXPECT_EQ(err.find(missing), err.rfind(missing));
    // A beacon's reference to a buoy is no supplement.
    EXPECT_NE(err.find("Unsure how to associate with child "), std::string::npos);
    // Looking up a name that is missing must not leave an empty entry for it in the chart's map.
    EXPECT_EQ(chart->getObjectsByLnam().count(CellWriter::lnamValue(99)), 0u);
}

TEST_F(HarbourChart, TheControlPanelPageGivesPointsTheirGeographicPosition) {
    auto* buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    auto* dredged = feature<S57_area>(*chart, "Channel");
    ASSERT_TRUE(buoy && dredged);
    // The GUI mode is program-wide, so it is put back as soon as both pages are written and before
    // any check is made.
    setGuiMode(2);
    const std::string point = tq.page(buoy->addressText());
    const std::string area = tq.page(dredged->addressText());
    setGuiMode(0);
    // rfind with position 0 can only match at the start, so this tests that the page begins with
    // the latitude.
    EXPECT_EQ(point.rfind("Lat.:\t42\u00b0 ", 0), 0u) << point;
    EXPECT_NE(point.find("     Lon.:  70\u00b0 "), std::string::npos) << point;
    EXPECT_NE(point.find("\nShape:\tCan (cylindrical)\n"), std::string::npos) << point;
    EXPECT_EQ(point.find("Type:"), std::string::npos);
    // An area gets no position line. Compared whole, the page also shows that the type and name
    // header is left out in this mode.
    EXPECT_EQ(area, "Depth:\t5.0 m shoalest depth (16.4 ft)\n");
}

TEST_F(HarbourChart, SupplementsAnswerTheirParentsPage) {
    auto* buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    auto* topmark = feature<S57_supplemental>(*chart, "Topmark_0");
    ASSERT_TRUE(buoy && topmark);
    // The topmark is attached to the buoy, so asking it for information gives the buoy's complete
    // page and not one of its own.
    EXPECT_EQ(tq.page(topmark->addressText()), tq.page(buoy->addressText()));
    // An unattached light has no parent and its own page with its sector.
    auto* sectorA = feature<S57_supplemental>(*chart, "Sector_A");
    ASSERT_NE(sectorA, nullptr);
    tq.eval("tq tellObject {" + std::string(sectorA->addressText()) + "} getParentS57");
    EXPECT_EQ(tq.result, "");
    // The width is the second bearing minus the first, brought into one turn: 240 - 120 = 120, and
    // 60 - 300 = -240 becomes 120. Equal bearings give the full 360 and not 0.
    const std::map<std::string, std::string> sectors = {
        {"Sector_A", "Sector:\t120.00\u00b0 to 240.00\u00b0 (120.00\u00b0 total)\n"},
        {"Sector_B", "Sector:\t0.00\u00b0 to 0.00\u00b0 (360.00\u00b0 total)\n"},
        {"Sector_C", "Sector:\t300.00\u00b0 to 60.00\u00b0 (120.00\u00b0 total)\n"}};
    for (const auto& [name, line] : sectors) {
        auto* light = feature<S57_supplemental>(*chart, name);
        ASSERT_NE(light, nullptr) << name;
        EXPECT_NE(tq.page(light->addressText()).find(line), std::string::npos) << name;
    }
    // A fog signal generated automatically, on its buoy's page.
    auto* foggy = feature<S57_buoy>(*chart, "Unnamed_buoy_3");
    // The fourth buoy has index 3; its reference to the fog signal with SIGGEN 1 puts the line on
    // its page.
    ASSERT_NE(foggy, nullptr);
    EXPECT_NE(tq.page(foggy->addressText()).find("---Fog signal characteristics---\n (generated automatically)\n"),
              std::string::npos);
    // A beacon shows its purpose and shape.
    auto* beacon = feature<S57_beacon>(*chart, "Beacon");
    ASSERT_NE(beacon, nullptr);
    // 10 m is 32.8 ft, shown rounded to 33.
    EXPECT_NE(tq.page(beacon->addressText())
                  .find("Purpose:\tCable mark\nShape:\tBeacon tower\nHeight:\t33 ft (10.0 m)\n"),
              std::string::npos);
}

TEST_F(HarbourChart, CodesOutsideTheirTablesReadAsUnknown) {
    // These features carry codes outside their tables: 13 for the bridge, 50 for the building and
    // 30 for the landmark. The number itself has to show on the page, so that an odd code can
    // still be recognised.
    auto* bridge = feature<S57_object>(*chart, "Odd_bridge");
    auto* shed = feature<S57_object>(*chart, "Shed");
    auto* oddity = feature<S57_landmark>(*chart, "Oddity");
    auto* tower = feature<S57_landmark>(*chart, "Tower");
    ASSERT_TRUE(bridge && shed && oddity && tower);
    // The text is compared from "Category" to the very end, so an extra line after the clearance
    // would fail too.
    EXPECT_EQ(tq.page(bridge->addressText()).substr(tq.page(bridge->addressText()).find("Category")),
              "Category:\tUnknown (13)\nClearance:\t12.50m\n");
    EXPECT_NE(tq.page(shed->addressText()).find("Function:\tUnknown (50)\n"), std::string::npos);
    EXPECT_NE(tq.page(oddity->addressText()).find("Category:\tUnknown (30)\n"), std::string::npos);
    // The label begins with a blank, for known and unknown categories alike.
    EXPECT_EQ(oddity->getLabel(), " Unknown (30)");
    EXPECT_EQ(tower->getLabel(), " tower");
    auto* bascule = feature<S57_object>(*chart, "Bascule");
    ASSERT_NE(bascule, nullptr);
    EXPECT_NE(tq.page(bascule->addressText()).find("Category:\tBascule\nClearance:\t4.00m(closed) - 30.00m(open)\n"),
              std::string::npos);
    // A buoy of an unknown shape draws the shape-0 cube.
    EXPECT_EQ(S57_buoy::glyphFor(12), S57_buoy::glyphFor(0));
    // A negative code takes the same way out as one past the end. The check on shape 2 below shows
    // that known shapes do not all fall back to shape 0.
    EXPECT_EQ(S57_buoy::glyphFor(-3), S57_buoy::glyphFor(0));
    EXPECT_NE(S57_buoy::glyphFor(2), S57_buoy::glyphFor(0));
}

TEST_F(HarbourChart, DeletingTheChartFreesEveryLayerAndFeature) {
    // The watches turn false when their objects are deleted. They cover a buoy with supplements, a
    // light attached to nothing and a layer, so each level of ownership is observed.
    Watch<Object> buoy(feature<S57_buoy>(*chart, "Red_Nun_2"));
    Watch<Object> light(feature<S57_supplemental>(*chart, "Sector_A"));
    Watch<Object> layer(layers(*chart).front());
    ASSERT_TRUE(buoy && light && layer);
    tq.eval("tq clearScene");
    // This call with null takes out what has been marked for deletion, as TclScene's destructor
    // also uses it. From here on the fixture's chart pointer is stale and must not be used.
    tq.scene.getRoot()->removeObject(nullptr);
    EXPECT_TRUE(charts(tq.scene).empty());
    EXPECT_FALSE(buoy);
    EXPECT_FALSE(light);
    EXPECT_FALSE(layer);
}

TEST_F(HarbourChart, DeletedBeaconsAndSupplementsLeaveNoDanglingLinks) {
    auto* buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    auto* topmark = feature<S57_supplemental>(*chart, "Topmark_0");
    ASSERT_TRUE(buoy && topmark);
    ASSERT_EQ(buoy->getSupplements().size(), 2u);
    // The topmark is deleted directly, without telling the buoy. It has to take itself off the
    // buoy's list, which then holds the light alone.
    delete topmark;
    EXPECT_EQ(buoy->getSupplements().size(), 1u);
    auto* light = buoy->getSupplements().front();
    // Now the link goes the other way: a deleted buoy has to clear the parent pointer of the
    // supplements it leaves behind, or the next request for a page would follow it.
    delete buoy;
    EXPECT_EQ(light->getParentBeacon(), nullptr);
    tq.eval("tq tellObject {" + std::string(light->addressText()) + "} getParentS57");
    EXPECT_EQ(tq.result, "") << tq.code << " " << light->addressText();
    // Its page is its own now.
    EXPECT_NE(tq.page(light->addressText()).find("Type:\tS57_supplemental\n"), std::string::npos);
}

// Deletes the feature its watch names, when the page's script calls it.
int harbourDropFeature(ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
    // An empty watch gives null, and deleting null does nothing. The command can therefore run for
    // every page, and it has an effect only once a feature has been put in the watch.
    delete static_cast<Watch<S57_object>*>(data)->get();
    return TCL_OK;
}

TEST_F(HarbourChart, FeaturesDeletedWhileAPageIsWrittenAreNotReadAgain) {
    // The GUI's script deletes a feature as the topmark's lines come; the
    // page was whole before the script saw any of it.
    Watch<S57_object> doomed;
    // The command keeps the address of the local watch, so no page may be written through this
    // interpreter once the test body has ended.
    Tcl_CreateObjCommand(tq.tcl, "dropFeature", &harbourDropFeature, &doomed, nullptr);
    // The original procedure is kept under another name and called first, so the text is still
    // gathered. The feature is dropped only afterwards, when a piece starting with ---Topmark
    // arrives.
    tq.eval("rename appendObjectInfo plainAppend\n"
            "proc appendObjectInfo {text} {\n"
            "    plainAppend $text\n"
            "    if {[string match ---Topmark* $text]} dropFeature\n"
            "}");
    ASSERT_EQ(tq.code, TCL_OK) << tq.result;
    auto* buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    ASSERT_NE(buoy, nullptr);
    // The watch is still empty, so this run deletes nothing and serves as the reference for the
    // two that follow.
    const std::string whole = tq.page(buoy->addressText());
    const std::string topmark = "---Topmark characteristics---\n";
    ASSERT_NE(whole.find(topmark), std::string::npos) << whole;
    ASSERT_NE(whole.find("Light characteristics"), std::string::npos) << whole;

    // The buoy's light, listed after the topmark.
    doomed = feature<S57_supplemental>(*chart, "Light_0");
    ASSERT_TRUE(doomed);
    // The light is gone by the time its lines are due, yet the page is complete: its text was put
    // together before the first piece was handed out.
    EXPECT_EQ(tq.page(buoy->addressText()), whole);
    EXPECT_FALSE(doomed);
    EXPECT_EQ(buoy->getSupplements().size(), 1u);

    // The buoy itself: the rest of its page is not written.
    doomed = buoy;
    // The watch now names the buoy whose page is being written. Writing has to stop after the
    // piece that triggered the deletion.
    const std::string cut = tq.page(buoy->addressText());
    EXPECT_FALSE(doomed);
    // The heading is a piece of its own, so the page ends right after it and the shape of the
    // topmark is already missing.
    EXPECT_EQ(cut, whole.substr(0, whole.find(topmark) + topmark.size()));
}

TEST_F(HarbourChart, LoadingAgainReplacesTheContent) {
    const auto before = layers(*chart).size();
    // A description file is read in the reference pass of both loads.
    auto* buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    ASSERT_NE(buoy, nullptr);
    testing::internal::CaptureStderr();
    // Loading into the same chart answers 0 for success. An unchanged number of layers shows that
    // the old ones were removed and not joined by a second set.
    EXPECT_EQ(chart->Load(), 0);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(layers(*chart).size(), before);
    // The first load's features are gone, so the buoy has to be looked up again; the old pointer
    // must not be used.
    buoy = feature<S57_buoy>(*chart, "Red_Nun_2");
    ASSERT_NE(buoy, nullptr);
    // Two supplements, not four or none: the references were resolved again among the new
    // features.
    EXPECT_EQ(buoy->getSupplements().size(), 2u);
    EXPECT_EQ(feature<S57_buoy>(*chart, "Unnamed_buoy_1") != nullptr, true);
    // Through the scene's reload too.
    tq.eval("tq reloadobject " + std::to_string(chart->getId()));
    EXPECT_EQ(tq.code, TCL_OK) << tq.result;
    // The chart is taken from the scene again, so the checks do not rely on the pointer being the
    // same after a reload.
    auto all = charts(tq.scene);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(layers(*all.front()).size(), before);
}

TEST_F(HarbourChart, SavedSceneNamesTheCellAndReloadsIt) {
    const std::string scene = (folder.path / "saved.tqx").string();
    // The second argument is the folder that file names are made relative to. It is the cell's own
    // folder here, so only "harbour.000" is written.
    tq.eval("tq savescene {" + scene + "} {" + folder.path.string() + "}");
    ASSERT_EQ(tq.code, TCL_OK) << tq.result;
    const std::string xml = readAll(scene);
    EXPECT_NE(xml.find("<Object type=\"S57\" label=\"harbour_000\" encfile=\"harbour.000\" "
                       "publishObjects=\"true\" />"),
              std::string::npos)
        << xml;
    // The chart is saved as a single element. Its layers and features come from the cell when the
    // scene is loaded.
    EXPECT_EQ(xml.find("Buoy"), std::string::npos) << "layers or features were written";

    // A second scene and interpreter take over the program-wide command interface while they live
    // and give it back when destroyed, so they have to end before the fixture's own.
    TclScene second;
    testing::internal::CaptureStderr();
    second.eval("tq loadobject {" + scene + "}");
    testing::internal::GetCapturedStderr();
    auto all = charts(second.scene);
    ASSERT_EQ(all.size(), 1u) << second.result;
    EXPECT_EQ(layers(*all.front()).size(), layers(*chart).size());
}

TEST_F(HarbourChart, ACellOutsideTheScenesFolderIsSavedByItsAbsoluteName) {
    TempFolder elsewhere("s57saved");
    // One save names a folder that does not contain the cell and the other names none. Neither
    // gives a base for a relative name, so both have to write the full path.
    const std::vector<std::pair<std::string, std::string>> saves = {
        {(elsewhere.path / "a.tqx").string(), elsewhere.path.string()},
        {(elsewhere.path / "b.tqx").string(), ""}};
    for (const auto& [file, directory] : saves) {
        tq.eval("tq savescene {" + file + "}" + (directory.empty() ? "" : " {" + directory + "}"));
        ASSERT_EQ(tq.code, TCL_OK) << tq.result;
        const std::string text = readAll(file);
        // The expected name is resolved and written with forward slashes, the form used in the
        // scene file. An unresolved temporary path could differ from it through a symbolic link.
        EXPECT_NE(text.find("encfile=\"" + std::filesystem::weakly_canonical(cell).generic_string() +
                            "\""),
                  std::string::npos)
            << text;
        // Reading the file back into a fresh scene shows that the absolute name leads to the same
        // cell, with the same layers.
        TclScene second;
        testing::internal::CaptureStderr();
        second.eval("tq loadobject {" + file + "}");
        testing::internal::GetCapturedStderr();
        auto all = charts(second.scene);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(layers(*all.front()).size(), layers(*chart).size());
    }
}

// --- scene elements and failures ---

class ChartElements : public ::testing::Test {
protected:
    // Starts with an empty scene and an empty folder, to which each test adds its own cells.
    // Declared first, the folder is removed only after the scene has been destroyed.
    TempFolder folder{"s57scene"};
    TclScene tq;
    // Wraps the elements into a scene file, loads it and returns what was written to stderr. The
    // file name is fixed, so another call in the same test replaces the earlier scene; the Tcl
    // result stays available in tq.
    std::string loadScene(const std::string& xml) {
        const auto file = folder.write("scene.tqx", "<?xml version=\"1.0\"?>\n<TQ>\n" + xml + "</TQ>\n");
        testing::internal::CaptureStderr();
        tq.eval("tq loadobject {" + file.string() + "}");
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ChartElements, EncfileIsJoinedToTheScenesFolderAndAbsoluteNamesStay) {
    std::filesystem::create_directory(folder.path / "cells");
    writeHarbour((folder.path / "cells" / "h.000").string());
    // From another working folder, the relative name still finds the cell.
    const auto here = std::filesystem::current_path();
    // With the working folder moved away, "cells/h.000" can only be found by joining it to the
    // scene's folder.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    loadScene("<Object type=\"S57\" label=\"Harbour\" encfile=\"cells/h.000\" publishObjects=\"false\"/>\n"
              "<Object type=\"S57\" label=\"Again\" encfile=\"" +
              (folder.path / "cells" / "h.000").string() + "\"/>\n<Object type=\"S57\" label=\"Empty\"/>\n");
    // Restored before the first assertion, since an early return would leave the whole test
    // program in the wrong folder.
    std::filesystem::current_path(here);
    auto all = charts(tq.scene);
    ASSERT_EQ(all.size(), 3u);
    // The first element switches publishing off. The second does not mention it and gets the
    // default, true.
    EXPECT_FALSE(all[0]->getPublishObjects());
    EXPECT_TRUE(all[1]->getPublishObjects());
    EXPECT_EQ(layers(*all[0]).size(), 12u);
    EXPECT_EQ(layers(*all[1]).size(), 12u);
    // An element without a cell still makes a chart, one with no layers.
    EXPECT_EQ(layers(*all[2]).size(), 0u);
    EXPECT_EQ(all[0]->getName(), "Harbour");
    // A chart from a scene reloads from its cell.
    tq.eval("tq reloadobject " + std::to_string(all[0]->getId()));
    all = charts(tq.scene);
    ASSERT_EQ(all.size(), 3u);
    // The reload has to remember the joined path: the relative name alone would not be found from
    // the current folder.
    EXPECT_EQ(layers(*all[0]).size(), 12u);
}

TEST_F(ChartElements, ACellThatFailsStaysAnEmptyChartInAScene) {
    folder.write("bad.000", "not an ISO 8211 file");
    const std::string err =
        loadScene("<Object type=\"S57\" label=\"Broken\" encfile=\"bad.000\"/>\n"
                  "<Object type=\"S57\" label=\"Gone\" encfile=\"missing.000\"/>\n");
    // In a scene the element is kept even though its cell fails, so both charts exist and keep
    // their order.
    auto all = charts(tq.scene);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0]->isEmpty());
    EXPECT_TRUE(all[1]->isEmpty());
    // The message repeats the name as the scene spells it, without the folder it was joined to.
    EXPECT_NE(err.find("Error opening: bad.000"), std::string::npos) << err;
    EXPECT_NE(err.find("Error opening: missing.000"), std::string::npos) << err;
}

TEST_F(ChartElements, LoadobjectOfABadCellOrWithoutTheClassTablesAnswersAnError) {
    const auto bad = folder.write("bad.000", "not an ISO 8211 file");
    testing::internal::CaptureStderr();
    // Loaded directly, a bad cell is an error and leaves no chart behind, unlike the same cell
    // named inside a scene.
    EXPECT_EQ(tq.eval("tq loadobject {" + bad.string() + "}"), TCL_ERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(charts(tq.scene).empty());

    const auto good = folder.path / "good.000";
    writeHarbour(good.string());
    std::filesystem::create_directory(folder.path / "nocsv");
    // GDAL looks for its S-57 tables in the folder this option names, here one without any. The
    // option holds for the whole process, so it is cleared before the checks below.
    CPLSetConfigOption("S57_CSV", (folder.path / "nocsv").c_str());
    testing::internal::CaptureStderr();
    const int code = tq.eval("tq loadobject {" + good.string() + "}");
    const std::string err = testing::internal::GetCapturedStderr();
    CPLSetConfigOption("S57_CSV", nullptr);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(err.find("s57objectclasses.csv"), std::string::npos) << err;
    // The answer names the missing table, not the cell.
    EXPECT_EQ(tq.result,
              "Problem loading " + good.string() + ": GDAL's S-57 table s57objectclasses.csv is missing");
    EXPECT_TRUE(charts(tq.scene).empty());
    // The same cell loads once the tables are found again: the fault was not in the file, and the
    // failed attempt is not remembered.
    EXPECT_EQ(tq.eval("tq loadobject {" + good.string() + "}"), TCL_OK);
}

// The driver refuses a good cell whose update files it cannot apply in the
// words it uses for a bad cell: the answer names the update.
TEST_F(ChartElements, AnUpdateThatCannotBeAppliedIsNamedInTheAnswer) {
    // Each case lists what is written as h.001, h.002 and so on, and the end of the expected
    // answer; an empty answer means the load succeeds. In "twice" the second file repeats update 1
    // where number 2 is due. In "bad" the cell itself is unreadable, so the answer blames the cell
    // although an update lies beside it.
    const struct {
        const char* folder;
        std::vector<std::string> updates;  // "cell", "update 1", ...
        const char* answer;                // after the path
    } cases[] = {
        {"copied", {"cell"}, ": its update file h.001 cannot be applied (the cell reads without it)"},
        {"twice", {"update 1", "update 1"},
         ": its update file h.002 cannot be applied (the cell reads without it)"},
        {"late", {"update 1", "update 2", "cell"},
         ": its update file h.003 cannot be applied (the cell reads without it)"},
        {"good", {"update 1", "update 2"}, ""},
        {"bad", {"update 1"}, ": not a S57 file that can be read"},
    };
    for (const auto& c : cases) {
        // Each case has a folder of its own, because the driver picks up the update files it finds
        // next to the cell.
        const std::filesystem::path dir = folder.path / c.folder;
        std::filesystem::create_directory(dir);
        const std::string cell = (dir / "h.000").string();
        if (std::string(c.folder) == "bad")
            folder.write(std::string(c.folder) + "/h.000", "not an ISO 8211 file");
        else
            writeHarbour(cell);
        // File numbers start at 1 and have three digits: the entry at index 0 becomes h.001.
        for (size_t i = 0; i < c.updates.size(); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "h.%03zu", i + 1);
            const std::string path = (dir / name).string();
            // "cell" writes a complete base cell under an update's name. Otherwise the update's
            // number follows the seven characters of "update ", and it may differ from the number
            // in the file name.
            if (c.updates[i] == "cell")
                writeHarbour(path);
            else
                ASSERT_TRUE(writeUpdate(path, std::atoi(c.updates[i].c_str() + 7)));
        }
        testing::internal::CaptureStderr();
        const int code = tq.eval("tq loadobject {" + cell + "}");
        testing::internal::GetCapturedStderr();
        if (*c.answer) {
            EXPECT_EQ(code, TCL_ERROR) << c.folder;
            EXPECT_EQ(tq.result, "Problem loading " + cell + c.answer) << c.folder;
        } else {
            EXPECT_EQ(code, TCL_OK) << c.folder << ": " << tq.result;
        }
    }
    // Only the good cell loaded; the trials left nothing in GDAL's memory.
    EXPECT_EQ(charts(tq.scene).size(), 1u);
    // The listing may be null when nothing is there; the loop tests for that and CSLDestroy
    // accepts it.
    char** left = VSIReadDir("/vsimem/");
    for (int i = 0; left && left[i]; ++i)
        EXPECT_NE(std::string(left[i]).rfind("tethyra_s57", 0), 0u) << left[i];
    CSLDestroy(left);
}

// Updates kept as an exchange set keeps them, each in the folder of its
// number beside the base cell's (0/h.000, 1/h.001, 2/h.002), or beside the
// cell: the one that cannot be applied is named where the driver found it.
TEST_F(ChartElements, AnUpdateInItsExchangeSetFolderIsNamedWhereItLies) {
    // The first word of an entry chooses the folder and the second the content, a valid update or
    // a whole cell that cannot be applied. The answers give the path as seen from the cell's
    // folder, so an update in folder 1 becomes ../1/h.001 while one beside the cell keeps its bare
    // name.
    const struct {
        const char* folder;
        std::vector<std::string> updates;  // each "beside" or "numbered", then "good" or "cell"
        const char* answer;                // after the path
    } cases[] = {
        {"numbered", {"numbered cell"}, ": its update file ../1/h.001 cannot be applied (the cell reads without it)"},
        {"mixed", {"numbered good", "beside cell"}, ": its update file h.002 cannot be applied (the cell reads without it)"},
        {"later", {"beside good", "numbered cell"}, ": its update file ../2/h.002 cannot be applied (the cell reads without it)"},
        {"applied", {"numbered good"}, ""},
    };
    for (const auto& c : cases) {
        const std::filesystem::path set = folder.path / c.folder;
        std::filesystem::create_directories(set / "0");
        const std::string cell = (set / "0" / "h.000").string();
        writeHarbour(cell);
        for (size_t i = 0; i < c.updates.size(); ++i) {
            // The number serves as the update's sequence number, its file extension and its
            // folder, so a "good" entry is always the next one due.
            const int n = static_cast<int>(i) + 1;
            char name[16];
            std::snprintf(name, sizeof name, "h.%03d", n);
            // "numbered" gives the folder named after the update, such as 1 for h.001; "beside"
            // gives 0, where the base cell lies.
            const std::filesystem::path where =
                c.updates[i].rfind("numbered", 0) == 0 ? set / std::to_string(n) : set / "0";
            std::filesystem::create_directories(where);
            if (c.updates[i].find("cell") != std::string::npos)
                writeHarbour((where / name).string());
            else
                ASSERT_TRUE(writeUpdate((where / name).string(), n));
        }
        testing::internal::CaptureStderr();
        const int code = tq.eval("tq loadobject {" + cell + "}");
        testing::internal::GetCapturedStderr();
        if (*c.answer) {
            EXPECT_EQ(code, TCL_ERROR) << c.folder;
            EXPECT_EQ(tq.result, "Problem loading " + cell + c.answer) << c.folder;
        } else {
            EXPECT_EQ(code, TCL_OK) << c.folder << ": " << tq.result;
        }
    }
    // Only the case "applied" loads; the three refused cells leave no chart in the scene.
    EXPECT_EQ(charts(tq.scene).size(), 1u);
    char** left = VSIReadDir("/vsimem/");
    for (int i = 0; left && left[i]; ++i)
        EXPECT_NE(std::string(left[i]).rfind("tethyra_s57", 0), 0u) << left[i];
    CSLDestroy(left);
}

TEST_F(ChartElements, WithoutCoverageTheFirstGeometryPlacesTheChart) {
    const auto file = folder.path / "nocover.000";
    {
        // The writer has a block of its own so that it is destroyed before the file is loaded.
        CellWriter cell(file.string());
        cell.point("BOYLAT", 5, -122.3, 47.6, {{"BOYSHP", "3"}});
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(tq.eval("tq loadobject {" + file.string() + "}"), TCL_OK);
    testing::internal::GetCapturedStderr();
    auto all = charts(tq.scene);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_NE(tq.scene.getCurrentProjection(), nullptr);
    // The only geometry is the buoy at longitude -122.3, and (-122.3 + 180) / 6 = 9.6 falls in the
    // tenth zone.
    EXPECT_EQ(std::string(tq.scene.getCurrentProjection()->addressText()), ".PROJECTION.UTM.ZONE10");
    EXPECT_EQ(layers(*all[0]).size(), 1u);

    const auto empty = folder.path / "empty.000";
    { CellWriter cell(empty.string()); }
    testing::internal::CaptureStderr();
    // A readable cell without features is no error: the load succeeds, warns that there is no
    // geometry and adds an empty chart after the first one.
    EXPECT_EQ(tq.eval("tq loadobject {" + empty.string() + "}"), TCL_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("has no geometry"), std::string::npos) << err;
    ASSERT_EQ(charts(tq.scene).size(), 2u);
    EXPECT_TRUE(charts(tq.scene)[1]->isEmpty());
}

// --- single features from memory ---

TEST(S57Features, DescriptionFilesStayInsideTheCellsFolder) {
    TempFolder folder("s57text");
    folder.write("note.txt", "Keep clear\n");
    std::filesystem::create_directory(folder.path / "sub");
    folder.write("sub/inner.txt", "inside");
    const std::string outside = (folder.path.parent_path() / "outside.txt").string();
    // Each pair is a TXTDSC value and the description it should give. A file within the folder,
    // also in a folder below it, gives its text. A name that leads out of it, a folder or a
    // missing file leaves the name itself as the description.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"note.txt", "Keep clear\n"}, {"sub/inner.txt", "inside"}, {"../outside.txt", "../outside.txt"},
        {outside, outside}, {"sub", "sub"}, {"nothing.txt", "nothing.txt"}};
    const S57ObjectClass* row = s57FindObjectClass("LNDARE");
    ASSERT_NE(row, nullptr);
    for (const auto& [name, expected] : cases) {
        MemoryFeature memory({{"TXTDSC", name}});
        S57_object object;
        object.readAttributes(memory.get(), *row, 0);
        testing::internal::CaptureStderr();
        // No other features are passed in, since only the description matters here. The folder is
        // the one the name is taken relative to.
        object.resolveReferences({}, folder.path.string());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(object.getDescription().has_value());
        EXPECT_EQ(*object.getDescription(), expected) << name;
        // The warning and the fallback belong together: it must appear exactly when the
        // description is the name, and stay away when the file was read.
        EXPECT_EQ(err.find("Unable to open ") != std::string::npos, expected == name) << name;
    }
}

TEST(S57Features, ListsAndLongNamesParseOnlyWhatIsThere) {
    // The parser appends, so the three calls add up in one vector. An empty text adds one 0, and
    // so do "x" and a number too large for an int, which keeps later entries in their places.
    std::vector<int> values;
    s57ParseIntList("1,3,1", values);
    s57ParseIntList("", values);
    s57ParseIntList("x,99999999999,-2", values);
    EXPECT_EQ(values, (std::vector<int>{1, 3, 1, 0, 0, 0, -2}));
    EXPECT_EQ(s57ParseLnam("0226000000650001"), 0x0226000000650001ull);
    // A long name is read as at most 16 hexadecimal digits, the width of 64 bits. A seventeenth
    // digit, a foreign character, a sign or an empty text gives 0.
    EXPECT_EQ(s57ParseLnam("02260000006500011"), 0u);
    EXPECT_EQ(s57ParseLnam("0226zz"), 0u);
    EXPECT_EQ(s57ParseLnam("-1"), 0u);
    EXPECT_EQ(s57ParseLnam(""), 0u);
    // LNAM is read as hexadecimal, so a final AB gives 171. LNAM_REFS becomes a string list in the
    // memory feature, and its order is kept.
    MemoryFeature memory({{"LNAM", "00000000000000AB"}, {"LNAM_REFS", "1,2"}, {"COLOUR", "1,20"}, {"COLPAT", "1"}});
    S57_buoy buoy;
    buoy.readAttributes(memory.get(), *s57FindObjectClass("BOYLAT"), 0);
    EXPECT_EQ(buoy.getLnam(), 0xABu);
    EXPECT_EQ(buoy.getLnamRefs(), (std::vector<std::uint64_t>{1, 2}));
}

TEST(S57Features, SoundingLabelsHoldAnyDepth) {
    // Depth, metres and tenth. Both parts are cut towards zero: 0.04 gives "0" and "0", and -0.999
    // gives "-0" and "9". The sign is dropped only when the tenth is 0 as well, as for -0.05. Four
    // characters is a minimum width, so larger depths make longer labels, and a depth that is not
    // finite gives two empty texts.
    const std::vector<std::tuple<double, std::string, std::string>> cases = {
        {12.37, "  12", "3"}, {7.0, "   7", "0"},         {-1.25, "  -1", "2"},
        {2.3, "   2", "3"},   {10000.0, "10000", "0"},    {-1000.0, "-1000", "0"},
        {0.04, "   0", "0"},  {-0.05, "   0", "0"},       {1e20, "100000000000000000000", "0"},
        // A drying height above -1 m keeps its sign, as from -1 m down.
        {-0.8, "  -0", "8"},  {0.8, "   0", "8"},         {-0.3, "  -0", "3"},
        {-0.999, "  -0", "9"},
        {NAN, "", ""},        {INFINITY, "", ""}};
    for (const auto& [depth, metres, tenth] : cases) {
        std::string label, digit;
        S57_sounding::depthLabel(depth, label, digit);
        EXPECT_EQ(label, metres) << depth;
        EXPECT_EQ(digit, tenth) << depth;
    }
}

TEST(S57Features, TheClassTableHas181RowsAnd27Shown) {
    EXPECT_EQ(s57ObjectClassCount(), 181);
    int shown = 0;
    // These are the classes with a display type. Each must name a type the registry knows, or its
    // features could not be created by that name.
    for (const char* acronym : {"ACHARE", "BCNCAR", "BCNISD", "BCNLAT", "BCNSAW", "BCNSPP", "BRIDGE",
                                "BUISGL", "BOYCAR", "BOYINB", "BOYISD", "BOYLAT", "BOYSAW", "BOYSPP",
                                "CBLARE", "CTNARE", "DAYMAR", "DRGARE", "FOGSIG", "ISTZNE", "LNDARE",
                                "LNDMRK", "LIGHTS", "PIPARE", "RESARE", "SOUNDG", "TOPMAR"}) {
        const S57ObjectClass* row = s57FindObjectClass(acronym);
        ASSERT_NE(row, nullptr) << acronym;
        ASSERT_NE(row->displayType, nullptr) << acronym;
        EXPECT_NE(ObjectTypeRegistry::findType(row->displayType), nullptr) << acronym;
        ++shown;
    }
    EXPECT_EQ(shown, 27);
    // A class can be known and yet not shown: DEPARE has a row without a display type, while an
    // unknown acronym has no row at all. Callers have to tell these two nulls apart.
    EXPECT_EQ(s57FindObjectClass("DEPARE")->displayType, nullptr);
    EXPECT_EQ(s57FindObjectClass("NOSUCH"), nullptr);
    EXPECT_STREQ(s57FindObjectClass("SOUNDG")->shortName, "Sounding group");
    EXPECT_NE(ObjectTypeRegistry::findTypeByExtension(".000"), nullptr);
}

}  // namespace
