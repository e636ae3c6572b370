// Planned routes as users and the GUI drive them: the planning table's
// texts and edits, the sub-commands, the legs and arrival times, where the
// route passes a place, the scene XML read and written, the wrapper's
// inserts and deletes, the marker on the scene time and the drawing and
// picking read back from GL.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/TranslatableWrapper.h"
#include "interactors/ValueDrag.h"
#include "lines/Line.h"
#include "missionplan/NavigationPath.h"
#include "objects/BasicVessel.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/TempFolder.h"

#include "MissionPlanTestSupport.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using missionplan_test::TclScene;

// A path named navpath with waypoints at the places, made as a script
// makes it.
NavigationPath* routeThrough(TclScene& tcl, const std::vector<std::array<double, 2>>& places,
                             double start = 1000.0) {
    EXPECT_EQ(tcl.eval("tq newobject NavigationPath navpath"), TCL_OK) << tcl.result;
    auto* path = tcl.find<NavigationPath>("navpath");
    if (!path)
        return nullptr;
    for (const auto& place : places)
        path->addWaypoint(path->empty() ? start : path->getEndTime() + 60.0, place[0], place[1],
                          0.0);
    return path;
}

std::string routeCell(TclScene& tcl, const char* cell) {
    const char* value = Tcl_GetVar2(tcl.tcl, NavigationPath::tableCells, cell, TCL_GLOBAL_ONLY);
    return value ? value : "<unset>";
}

// What the path writes as its scene element.
std::string writtenXml(NavigationPath& path, const std::string& base) {
    std::FILE* out = std::tmpfile();
    if (!out)
        return "<no temporary file>";
    path.WriteXML(out, base);
    std::rewind(out);
    std::string written;
    for (int c; (c = std::fgetc(out)) != EOF;)
        written += static_cast<char>(c);
    std::fclose(out);
    return written;
}

double routeTimeAt(NavigationPath& path, double x, double y) {
    const double point[3] = {x, y, 0.0};
    return path.timeAtPosition(point);
}

}  // namespace

