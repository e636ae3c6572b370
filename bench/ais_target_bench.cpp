// AIS targets at fleet sizes of 1,000 and 10,000 ships, each reporting once
// a second:
// - CPU per position report through the real path (sentence, decode, apply
//   to its target), median and 99th percentile, beside the decode alone and
//   a bare hash-map update of the same values (the floor);
// - one frame of the targets drawn by the scene's collection in a window's
//   view, beside the same box models drawn by a bare GL loop;
// - the per-report and per-target figures at both sizes show the growth
//   from 1k to 10k (linear: equal per-target figures);
// - memory per target once its history holds the live-history cap;
// - one frame of 150 targets with their tracks shown, after each heard half,
//   once and four times as many reports as the live-history cap: a track
//   holds at most the cap, so the frame's work stops growing there (the run
//   fails when four times the cap costs more than twice the cap), beside the
//   same points drawn as bare line strips.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "feeds/Ais.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "lines/Line.h"
#include "objects/AisTargets.h"
#include "objects/BasicAisVessel.h"
#include "relationships/ObjectHistory.h"
#include "tests/objects/AisTestSentences.h"

#include "PbufferContext.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int firstMmsi = 211000000;

void setUpProgram() {
    static bool done = false;
    if (done)
        return;
    done = true;
    CategoryNodes::attachToRoot();
    ProjectionSpec::init();
    // One scene, as the program has one.
    static Scene3D* scene = new Scene3D(0, nullptr);
    (void)scene;
}

// Removes the fleet a benchmark left, so that each starts with none.
void clearFleet() {
    if (ObjectCollection* collection = AisTargets::existingCollection()) {
        std::vector<Object*> targets;
        if (!collection->rewind())
            for (Object* child = collection->currentChild(); child; child = collection->nextChild())
                targets.push_back(child);
        for (Object* target : targets)
            delete target;
        collection->removeObject();
    }
    AisTargets::forgetAll();
}

// One second of reports of a fleet: ship i near (10 + i / 1000, 50) degrees,
// moved a little every round.
std::vector<std::string> fleetReports(int ships, int round) {
    std::vector<std::string> reports;
    reports.reserve(static_cast<std::size_t>(ships));
    for (int i = 0; i < ships; ++i)
        reports.push_back(ais_test::sentence(ais_test::positionReport(
            firstMmsi + i, 10.0 + (i % 100) * 0.01 + round * 1e-5, 50.0 + (i / 100) * 0.01, 100 + i % 50,
            (i * 37) % 3600)));
    return reports;
}

// Runs step once and adds its time in microseconds to micros.
template <class Step>
void timeOnce(std::vector<double>& micros, Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
}

// The median and 99th percentile of the times as the benchmark's counters.
void countPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        state.counters["median_us"] = 0;
        state.counters["p99_us"] = 0;
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Times each sentence through the source; returns the per-report times.
template <class Handle>
void timeReports(benchmark::State& state, const std::vector<std::vector<std::string>>& rounds, Handle handle) {
    std::vector<double> micros;
    std::vector<char> line;
    std::size_t round = 0;
    for (auto _ : state) {
        for (const std::string& sentence : rounds[round % rounds.size()]) {
            line.assign(sentence.begin(), sentence.end());
            line.push_back('\0');
            timeOnce(micros, [&] { handle(line.data()); });
        }
        ++round;
    }
    countPercentiles(state, micros);
    state.counters["reports"] = benchmark::Counter(static_cast<double>(micros.size()), benchmark::Counter::kIsRate);
}

std::vector<std::vector<std::string>> rounds(int ships) {
    return {fleetReports(ships, 0), fleetReports(ships, 1), fleetReports(ships, 2)};
}

void BM_ReportThroughTheRealPath(benchmark::State& state) {
    setUpProgram();
    const int ships = static_cast<int>(state.range(0));
    const auto reports = rounds(ships);
    clearFleet();
    Ais source{std::filesystem::path()};  // its apply step comes with it
    // The fleet exists before timing: the steady state is one move a report.
    for (const std::string& sentence : reports[0]) {
        std::vector<char> line(sentence.begin(), sentence.end());
        line.push_back('\0');
        source.handleSentence(line.data());
    }
    timeReports(state, reports, [&](char* line) { source.handleSentence(line); });
    state.counters["targets"] = static_cast<double>(AisTargets::targetCount());
}

void BM_DecodeAlone(benchmark::State& state) {
    setUpProgram();
    const auto reports = rounds(static_cast<int>(state.range(0)));
    Ais source{std::filesystem::path()};
    source.setMessageHandler(nullptr);
    timeReports(state, reports, [&](char* line) { source.handleSentence(line); });
}

