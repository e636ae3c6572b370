// An object's pose history over 1,000,000 samples, each beside a floor
// measured in the same run:
// - getPoseAtTime in playback (the time stepping forward a frame at a
//   time) and in random jumps, nanoseconds per lookup, beside
//   std::upper_bound over a sorted vector of the same times followed by
//   the same interpolation (position, scale rule, angles the short way);
// - appending 1,000,000 samples in order, samples per second and heap
//   bytes per sample (the time line's entry and node and the path line's
//   point included), beside the plain deque of samples that histories kept
//   before time lines: the pose a sample records;
// - drawing the whole path line as a strip (a history's path makes no
//   segment objects and no display list), milliseconds per draw, beside a
//   bare glBegin loop of colour and vertex over the same points. Run under
//   xvfb-run.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/pose/PoseRecord.h"
#include "lines/Line.h"
#include "relationships/ObjectHistory.h"
#include "utilities/Helpers.h"
#include "utilities/SmallRecordPool.h"
#include "PbufferContext.h"

namespace {

constexpr std::size_t sampleCount = 1000000;
constexpr double sampleSpacing = 1.0;  // seconds between samples
// Playback: 30 frames a second of a history played at its own pace.
constexpr double frameStep = 1.0 / 30.0;
constexpr std::size_t lookupsPerRound = 4096;

Orientation headingOf(double degrees) {
    Orientation o = Orientation::identity(ORIENTATION_PITCH_HEADING);
    o.o2 = std::fmod(degrees, 360.0);
    return o;
}

// The sample i of every history here.
void sampleAt(std::size_t i, double& time, double& x, double& y, Orientation& o, float& scale) {
    time = 1000.0 + static_cast<double>(i) * sampleSpacing;
    x = static_cast<double>(i);
    y = std::sin(static_cast<double>(i) * 0.01) * 100.0;
    o = headingOf(static_cast<double>(i) * 7.0);
    scale = (i % 3 == 0) ? -1.0f : 1.0f + static_cast<float>(i % 10) * 0.1f;
}

// Calls add(time, x, y, orientation, scale) with every sample in order.
template <class Add>
void forEachSample(Add add) {
    for (std::size_t i = 0; i < sampleCount; ++i) {
        double time, x, y;
        Orientation o;
        float scale;
        sampleAt(i, time, x, y, o, scale);
        add(time, x, y, o, scale);
    }
}

std::unique_ptr<ObjectHistory> filledHistory() {
    auto made = std::make_unique<ObjectHistory>(nullptr);
    forEachSample([&made](double time, double x, double y, const Orientation& o, float scale) {
        made->addSnapshot(time, x, y, 0.0, &o, scale);
    });
    return made;
}

ObjectHistory& history() {
    static ObjectHistory* built = filledHistory().release();
    return *built;
}

// The floor: the same samples as sorted plain arrays.
struct PlainSamples {
    std::vector<double> times;
    std::vector<std::array<double, 3>> positions;
    std::vector<Orientation> orientations;
    std::vector<float> scales;

    PlainSamples() {
        forEachSample([this](double time, double x, double y, const Orientation& o, float scale) {
            times.push_back(time);
            positions.push_back({x, y, 0.0});
            orientations.push_back(o);
            scales.push_back(scale);
        });
    }