TEST(NavigationPath, TableShowsLegsTotalsAndTakesEditsBack) {
    TclScene tcl;
    // North 1852 m, then east 1852 m.
    NavigationPath* path = routeThrough(tcl, {{0, 0}, {0, 1852}, {1852, 1852}});
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(tcl.eval("tq tellObject navpath refresh"), TCL_OK) << tcl.result;
    struct Cell {
        const char* name;
        const char* text;
    };
    const Cell cells[] = {
        {"1,1", ""},           {"1,2", "5.00"},        {"1,3", "1.15"},
        {"1,4", "  000:12:00"}, {"1,5", "0.00"},       {"1,9", " $  297.80"},
        {"2,5", "90.00"},      {"3,3", ""},            {"3,5", ""},
        {"3,4", "  000:00:00"}, {"3,9", " $    0.00"}, {"4,1", "TOTAL"},
        {"4,2", ""},           {"4,3", "2.30"},        {"4,4", "  000:24:01"},
        {"4,5", ""},           {"4,8", ""},            {"4,9", " $  595.59"},
    };
    for (const Cell& cell : cells)
        EXPECT_EQ(routeCell(tcl, cell.name), cell.text) << cell.name;
    // Without a projection the place columns show y and x as angles.
    EXPECT_NE(routeCell(tcl, "2,7"), "<unset>");

    // The arrival times follow the speeds: 720.6 s a leg.
    EXPECT_NEAR(path->waypoint(2)->elapsed, 720.62, 0.01);
    EXPECT_NEAR(path->getEndTime() - path->getStartTime(), 2 * 720.62, 0.02);

    // Edits as the table sends them: a course of 300 is heading 150; a
    // label; a speed in knots; what is no number, or no speed, changes
    // nothing.
    struct Edit {
        const char* cell;
        const char* value;
    };
    const Edit edits[] = {{"1,5", "300"}, {"2,1", "Buoy <A>"}, {"1,2", "10"},
                          {"2,2", "fast"}, {"2,2", "0"},       {"2,2", "-3"},
                          {"2,3", "far"},  {"2,1", ""}};
    for (const Edit& edit : edits) {
        Tcl_SetVar2(tcl.tcl, NavigationPath::tableCells, edit.cell, edit.value, TCL_GLOBAL_ONLY);
        EXPECT_EQ(tcl.eval(std::string("tq tellObject navpath updateFromTable ::pathPlan::cells ") +
                           edit.cell),
                  TCL_OK);
        EXPECT_EQ(tcl.result, "");
    }
    EXPECT_FLOAT_EQ(path->waypoint(1)->heading, 150.0f);
    EXPECT_EQ(path->waypoint(2)->label, "Buoy <A>");
    EXPECT_NEAR(path->waypoint(1)->speed, 10 / 1.945945946, 1e-5);
    EXPECT_FLOAT_EQ(path->waypoint(2)->speed, 2.57f);
    // Unusable cell references change nothing and say nothing.
    for (const char* cell : {"9,2", "x", "1", "0,2", ""})
        EXPECT_EQ(tcl.answer(std::string("tq tellObject navpath updateFromTable ::pathPlan::cells {") +
                             cell + "}"),
                  "");
    EXPECT_EQ(tcl.answer("tq tellObject navpath updateFromTable"), "");
    // The refresh recomputes headings from the places; the label stays.
    ASSERT_EQ(tcl.eval("tq tellObject navpath refresh"), TCL_OK);
    EXPECT_FLOAT_EQ(path->waypoint(1)->heading, 90.0f);
    EXPECT_EQ(routeCell(tcl, "2,1"), "Buoy <A>");
    EXPECT_EQ(routeCell(tcl, "1,2"), "10.00");
    EXPECT_EQ(NavigationPath::waypointText(path->waypoint(1)), "1");
    EXPECT_EQ(NavigationPath::waypointText(path->waypoint(2)), "Buoy <A>");

    // The GUI was asked for the window, one row per waypoint with its tag.
    ASSERT_EQ(tcl.eval("set ::guiCalls"), TCL_OK);
    const std::string calls = tcl.result;
    EXPECT_NE(calls.find("{newNavPath .Posable.Object.navpath navpath " +
                         std::to_string(path->getId()) + "}"),
              std::string::npos)
        << calls;
    // Its number once: the cells are written again with the rest.
    EXPECT_NE(calls.find("{insert rows 1 1} {tag row oddRow 1} {set 1,0 1} {insert rows 2 1}"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("{insert rows 2 1} {tag row evenRow 2}"), std::string::npos) << calls;
}

// Two routes of one name: the table is the last one's, told by its id;
// the other leaves its rows and cells alone; the shown one's deletion
// empties it.
TEST(NavigationPath, TheTableFollowsTheRouteItShows) {
    TclScene tcl;
    NavigationPath* first = routeThrough(tcl, {{0, 0}, {0, 1852}});
    ASSERT_NE(first, nullptr);
    // The second, as key P makes it: the scene's path is the last made.
    ASSERT_EQ(tcl.eval("tq newobject NavigationPath navpath"), TCL_OK) << tcl.result;
    auto* second = dynamic_cast<NavigationPath*>(tcl.scene.getNavigationPath());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    second->addWaypoint(1000.0, 0.0, 0.0, 0.0);
    ASSERT_EQ(tcl.eval("set ::guiCalls"), TCL_OK);
    EXPECT_NE(tcl.result.find("newNavPath .Posable.Object.navpath navpath " +
                              std::to_string(second->getId())),
              std::string::npos)
        << tcl.result;
    ASSERT_EQ(tcl.eval("set ::guiCalls {}"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject " + std::to_string(second->getId()) + " refresh"), TCL_OK);
    EXPECT_EQ(routeCell(tcl, "2,1"), "TOTAL");
    // The first route grows and is refreshed: the table stays the second's.
    first->addWaypoint(first->getEndTime() + 60.0, 1852, 1852, 0.0);
    ASSERT_EQ(tcl.eval("tq tellObject " + std::to_string(first->getId()) + " refresh"), TCL_OK);
    EXPECT_EQ(routeCell(tcl, "2,1"), "TOTAL");
    EXPECT_EQ(routeCell(tcl, "3,1"), "<unset>");
    ASSERT_EQ(tcl.eval("set ::guiCalls"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
    // Deleting the first says nothing to the table; the second empties it.
    ASSERT_EQ(tcl.eval("tq deleteobject " + std::to_string(first->getId())), TCL_OK);
    ASSERT_EQ(tcl.eval("set ::guiCalls"), TCL_OK);
    EXPECT_EQ(tcl.result, "");
    const std::string id = std::to_string(second->getId());
    ASSERT_EQ(tcl.eval("tq deleteobject " + id), TCL_OK);
    ASSERT_EQ(tcl.eval("set ::guiCalls"), TCL_OK);
    EXPECT_EQ(tcl.result, "{closeNavPath " + id + "}");
}

TEST(NavigationPath, SubCommandsAnswerAndRefuseBadNumbers) {
    TclScene tcl;
    NavigationPath* path = routeThrough(tcl, {{0, 0}, {1000, 0}});
    ASSERT_NE(path, nullptr);
    const float cost = path->getTotalCost();
    struct Said {
        const char* words;
        const char* answer;
    };
    const Said table[] = {
        {"dayRate", "0.3472"},
        {"fuelRate 0.02", "0.0200"},
        {"corridor 50", "50.00"},
        {"corridor", "50.00"},
        {"startTime", "1000.000000"},
        {"startTime 5000", "5000.000000"},
        {"dayRate abc", "error: usage: dayRate [rate]: a rate from -1e6 to 1e6"},
        {"fuelRate nan", "error: usage: fuelRate [rate]: a rate from -1e6 to 1e6"},
        {"dayRate -inf", "error: usage: dayRate [rate]: a rate from -1e6 to 1e6"},
        {"fuelRate 1e300", "error: usage: fuelRate [rate]: a rate from -1e6 to 1e6"},
        {"startTime inf", "error: usage: startTime [time]: a time from -1e12 to 1e12 seconds"},
        {"startTime 1e18", "error: usage: startTime [time]: a time from -1e12 to 1e12 seconds"},
        {"corridor -5", "error: usage: corridor [width]: a width from 0 to 1e10"},
        {"corridor 1e30", "error: usage: corridor [width]: a width from 0 to 1e10"},
        {"corridor 1 2", "error: usage: corridor [width]: a width from 0 to 1e10"},
        {"fuelRate", "0.0200"},
        {"dayRate", "0.3472"},
    };
    for (const Said& said : table)
        EXPECT_EQ(tcl.answer(std::string("tq tellObject navpath ") + said.words), said.answer)
            << said.words;
    EXPECT_GT(path->getTotalCost(), cost);  // the fuel rate doubled
    EXPECT_FLOAT_EQ(path->corridorWidth, 50.0f);
    EXPECT_DOUBLE_EQ(path->getStartTime(), 5000.0);
    EXPECT_NEAR(path->getEndTime(), 5000.0 + 1000 / 2.57, 1e-3);
    // Every corner now 50 from the track.
    EXPECT_NEAR(path->waypoint(1)->leftCorner[1], 50.0, 1e-4);
    EXPECT_NEAR(path->waypoint(2)->rightCorner[1], -50.0, 1e-4);
    Tcl_ResetResult(tcl.tcl);
    ASSERT_EQ(path->listCommands(tcl.tcl), TCL_OK);
    tcl.result = Tcl_GetStringResult(tcl.tcl);
    EXPECT_EQ(tcl.result.rfind(
                  "connectToTable updateFromTable refresh dayRate fuelRate startTime corridor ", 0),
              0u)
        << tcl.result;
    // An empty path has no start.
    ASSERT_EQ(tcl.eval("tq newobject NavigationPath empty"), TCL_OK);
    EXPECT_EQ(tcl.answer("tq tellObject empty startTime 3"),
              "error: startTime: the path has no waypoints");
}

// Route files with a number out of its range: each is reported naming its
// word, the field keeps its value, and every waypoint, time, duration and
// cost stays a number the table and the file can hold.
TEST(NavigationPath, RouteFileNumbersOutOfRangeAreRefusedByName) {
    struct Case {
        const char* attributes;  // of the path element
        const char* speed;       // of the second waypoint
        const char* word;        // the word the message names
        int waypoints;
    };
    const Case cases[] = {
        {"startTime=\"1e18\"", "2", "startTime", 3},
        {"startTime=\"nan\"", "2", "startTime", 3},
        {"dayCostRate=\"nan\"", "2", "dayCostRate", 3},
        {"fuelCostRate=\"-inf\"", "2", "fuelCostRate", 3},
        {"dayCostRate=\"1e30\"", "2", "dayCostRate", 3},
        {"corridorWidth=\"1e38\"", "2", "corridorWidth", 3},
        {"defaultSpeed=\"1e-44\"", "2", "defaultSpeed", 3},
        {"zLevel=\"inf\"", "2", "zLevel", 3},
        {"", "1e-44", "speed", 3},
        {"", "3e38", "speed", 3},
        {"", "abc", "speed", 3},
    };
    TempFolder folder("navpath-ranges");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + " speed=" + c.speed);
        TclScene tcl;
        const std::string scene =
            folder
                .write("route.tqx",
                       std::string("<?xml version=\"1.0\"?>\n<TQ>\n"
                                   "<Object type=\"NavigationPath\" label=\"navpath\" ") +
                           c.attributes +
                           ">\n"
                           "  <Waypoint position=\"0 0 0\" speed=\"2\"/>\n"
                           "  <Waypoint position=\"1000 0 0\" speed=\"" +
                           c.speed +
                           "\"/>\n"
                           "  <Waypoint position=\"2000 0 0\" speed=\"2\"/>\n"
                           "</Object>\n</TQ>\n")
                .string();
        testing::internal::CaptureStderr();
        const int code = tcl.eval("tq loadobject " + scene);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(code, TCL_OK) << tcl.result;
        EXPECT_NE(said.find(std::string(" ") + c.word + "=\""), std::string::npos) << said;
        auto* path = tcl.find<NavigationPath>("navpath");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->waypointCount(), c.waypoints);
        EXPECT_FLOAT_EQ(path->corridorWidth, 100.0f);
        EXPECT_FLOAT_EQ(path->dayCostRate, NavigationPath::defaultDayRate);
        EXPECT_FLOAT_EQ(path->fuelCostRate, NavigationPath::defaultFuelRate);
        EXPECT_TRUE(NavigationPath::isSpeed(path->defaultSpeed));
        EXPECT_TRUE(std::isfinite(path->getTotalCost()));
        EXPECT_TRUE(std::isfinite(path->getTotalDuration()));
        ASSERT_EQ(tcl.eval("tq tellObject navpath refresh"), TCL_OK) << tcl.result;
        for (const char* cell : {"1,4", "2,4", "4,4", "1,9", "4,9"}) {
            const std::string text = routeCell(tcl, cell);
            EXPECT_EQ(text.find('-'), std::string::npos) << cell << ": " << text;
            EXPECT_EQ(text.find("inf"), std::string::npos) << cell << ": " << text;
            EXPECT_EQ(text.find("nan"), std::string::npos) << cell << ": " << text;
        }
        const std::string written = writtenXml(*path, folder.path.string());
        EXPECT_EQ(written.find("inf"), std::string::npos) << written;
        EXPECT_EQ(written.find("nan"), std::string::npos) << written;
    }
    // A position out of range leaves its waypoint out, saying so.
    TclScene tcl;
    const std::string far =
        folder
            .write("far.tqx", "<?xml version=\"1.0\"?>\n<TQ>\n"
                              "<Object type=\"NavigationPath\" label=\"navpath\">\n"
                              "  <Waypoint position=\"0 0 0\"/>\n"
                              "  <Waypoint position=\"1e30 0 0\"/>\n"
                              "  <Waypoint position=\"0 nan 0\"/>\n"
                              "  <Waypoint position=\"5 0 0\"/>\n"
                              "</Object>\n</TQ>\n")
            .string();
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject " + far), TCL_OK) << tcl.result;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("position=\"1e30 0 0\""), std::string::npos) << said;
    auto* path = tcl.find<NavigationPath>("navpath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->waypointCount(), 2);
}

// Durations past what an int holds, and none that is a number, print as
// themselves or as dashes, never as a wrapped count.
TEST(NavigationPath, DurationsPrintAtAnySize) {
    EXPECT_EQ(NavigationPath::formatDuration(720.62f), "  000:12:00");
    EXPECT_EQ(NavigationPath::formatDuration(1e10f), "  2777777:46:40");
    EXPECT_EQ(NavigationPath::formatDuration(std::numeric_limits<float>::infinity()),
              "  ---:--:--");
    EXPECT_EQ(NavigationPath::formatDuration(std::nanf("")), "  ---:--:--");
}

TEST(NavigationPath, LegsTimesAndWhereTheRoutePasses) {
    TclScene tcl;
    NavigationPath* path = routeThrough(tcl, {{0, 0}});
    ASSERT_NE(path, nullptr);
    // One waypoint: no leg passes anywhere.
    EXPECT_TRUE(std::isnan(routeTimeAt(*path, 0, 0)));
    // A waypoint at the last one's time moves it.
    EXPECT_EQ(path->addWaypoint(path->getEndTime(), 5, 5, 0), nullptr);
    EXPECT_EQ(path->waypointCount(), 1);
    EXPECT_DOUBLE_EQ(path->waypoint(1)->x(), 5);
    // Back to the origin, east, north, and a leg of length 0.
    for (const auto& place : std::vector<std::array<double, 2>>{
             {0, 0}, {1000, 0}, {1000, 1000}, {1000, 1000}})
        path->addWaypoint(path->getEndTime() + 1.0, place[0], place[1], 0);
    ASSERT_EQ(path->waypointCount(), 5);
    const double t2 = path->entryAt(1)->getTime();
    const double t3 = path->entryAt(2)->getTime();
    const double t4 = path->entryAt(3)->getTime();
    EXPECT_NEAR(t3 - t2, 1000 / 2.57, 1e-3);
    EXPECT_DOUBLE_EQ(path->entryAt(4)->getTime(), t4);
    struct Place {
        double x, y;
        double expected;  // NaN: nowhere
    };
    const double nan = std::nan("");
    const Place places[] = {
        {500, 0, t2 + (t3 - t2) * 0.5},  // half way along the second leg
        {500, 99, t2 + (t3 - t2) * 0.5},  // inside the corridor
        {500, 101, nan},                  // outside it
        {-50, 0, t2},                     // up to the width before the start
        {990, 5, t2 + (t3 - t2) * 0.99},  // in both corridors at the turn: the earlier leg
        {1000, 500, t3 + (t4 - t3) * 0.5},
        {2000, 2000, nan},
    };
    for (const Place& place : places) {
        const double t = routeTimeAt(*path, place.x, place.y);
        if (std::isnan(place.expected))
            EXPECT_TRUE(std::isnan(t)) << place.x << " " << place.y;
        else
            EXPECT_NEAR(t, place.expected, 1e-6) << place.x << " " << place.y;
    }
    // The grid is filled once per corridor change.
    std::vector<double> grid(4 * 3, -1.0);
    int version = -1;
    path->fillTimeGrid(grid.data(), 500.0f, 4, 3, version);
    EXPECT_EQ(version, path->getCorridorVersion());
    EXPECT_NEAR(grid[1], t2 + (t3 - t2) * 0.5, 1e-6);
    EXPECT_TRUE(std::isnan(grid[3]));
    grid.assign(grid.size(), -1.0);
    path->fillTimeGrid(grid.data(), 500.0f, 4, 3, version);
    EXPECT_EQ(grid[1], -1.0);

    // Where the route is at a time, and what is left of the leg.
    WaypointNode at;
    LinePoint point;
    at.point = &point;
    ASSERT_TRUE(path->waypointAt(t2 + (t3 - t2) * 0.25, at));
    EXPECT_NEAR(point.x, 250, 1e-6);
    EXPECT_NEAR(at.legLength, 750, 1e-3);
    EXPECT_FALSE(path->waypointAt(t2 - 1e6, at));
    at.point = nullptr;

    // Deleting the last waypoint leaves the new last one without a leg.
    const float total = path->getTotalDuration();
    TranslatableWrapper wrapper(nullptr, "");
    wrapper.attachTo(path);
    wrapper.setIndexInteger(5, 0);
    EXPECT_TRUE(path->deleteEntry(&wrapper, 0));
    wrapper.setIndexInteger(4, 0);
    EXPECT_TRUE(path->deleteEntry(&wrapper, 0));
    const WaypointNode* last = path->waypoint(3);
    EXPECT_EQ(last->legLength, 0.0f);
    EXPECT_EQ(last->legDuration, 0.0f);
    EXPECT_EQ(last->legCost, 0.0f);
    EXPECT_FLOAT_EQ(last->heading, 0.0f);
    EXPECT_LT(path->getTotalDuration(), total);
    EXPECT_NEAR(path->getTotalLength(), 1000 + std::sqrt(50.0), 1e-3);
    // A 180-degree turn: both corners square to the incoming leg.
    path->addWaypoint(path->getEndTime() + 1.0, 0, 0, 0);  // back west along the leg
    const WaypointNode* turn = path->waypoint(3);
    EXPECT_NEAR(turn->leftCorner[0], 1000, 1e-3);
    EXPECT_NEAR(turn->leftCorner[1], 100, 1e-3);
    EXPECT_NEAR(turn->rightCorner[1], -100, 1e-3);
    EXPECT_TRUE(std::isfinite(routeTimeAt(*path, 600, 50)));

    // Wrapper inserts: midway before, a leg beyond after the end; the
    // only waypoint is never deleted; an index beyond the route is refused.
    wrapper.setIndexInteger(3, 0);
    EXPECT_TRUE(path->insertEntry(&wrapper, true, 0));
    EXPECT_EQ(path->waypointCount(), 5);
    EXPECT_NEAR(path->waypoint(3)->x(), 500, 1e-9);  // midway
    wrapper.setIndexInteger(5, 0);
    EXPECT_TRUE(path->insertEntry(&wrapper, false, 0));
    EXPECT_NEAR(path->waypoint(6)->x(), -1000, 1e-9);
    EXPECT_EQ(path->getSelectedIndex(), 5);
    wrapper.setIndexInteger(9, 0);
    EXPECT_FALSE(path->insertEntry(&wrapper, true, 0));
    EXPECT_FALSE(path->deleteEntry(&wrapper, 0));
    // Moving a waypoint through the wrapper updates its legs live.
    wrapper.setIndexInteger(1, 0);
    wrapper.setPositionXYZ(-3000, 0, 0, 0x803f00);
    EXPECT_NEAR(path->waypoint(1)->legLength, 3000, 1e-3);
    wrapper.detach();

    ASSERT_EQ(tcl.eval("tq newobject NavigationPath lone"), TCL_OK);
    auto* lone = tcl.find<NavigationPath>("lone");
    lone->addWaypoint(0, 1, 2, 3);
    TranslatableWrapper only(nullptr, "");
    only.attachTo(lone);
    only.setIndexInteger(1, 0);
    EXPECT_FALSE(lone->deleteEntry(&only, 0));
    // Alone: one minute of travel on the diagonal.
    EXPECT_TRUE(lone->insertEntry(&only, false, 0));
    EXPECT_NEAR(lone->waypoint(2)->x(), 1 + 2.57 * 60 / 1.414, 1e-3);
    only.detach();
}

TEST(NavigationPath, SceneXmlReadsInDocumentOrderAndWritesItsOwnText) {
    TclScene tcl;
    TempFolder folder("navpath");
    const std::string scene = folder.write("route.tqx", "<?xml version=\"1.0\"?>\n<TQ>\n"
                            "<Object type=\"NavigationPath\" label=\"plan\" corridorWidth=\"40\" "
                            "defaultSpeed=\"3\" dayCostRate=\"0.5\" startTime=\"100\">\n"
                            "  <Waypoint position=\"500 0 1\" speed=\"5\" label=\"A &amp; B\"/>\n"
                            "  <Waypoint position=\"0 0 2\" speed=\"0\"/>\n"
                            "  <Other/>\n"
                            "  <Waypoint position=\"0 300 4\" speed=\"-1\" label=\"\"/>\n"
                            "</Object>\n</TQ>\n").string();
    ASSERT_EQ(tcl.eval("tq loadobject " + scene), TCL_OK) << tcl.result;
    auto* path = tcl.find<NavigationPath>("plan");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->waypointCount(), 3);
    EXPECT_DOUBLE_EQ(path->waypoint(1)->x(), 500);  // document order, not place or time
    EXPECT_DOUBLE_EQ(path->waypoint(2)->x(), 0);
    EXPECT_EQ(path->waypoint(1)->label, "A & B");
    EXPECT_EQ(path->waypoint(2)->label, "");
    // Speeds that are no speed take the default one.
    EXPECT_FLOAT_EQ(path->waypoint(2)->speed, 3.0f);
    EXPECT_FLOAT_EQ(path->waypoint(3)->speed, 3.0f);
    EXPECT_DOUBLE_EQ(path->getStartTime(), 100.0);
    EXPECT_NEAR(path->entryAt(1)->getTime(), 100.0 + 500 / 5.0, 1e-3);
    EXPECT_FLOAT_EQ(path->zLevel, 4.0f);  // the last waypoint's height

    EXPECT_EQ(writtenXml(*path, folder.path.string()),
              "<Object type=\"NavigationPath\" label=\"plan\" corridorWidth=\"40.000000\" "
              "defaultSpeed=\"3.000000\" zLevel=\"4.000000\" dayCostRate=\"0.500000\" "
              "fuelCostRate=\"0.010000\" startTime=\"100.000000\" >\n"
              "<Waypoint position=\"500.000000 0.000000 1.000000\" speed=\"5.000000\" "
              "label=\"A &amp; B\" />\n"
              "<Waypoint position=\"0.000000 0.000000 2.000000\" speed=\"3.000000\" />\n"
              "<Waypoint position=\"0.000000 300.000000 4.000000\" speed=\"3.000000\" />\n"
              "</Object>\n");

    // What savescene writes reads back the same.
    const std::string saved = (folder.path / "saved.tqx").string();
    ASSERT_EQ(tcl.eval("tq savescene " + saved), TCL_OK) << tcl.result;
    TclScene again;
    ASSERT_EQ(again.eval("tq loadobject " + saved), TCL_OK) << again.result;
    auto* reread = again.find<NavigationPath>("plan");
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->waypointCount(), 3);
    EXPECT_EQ(reread->waypoint(1)->label, "A & B");
    EXPECT_FLOAT_EQ(reread->corridorWidth, 40.0f);
    EXPECT_DOUBLE_EQ(reread->getEndTime(), path->getEndTime());
}