// The floor: the decoded values stored in a hash map by MMSI.
void BM_HashMapUpdateFloor(benchmark::State& state) {
    const int ships = static_cast<int>(state.range(0));
    struct Ship {
        double x, y;
        float speed, course;
    };
    std::unordered_map<int, Ship> fleet;
    std::vector<double> micros;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < ships; ++i)
            timeOnce(micros, [&] {
                Ship& ship = fleet[firstMmsi + i];
                ship.x = i + round * 1e-5;
                ship.y = i * 0.5;
                ship.speed = 10.0f;
                ship.course = static_cast<float>(i % 360);
                benchmark::DoNotOptimize(ship);
            });
        ++round;
    }
    countPercentiles(state, micros);
}

// A fleet made through the real path, for drawing.
ObjectCollection* fleetOf(int ships) {
    setUpProgram();
    clearFleet();
    Ais source{std::filesystem::path()};
    for (const std::string& sentence : fleetReports(ships, 0)) {
        std::vector<char> line(sentence.begin(), sentence.end());
        line.push_back('\0');
        source.handleSentence(line.data());
    }
    return AisTargets::existingCollection();
}

void frameSetUp(Window3D& window, ObjectCollection* collection) {
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    window.getViewManager()->setSize(WIDTH, HEIGHT);
    // Looking down on the fleet from above its middle.
    BBox box;
    collection->getBBox(box);
    PosableStateBase* view = window.getPoseState();
    view->setPositionXYZ((box.e + box.w) / 2, (box.n + box.s) / 2, 50000.0,
                         PoseMask::CURRENT | PoseMask::POSITION);
    view->setScale(0.0001, PoseMask::CURRENT | PoseMask::SCALE);
}

// One frame in the window's view: cleared, drawn, finished.
template <class Draw>
void drawFrame(ViewManager* view, Draw draw) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view->pushView(false);
    draw();
    view->popView();
    glFinish();
}