    bool poseAt(double time, double position[3], Orientation& orientation, double& scale) const {
        if (!(time >= times.front()) || !(time <= times.back()))
            return false;
        const std::size_t after =
            static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
        const std::size_t a = after - 1;
        const std::size_t b = after < times.size() ? after : a;
        const double f = b == a ? 1.0 : (time - times[a]) / (times[b] - times[a]);
        for (int c = 0; c < 3; ++c)
            position[c] = positions[a][c] + (positions[b][c] - positions[a][c]) * f;
        const float sa = scales[a];
        const float sb = scales[b];
        scale = sa >= 0 && sb >= 0 ? sa + (sb - sa) * f : sa >= 0 ? sa : sb >= 0 ? sb : -1.0;
        orientation = orientations[a];
        orientation.o1 = interpolateAngle(orientations[a].o1, orientations[b].o1, f);
        orientation.o2 = interpolateAngle(orientations[a].o2, orientations[b].o2, f);
        orientation.o3 = interpolateAngle(orientations[a].o3, orientations[b].o3, f);
        return true;
    }
};

const PlainSamples& plain() {
    static const PlainSamples* built = new PlainSamples;
    return *built;
}

std::vector<double> playbackTimes() {
    std::vector<double> times;
    double t = 1000.0;
    const double end = 1000.0 + (sampleCount - 1) * sampleSpacing;
    for (std::size_t i = 0; i < lookupsPerRound; ++i) {
        times.push_back(t);
        t += frameStep;
        if (t > end)
            t = 1000.0;
    }
    return times;
}

std::vector<double> randomTimes() {
    std::mt19937_64 random(34);
    std::uniform_real_distribution<double> anywhere(1000.0, 1000.0 + (sampleCount - 1) * sampleSpacing);
    std::vector<double> times;
    for (std::size_t i = 0; i < lookupsPerRound; ++i)
        times.push_back(anywhere(random));
    return times;
}

template <class Lookup>
void runLookups(benchmark::State& state, const std::vector<double>& times, Lookup lookup) {
    double position[3];
    Orientation orientation;
    double scale = 0.0;
    // Playback rounds go on from where the last one stopped.
    double shift = 0.0;
    const bool moving = state.range(0) == 0;
    for (auto _ : state) {
        for (double t : times) {
            const bool found = lookup(t + shift, position, orientation, scale);
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(position[0]);
        }
        if (moving) {
            shift += lookupsPerRound * frameStep;
            if (shift > (sampleCount - 2) * sampleSpacing - lookupsPerRound * frameStep)
                shift = 0.0;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lookupsPerRound);
    state.counters["ns_per_lookup"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * lookupsPerRound,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): 0 playback, 1 random jumps.
void BM_HistoryPoseAtTime(benchmark::State& state) {
    ObjectHistory& samples = history();
    const std::vector<double> times = state.range(0) == 0 ? playbackTimes() : randomTimes();
    runLookups(state, times, [&samples](double t, double* p, Orientation& o, double& s) {
        return samples.getPoseAtTime(t, p, o, s);
    });
    state.SetLabel(state.range(0) == 0 ? "playback" : "random jumps");
}

void BM_SortedVectorPoseAtTime(benchmark::State& state) {
    const PlainSamples& samples = plain();
    const std::vector<double> times = state.range(0) == 0 ? playbackTimes() : randomTimes();
    runLookups(state, times, [&samples](double t, double* p, Orientation& o, double& s) {
        return samples.poseAt(t, p, o, s);
    });
    state.SetLabel(state.range(0) == 0 ? "playback (floor)" : "random jumps (floor)");
}

// The histories of before: a deque of whole samples, inserted after the
// last sample at or before the time.
struct DequeSample {
    double time;
    double x, y, z;
    Orientation orientation;
    float value;
};

void appendToDeque(std::deque<DequeSample>& samples, double time, double x, double y,
                   const Orientation& o, float value) {
    if (!samples.empty() && samples.back().time == time) {
        samples.back().x = x;
        samples.back().y = y;
        return;
    }
    auto at = std::upper_bound(samples.begin(), samples.end(), time,
                               [](double t, const DequeSample& s) { return t < s.time; });
    samples.insert(at, DequeSample{time, x, y, 0.0, o, value});
}

template <class Build>
void runAppends(benchmark::State& state, Build build) {
    double bytes = 0.0;
    for (auto _ : state) {
        // The heap's blocks, where records cut from the small-record pool
        // count at their own size (a chunk taken counts only as the records
        // in it, which stay with the pool when freed).
        const std::size_t before = mallinfo2().uordblks;
        const std::size_t chunksBefore = smallRecordChunkBytes();
        const std::size_t recordsBefore = smallRecordBytesInUse();
        auto kept = build();
        const double heap = static_cast<double>(mallinfo2().uordblks - before) -
                            static_cast<double>(smallRecordChunkBytes() - chunksBefore);
        const double records = static_cast<double>(smallRecordBytesInUse() - recordsBefore);
        bytes = (heap + records) / sampleCount;
        state.PauseTiming();
        kept.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sampleCount);
    state.counters["bytes_per_sample"] = bytes;
}

void BM_HistoryAppend(benchmark::State& state) { runAppends(state, filledHistory); }

void BM_DequeAppend(benchmark::State& state) {
    runAppends(state, [] {
        auto made = std::make_unique<std::deque<DequeSample>>();
        forEachSample([&made](double time, double x, double y, const Orientation& o, float scale) {
            appendToDeque(*made, time, x, y, o, scale);
        });
        return made;
    });
    state.SetLabel("the deque of before (peer)");
}

// One context for both drawing rows, made once (making a second one in a
// process fails now and then under a busy X server).
const PbufferContext& drawingContext() {
    static const PbufferContext* made = new PbufferContext(256, 256);
    return *made;
}

// The whole path, as a frame draws it at strip detail.
void BM_HistoryPathDraw(benchmark::State& state) {
    if (!drawingContext().ok()) {
        state.SkipWithError("no GLX display");
        return;
    }
    Line* path = history().getPathLine();
    for (auto _ : state) {
        path->drawRange(0.5f, nullptr, nullptr, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sampleCount);
}

// The floor: the same points from plain arrays, a colour and a vertex each.
void BM_FloorPathDraw(benchmark::State& state) {
    if (!drawingContext().ok()) {
        state.SkipWithError("no GLX display");
        return;
    }
    const std::vector<std::array<double, 3>>& positions = plain().positions;
    const std::array<double, 3> origin = positions.front();
    const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (auto _ : state) {
        glBegin(GL_LINE_STRIP);
        for (const auto& p : positions) {
            glColor4fv(colour);
            glVertex3f(static_cast<float>(p[0] - origin[0]), static_cast<float>(p[1] - origin[1]),
                       static_cast<float>(p[2] - origin[2]));
        }
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sampleCount);
    state.SetLabel("bare glBegin loop (floor)");
}

}  // namespace

BENCHMARK(BM_HistoryPoseAtTime)->Arg(0)->Arg(1);
BENCHMARK(BM_SortedVectorPoseAtTime)->Arg(0)->Arg(1);
BENCHMARK(BM_HistoryAppend)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DequeAppend)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryPathDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPathDraw)->Unit(benchmark::kMillisecond);