TEST(NavigationPath, TheSceneForgetsADeletedPath) {
    TclScene tcl;
    NavigationPath* first = routeThrough(tcl, {{0, 0}, {100, 0}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tcl.scene.getNavigationPath(), first);
    EXPECT_EQ(tcl.scene.getNavigationRoute(), first);
    ASSERT_EQ(tcl.eval("tq deleteobject " + std::to_string(first->getId())), TCL_OK)
        << tcl.result;
    tcl.scene.getRoot()->removeObject();
    EXPECT_EQ(tcl.scene.getNavigationPath(), nullptr);
    EXPECT_EQ(tcl.scene.getNavigationRoute(), nullptr);
}

TEST(NavigationPath, MarkerFollowsTheSceneTimeAndStaysOnTheRoute) {
    TclScene tcl;
    NavigationPath* path = routeThrough(tcl, {{0, 0}, {0, 1000}, {1000, 1000}});
    ASSERT_NE(path, nullptr);
    const double t1 = path->entryAt(0)->getTime();
    const double t2 = path->entryAt(1)->getTime();
    const double t3 = path->entryAt(2)->getTime();
    struct Moment {
        double time;
        float x, y, heading;
    };
    const Moment moments[] = {
        {t1 - 100, 0, 0, 0},                             // before: first, turned to its course
        {(t1 + t2) / 2, 0, 500, 0},                      // half way up the first leg
        {t2 + (t3 - t2) / 4, 250, 1000, 90},             // a quarter of the second, heading east
        {t3 + 5000, 1000, 1000, 90},                     // after the end: on the last
        {(t1 + t2) / 2, 0, 500, 0},                      // and back
    };
    for (const Moment& m : moments) {
        path->Idle(m.time);
        EXPECT_NEAR(path->getMarkerX(), m.x, 1e-2) << m.time;
        EXPECT_NEAR(path->getMarkerY(), m.y, 1e-2) << m.time;
        EXPECT_FLOAT_EQ(path->getMarkerHeading(), m.heading) << m.time;
    }
    // Between the last waypoint's time and the end of the inserted range
    // (times given at insertion can lie later), and before a start moved
    // later: the marker sits on the end waypoints.
    path->addWaypoint(t3 + 1e6, 1000, 2000, 0);
    const double t4 = path->entryAt(3)->getTime();
    path->Idle(t4 + 10);
    EXPECT_NEAR(path->getMarkerY(), 2000, 1e-2);
    ASSERT_EQ(tcl.eval("tq tellObject navpath startTime " + std::to_string(t1 + 50)), TCL_OK);
    path->Idle(t1 + 20);
    EXPECT_NEAR(path->getMarkerY(), 0, 1e-2);
}

class NavigationPathDrawing : public OffscreenGLSuite {};

TEST_F(NavigationPathDrawing, TrackEdgesMarkerAndPickNames) {
    REQUIRE_OFFSCREEN_GL(*gl);
    TclScene tcl;
    NavigationPath* path = routeThrough(tcl, {{0, 0}});
    ASSERT_NE(path, nullptr);
    feedbacklines::setUpFrame();
    path->Idle(0.0);
    // One waypoint: the marker, no track and no corridor.
    feedbacklines::Capture one = feedbacklines::captureAll([&] { path->Draw(0.5f, nullptr); });
    EXPECT_TRUE(one.lines.empty());
    EXPECT_EQ(one.points, 1);
    EXPECT_FALSE(path->isTableDirty());

    // An eastward leg: the track at zLevel, the left edge 100 north, the
    // right one 100 south; all upcoming before the start.
    path->addWaypoint(2000.0, 500, 0, 0);
    path->Idle(0.0);
    std::vector<feedbacklines::Line> lines = feedbacklines::capture([&] { path->Draw(0.5f, nullptr); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(lines[0].b[0], 500, 0.6);
    EXPECT_NEAR(lines[0].rgb[1], 0.7f, 0.01);
    EXPECT_NEAR(lines[1].a[1], 100, 0.6);
    EXPECT_NEAR(lines[2].a[1], -100, 0.6);
    // Half way: the passed half grey, the rest green, split at the marker.
    const double mid = (path->entryAt(0)->getTime() + path->entryAt(1)->getTime()) / 2;
    path->Idle(mid);
    lines = feedbacklines::capture([&] { path->Draw(0.5f, nullptr); });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NEAR(lines[0].b[0], 250, 0.6);
    EXPECT_NEAR(lines[0].rgb[0], 0.5f, 0.01);

    // Picking: the edges of an eastward leg carry the drag directions -90
    // and +90 after a 0.
    std::vector<GLuint> buffer(256);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    path->setEditable(true);
    path->DrawForPick(nullptr);
    const GLint hits = glRenderMode(GL_RENDER);
    std::vector<std::vector<int>> names;
    for (GLint h = 0, at = 0; h < hits; ++h) {
        const GLuint count = buffer[at];
        std::vector<int> record;
        for (GLuint k = 0; k < count; ++k)
            record.push_back(static_cast<int>(buffer[at + 3 + k]));
        names.push_back(record);
        at += 3 + static_cast<GLint>(count);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), std::vector<int>{0, 0, -90}), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), std::vector<int>{0, 0, 90}), names.end());

    // A press on the left edge starts the corridor drag to the north.
    const uint32_t edge[] = {2, 0, static_cast<uint32_t>(-90)};
    EXPECT_TRUE(path->picked(2, nullptr, edge, 1));
    EXPECT_NEAR(path->getCorridorDrag()->getDirectionX(), 1.0f, 1e-6);
    // A click on an unselected path selects it; a name that is no
    // waypoint selects none.
    const uint32_t waypointTwo[] = {2, 0, 2};
    const uint32_t nothing[] = {1, 77};
    EXPECT_TRUE(path->picked(1, nullptr, nothing, 1));
    EXPECT_EQ(path->getSelectedIndex(), -1);
    path->picked(2, nullptr, waypointTwo, 1);
    EXPECT_EQ(path->getSelectedIndex(), 2);
}