void BM_DrawTargetsFrame(benchmark::State& state) {
    PbufferContext context{WIDTH, HEIGHT};
    if (!context.ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return;
    }
    const int ships = static_cast<int>(state.range(0));
    ObjectCollection* collection = fleetOf(ships);
    Window3D window("aisBench");
    frameSetUp(window, collection);
    ViewManager* view = window.getViewManager();
    for (auto _ : state)
        drawFrame(view, [&] { collection->Draw(0.5f, &window); });
    state.counters["per_target_us"] =
        benchmark::Counter(static_cast<double>(ships), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// The same box models (19 faces each, in wireframe as targets are drawn)
// at the same places, drawn by a bare immediate-mode loop.
void BM_DrawBareBoxesFrame(benchmark::State& state) {
    PbufferContext context{WIDTH, HEIGHT};
    if (!context.ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return;
    }
    const int ships = static_cast<int>(state.range(0));
    ObjectCollection* collection = fleetOf(ships);
    std::vector<std::array<double, 3>> places;
    collection->rewind();
    for (Object* child = collection->currentChild(); child; child = collection->nextChild())
        if (const double* at = child->getPosition())
            places.push_back({at[0], at[1], at[2]});
    Window3D window("aisBareBench");
    frameSetUp(window, collection);
    ViewManager* view = window.getViewManager();
    const double* eye = view->getPosition();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (auto _ : state)
        drawFrame(view, [&] {
            for (const auto& at : places) {
                glPushMatrix();
                glTranslated(at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]);
                glBegin(GL_QUADS);
                for (int face = 0; face < 19; ++face) {
                    const float y = static_cast<float>(face) * 5.0f - 20.0f;
                    glNormal3f(0, 0, 1);
                    glVertex3f(-12.5f, y, 0);
                    glVertex3f(12.5f, y, 0);
                    glVertex3f(12.5f, y + 5, 18);
                    glVertex3f(-12.5f, y + 5, 18);
                }
                glEnd();
                glPopMatrix();
            }
        });
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    state.counters["per_target_us"] =
        benchmark::Counter(static_cast<double>(ships), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Bytes a target takes once its history holds the cap (the program's
// default setting of live-history samples).
void BM_MemoryPerTargetAtHistoryCap(benchmark::State& state) {
    setUpProgram();
    const int ships = 20;
    const int cap = liveHistoryMax;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        std::vector<BasicAisVessel*> fleet;
        for (int i = 0; i < ships; ++i) {
            auto* target = new BasicAisVessel;
            for (int k = 0; k < cap + 100; ++k) {
                target->setPositionTime(k, i, 0.0, k, -1.0f);
                target->boundLiveHistory();
            }
            fleet.push_back(target);
        }
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_target"] = static_cast<double>(after - before) / ships;
        state.counters["samples_per_target"] = static_cast<double>(fleet[0]->getHistory()->getSampleCount());
        for (BasicAisVessel* target : fleet)
            delete target;
    }
}

// --- tracks shown: the frame's work levels off at the live-history cap ---

constexpr int trackShips = 150;
constexpr int trackCap = 2000;

// A fleet whose targets each heard the given number of reports, a second
// apart, rounding a circle of 500 m, with their tracks shown: each report
// adds a sample as the AIS targets add it (the sample, then the bound).
ObjectCollection* fleetWithTracks(int reports) {
    ObjectCollection* collection = fleetOf(trackShips);
    const int saved = liveHistoryMax;
    liveHistoryMax = trackCap;
    collection->rewind();
    for (Object* child = collection->currentChild(); child; child = collection->nextChild()) {
        auto* target = static_cast<BasicAisVessel*>(child);
        const double* at = target->getPosition();
        const double x = at ? at[0] : 0.0;
        const double y = at ? at[1] : 0.0;
        // The first report made the target and its first sample.
        for (int k = 1; k < reports; ++k) {
            const double time = target->getHistory()->getEndTime() + 1.0;
            target->setPositionTime(x + 500.0 * std::sin(k * 0.01), y + 500.0 * std::cos(k * 0.01) - 500.0,
                                    0.0, time, -1.0f);
            target->boundLiveHistory();
        }
        target->getHistory()->setPathVisible(true);
    }
    liveHistoryMax = saved;
    return collection;
}

// Samples the fleet's tracks hold, per target.
double samplesPerTarget(ObjectCollection* collection) {
    std::size_t samples = 0;
    int targets = 0;
    collection->rewind();
    for (Object* child = collection->currentChild(); child; child = collection->nextChild(), ++targets)
        if (ObjectHistory* history = child->getHistory())
            samples += history->getSampleCount();
    return targets > 0 ? static_cast<double>(samples) / targets : 0.0;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_DrawTargetTracksFrame(benchmark::State& state) {
    // The fastest frame of each length (a busy machine takes the processor
    // away now and then), for the bar between lengths.
    static std::map<long, double> fastest;
    PbufferContext context{WIDTH, HEIGHT};
    if (!context.ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return;
    }
    const long reports = state.range(0);
    ObjectCollection* collection = fleetWithTracks(static_cast<int>(reports));
    const double kept = samplesPerTarget(collection);
    state.counters["samples_per_target"] = kept;
    if (kept != static_cast<double>(std::min<long>(reports, trackCap))) {
        state.SkipWithError("a track does not hold its reports up to the cap");
        return;
    }
    Window3D window("aisTrackBench");
    frameSetUp(window, collection);
    ViewManager* view = window.getViewManager();
    double seconds = INFINITY;
    for (auto _ : state) {
        const double start = wallSeconds();
        drawFrame(view, [&] { collection->Draw(0.5f, &window); });
        seconds = std::min(seconds, wallSeconds() - start);
    }
    state.counters["fastest_ms"] = seconds * 1000.0;
    fastest[reports] = seconds;
    if (reports == 4 * trackCap && fastest.count(trackCap)) {
        const double times = seconds / fastest[trackCap];
        state.counters["times_cap"] = times;
        if (times > 2.0)
            state.SkipWithError("a frame after four times the cap costs more than twice the frame at the cap");
    }
}

// The floor: the points the tracks hold, as one bare line strip a target.
void BM_DrawBareTracksFrame(benchmark::State& state) {
    PbufferContext context{WIDTH, HEIGHT};
    if (!context.ok()) {
        state.SkipWithError("no GLX pbuffer (run under xvfb-run)");
        return;
    }
    ObjectCollection* collection = fleetWithTracks(static_cast<int>(state.range(0)));
    std::vector<std::vector<std::array<double, 3>>> tracks;
    collection->rewind();
    for (Object* child = collection->currentChild(); child; child = collection->nextChild()) {
        ObjectHistory* history = child->getHistory();
        Line* line = history ? history->getPathLine() : nullptr;
        tracks.emplace_back();
        for (const LinePoint* point = line ? line->getFirstPoint() : nullptr; point; point = point->next)
            tracks.back().push_back({point->x, point->y, point->z});
    }
    Window3D window("aisBareTrackBench");
    frameSetUp(window, collection);
    ViewManager* view = window.getViewManager();
    const double* eye = view->getPosition();
    std::size_t points = 0;
    for (const auto& track : tracks)
        points += track.size();
    state.counters["samples_per_target"] = tracks.empty() ? 0.0 : static_cast<double>(points) / tracks.size();
    glDisable(GL_LIGHTING);
    for (auto _ : state)
        drawFrame(view, [&] {
            for (const auto& track : tracks) {
                glBegin(GL_LINE_STRIP);
                for (const auto& at : track)
                    glVertex3f(static_cast<float>(at[0] - eye[0]), static_cast<float>(at[1] - eye[1]),
                               static_cast<float>(at[2] - eye[2]));
                glEnd();
            }
        });
}

}  // namespace

BENCHMARK(BM_ReportThroughTheRealPath)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAlone)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapUpdateFloor)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTargetsFrame)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBareBoxesFrame)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerTargetAtHistoryCap)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTargetTracksFrame)->Arg(1000)->Arg(2000)->Arg(8000)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBareTracksFrame)->Arg(1000)->Arg(2000)->Arg(8000)->Iterations(10)->Unit(benchmark::kMillisecond);
