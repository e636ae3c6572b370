// Planned routes and the mission-plan link, each beside a floor measured
// in the same run:
// - NavigationPath::timeAtPosition per call over routes of 10, 100 and
//   1,000 legs (a point near the last leg: every leg is tried), beside a
//   bare loop of point-to-segment tests over the same legs;
// - fillTimeGrid over 1000 x 1000 cells of a 100-leg route, beside the
//   bare loop over the same cells;
// - the planning table's refresh of 1,000 waypoints, beside plain
//   Tcl_SetVar2 of its cells with texts made in advance;
// - one "newcmd" message of 100 items handled by a mission plan, beside
//   kelp's Xml parse of the same text alone.
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/view/ToglWindow.h"
#include "kelp/Xml.h"
#include "ledgerline/Logger.h"
#include "main/ObjectTypes.h"
#include "missionplan/MissionPlan.h"
#include "missionplan/NavigationPath.h"

#include "Silenced.h"

namespace {

Tcl_Interp* routeInterp() {
    static Tcl_Interp* interp = [] {
        CategoryNodes::attachToRoot();
        ObjectTypes::registerAll();
        theLog().setVerbosity(0);
        return Tcl_CreateInterp();
    }();
    return interp;
}

// A zig-zag route of `legs` legs of 100 m; the path is named for its table.
NavigationPath* zigzag(int legs) {
    routeInterp();
    auto* path = new NavigationPath;
    path->setName("route");
    for (int i = 0; i <= legs; ++i)
        path->addWaypoint(path->empty() ? 0.0 : path->getEndTime() + 1.0, i * 100.0,
                          (i % 2) * 50.0, 0.0);
    return path;
}

struct Leg {
    double x, y, dx, dy, length;
};

std::vector<Leg> legsOf(NavigationPath& path) {
    std::vector<Leg> legs;
    for (int k = 1; k < path.waypointCount(); ++k) {
        const WaypointNode* a = path.waypoint(k);
        const WaypointNode* b = path.waypoint(k + 1);
        const double dx = b->x() - a->x(), dy = b->y() - a->y();
        const double length = std::sqrt(dx * dx + dy * dy);
        legs.push_back({a->x(), a->y(), dx / length, dy / length, length});
    }
    return legs;
}

// The floor: the first leg within `width` of the point, by projection.
double bareTime(const std::vector<Leg>& legs, double px, double py, double width) {
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const Leg& leg = legs[i];
        const double along = leg.dx * (px - leg.x) + leg.dy * (py - leg.y);
        const double lateral = leg.dx * (py - leg.y) - leg.dy * (px - leg.x);
        if (lateral >= -width && lateral <= width && along >= -width && along < leg.length)
            return double(i) + along / leg.length;
    }
    return std::nan("");
}

void BM_TimeAtPosition(benchmark::State& state) {
    Silenced quiet(2);
    NavigationPath* path = zigzag(static_cast<int>(state.range(0)));
    const double point[3] = {state.range(0) * 100.0 - 10.0, 0.0, 0.0};
    path->corridorWidth = 1.0f;
    path->updateCorridor();
    double sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += path->timeAtPosition(point));
    state.SetItemsProcessed(state.iterations());
    path->release();
}
BENCHMARK(BM_TimeAtPosition)->Arg(10)->Arg(100)->Arg(1000);

void BM_TimeAtPositionFloor(benchmark::State& state) {
    Silenced quiet(2);
    NavigationPath* path = zigzag(static_cast<int>(state.range(0)));
    const std::vector<Leg> legs = legsOf(*path);
    path->release();
    const double px = state.range(0) * 100.0 - 10.0;
    double sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += bareTime(legs, px, 0.0, 1.0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeAtPositionFloor)->Arg(10)->Arg(100)->Arg(1000);

void BM_FillTimeGrid(benchmark::State& state) {
    Silenced quiet(2);
    NavigationPath* path = zigzag(100);
    std::vector<double> grid(1000 * 1000);
    for (auto _ : state) {
        int version = -1;
        path->fillTimeGrid(grid.data(), 10.0f, 1000, 1000, version);
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 1000);
    path->release();
}
BENCHMARK(BM_FillTimeGrid)->Unit(benchmark::kMillisecond);

void BM_FillTimeGridFloor(benchmark::State& state) {
    Silenced quiet(2);
    NavigationPath* path = zigzag(100);
    const std::vector<Leg> legs = legsOf(*path);
    path->release();
    std::vector<double> grid(1000 * 1000);
    for (auto _ : state) {
        for (int j = 0; j < 1000; ++j)
            for (int i = 0; i < 1000; ++i)
                grid[std::size_t(j) * 1000 + i] = bareTime(legs, i * 10.0, j * 10.0, 100.0);
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_FillTimeGridFloor)->Unit(benchmark::kMillisecond);

void BM_TableRefresh(benchmark::State& state) {
    Silenced quiet(2);
    Tcl_Interp* interp = routeInterp();
    NavigationPath* path = zigzag(999);
    for (auto _ : state)
        path->refreshTable(interp);
    state.SetItemsProcessed(state.iterations() * 1001 * 9);
    path->release();
}
BENCHMARK(BM_TableRefresh)->Unit(benchmark::kMillisecond);

void BM_TableRefreshFloor(benchmark::State& state) {
    Tcl_Interp* interp = routeInterp();
    std::vector<std::string> names, values;
    for (int r = 1; r <= 1001; ++r)
        for (int c = 1; c <= 9; ++c) {
            names.push_back(std::to_string(r) + "," + std::to_string(c));
            values.push_back("  000:12:00");
        }
    for (auto _ : state)
        for (std::size_t i = 0; i < names.size(); ++i)
            Tcl_SetVar2(interp, "plain", names[i].c_str(), values[i].c_str(), TCL_GLOBAL_ONLY);
    state.SetItemsProcessed(state.iterations() * 1001 * 9);
}
BENCHMARK(BM_TableRefreshFloor)->Unit(benchmark::kMillisecond);

std::string hundredItems() {
    std::string text = "<mp><newcmd id=\"1\"><color r=\"1\" g=\"0\" b=\"0\"/>";
    for (int i = 0; i < 100; ++i)
        text += "<item id=\"" + std::to_string(i) + "\" type=\"" +
                (i % 3 == 0 ? "handle" : i % 3 == 1 ? "point" : "segment") +
                "\" size=\"1\"><position x=\"" + std::to_string(i) + "\" y=\"2\" z=\"3\"/></item>";
    return text + "</newcmd></mp>";
}

void BM_NewCommand(benchmark::State& state) {
    Silenced quiet(2);
    routeInterp();
    const std::string text = hundredItems();
    auto* plan = new MissionPlan;
    for (auto _ : state)
        plan->receive(text);
    state.SetItemsProcessed(state.iterations() * 100);
    plan->release();
}
BENCHMARK(BM_NewCommand)->Unit(benchmark::kMicrosecond);

void BM_NewCommandXmlFloor(benchmark::State& state) {
    const std::string text = hundredItems();
    for (auto _ : state) {
        kelp::Xml xml;
        benchmark::DoNotOptimize(xml.parseText(text));
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_NewCommandXmlFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