TEST_F(NavigationPathDrawing, AVesselFromVesselFileStandsAtTheMarkerAndGoesWithThePath) {
    REQUIRE_OFFSCREEN_GL(*gl);
    TclScene tcl;
    TempFolder folder("navvessel");
    const std::string boat =
        folder.write("boat.tqx", "<?xml version=\"1.0\"?>\n<TQ>\n"
                                 "<Object type=\"BasicVessel\" label=\"boat\"/>\n</TQ>\n")
            .string();
    Tcl_SetVar2(tcl.tcl, "vesselFile", nullptr, boat.c_str(), TCL_GLOBAL_ONLY);
    // North 600 m, then east 600 m, 5 m up.
    NavigationPath* path = routeThrough(tcl, {{-300, -300}, {-300, 300}, {300, 300}});
    Tcl_UnsetVar(tcl.tcl, "vesselFile", TCL_GLOBAL_ONLY);
    ASSERT_NE(path, nullptr);
    path->addWaypoint(path->getEndTime() + 60.0, 300, -300, 5.0);
    auto* vessel = dynamic_cast<BasicVessel*>(path->getVesselObject());
    ASSERT_NE(vessel, nullptr);
    PosableStateBase* pose = vessel->getPosableState();
    ASSERT_NE(pose, nullptr);
    Watch<Object> alive(vessel);
    const double t1 = path->entryAt(0)->getTime();
    const double t2 = path->entryAt(1)->getTime();
    const double t3 = path->entryAt(2)->getTime();
    feedbacklines::setUpFrame();
    // Where the vessel stands and which way its bow points, and what the
    // frame shows there: the vessel's own marker point, never the path's
    // yellow one.
    struct Moment {
        double time;
        double x, y, heading;
    };
    const Moment moments[] = {
        {t1 - 500, -300, -300, 0},               // before the start: first waypoint, its course
        {t1 + (t2 - t1) / 4, -300, -150, 0},     // a quarter up the northward leg
        {t2 + (t3 - t2) / 2, 0, 300, 90},        // half along the eastward leg
        {t3 + (t3 - t2) / 2, 300, 0, 180},       // half down the southward leg
    };
    for (const Moment& m : moments) {
        path->Idle(m.time);
        feedbacklines::Capture seen = feedbacklines::captureAll([&] { path->Draw(0.5f, nullptr); });
        const double* at = pose->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
        ASSERT_NE(at, nullptr);
        EXPECT_NEAR(at[0], m.x, 0.01) << m.time;
        EXPECT_NEAR(at[1], m.y, 0.01) << m.time;
        EXPECT_NEAR(at[2], 5.0, 1e-9) << m.time;
        const double* angles = pose->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION);
        ASSERT_NE(angles, nullptr);
        EXPECT_NEAR(angles[1], m.heading, 1e-3) << m.time;
        const double* cmg = vessel->getCourseMadeGood()->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION);
        ASSERT_NE(cmg, nullptr);
        EXPECT_NEAR(cmg[1], m.heading, 1e-3) << m.time;
        int atMarker = 0;
        for (std::size_t i = 0; i < seen.pointVertices.size(); ++i) {
            const auto& p = seen.pointVertices[i];
            EXPECT_NE(seen.pointColours[i], (std::array<float, 3>{1.0f, 1.0f, 0.0f})) << m.time;
            if (std::fabs(p[0] - m.x) < 0.6 && std::fabs(p[1] - m.y) < 0.6)
                ++atMarker;
        }
        EXPECT_GT(atMarker, 0) << m.time;
        EXPECT_GE(seen.lines.size(), 3u) << m.time;
    }
    // The vessel goes with its path.
    path->release();
    EXPECT_FALSE(alive);
}
