// Cost of one operand's move through the composites that watch it: a
// proximity highlighter of 100, 1,000 and 4,000 operands (its row and
// column, beside a full recomputation of every pair and, as the floor, n
// bare distance computations), and an overview and a boundary of 1,000.
// Beyond the manager's delivery (a move through a lock that does nothing
// with it), a move through the highlighter should grow about tenfold from
// 100 to 1,000 operands, a full recomputation a hundredfold.
//
// The program is set up as it starts and the main window is made on the
// display, so that the relationship manager delivers the moves at once as
// it does while the viewer runs. Run it under xvfb-run where there is no
// display.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <tcl.h>

#include "ProgramInterp.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/ObjectPoseState.h"
#include "relationships/AveragingOverview.h"
#include "relationships/Boundary.h"
#include "relationships/PosableStateLock.h"
#include "relationships/ProximityHighlighter.h"

namespace {

constexpr std::uint32_t NOW_POSITION = PoseMask::CURRENT | PoseMask::POSITION;

// The program's interpreter with the main window mapped; null without a
// display.
Tcl_Interp* program() {
    static char name[] = "composite_bench";
    return programWithMainWindow(name);
}

// n poses scattered through a cube of 1,000 units a side.
struct Scatter {
    explicit Scatter(int n) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> place(0.0, 1000.0);
        for (int i = 0; i < n; ++i) {
            poses.push_back(std::make_unique<ObjectPoseState>(nullptr, ""));
            poses.back()->setPositionXYZ(place(random), place(random), place(random),
                                         NOW_POSITION);
        }
    }
    std::vector<std::unique_ptr<ObjectPoseState>> poses;
};

// Moves one operand back and forth by a unit: each iteration is one move
// that the composite hears.
void moveOneOperand(benchmark::State& state, PosableStateBase* moved) {
    const double* at = moved->getPosition(NOW_POSITION);
    const double x = at[0], y = at[1], z = at[2];
    double step = 1.0;
    for (auto _ : state) {
        moved->setPositionXYZ(x + step, y, z, NOW_POSITION);
        step = -step;
    }
}

// A highlighter over every pose of the scatter.
std::unique_ptr<ProximityHighlighter> highlighterOver(Scatter& scatter) {
    auto highlighter = std::make_unique<ProximityHighlighter>();
    for (auto& pose : scatter.poses)
        highlighter->addPosable(pose.get());
    return highlighter;
}

void BM_HighlighterMove(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Scatter scatter(static_cast<int>(state.range(0)));
    auto highlighter = highlighterOver(scatter);
    moveOneOperand(state, scatter.poses[scatter.poses.size() / 2].get());
    state.SetComplexityN(state.range(0));
    highlighter.reset();
}
BENCHMARK(BM_HighlighterMove)->Arg(100)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

void BM_HighlighterFullRecomputation(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Scatter scatter(static_cast<int>(state.range(0)));
    auto highlighter = highlighterOver(scatter);
    for (auto _ : state)
        highlighter->recomputeAll();
    state.SetComplexityN(state.range(0));
    highlighter.reset();
}
BENCHMARK(BM_HighlighterFullRecomputation)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNSquared);

// The floor of one move: the n distances from the moved point to every
// other, and nothing else.
void BM_BareDistances(benchmark::State& state) {
    Scatter scatter(static_cast<int>(state.range(0)));
    std::vector<double> points;
    for (auto& pose : scatter.poses) {
        const double* at = pose->getPosition(NOW_POSITION);
        points.insert(points.end(), at, at + 3);
    }
    const double moved[3] = {points[0], points[1], points[2]};
    std::vector<float> out(scatter.poses.size());
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            const double dx = points[3 * i] - moved[0], dy = points[3 * i + 1] - moved[1],
                         dz = points[3 * i + 2] - moved[2];
            out[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BareDistances)->Arg(100)->Arg(1000)->Arg(4000)->Complexity(benchmark::oN);

// A move through a composite of the kind over 1,000 operands.
template <class Kind>
void BM_MoveThrough(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    Scatter scatter(1000);
    auto composite = std::make_unique<Kind>();
    for (auto& pose : scatter.poses)
        composite->addPosable(pose.get());
    moveOneOperand(state, scatter.poses[500].get());
    composite.reset();
}
BENCHMARK_TEMPLATE(BM_MoveThrough, AveragingOverview);
BENCHMARK_TEMPLATE(BM_MoveThrough, Boundary);

// A pose with one relationship that does nothing with the move (a lock of
// no coupling): what the manager's delivery costs every composite's move.
void BM_MoveThroughIdleLock(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    ObjectPoseState pose(nullptr, ""), other(nullptr, "");
    auto* lock = new PosableStateLock(nullptr, &pose, &other, 0);
    moveOneOperand(state, &pose);
    delete lock;
}
BENCHMARK(BM_MoveThroughIdleLock);

// A pose with nothing watching it, moved the same way: the cost of the
// move itself.
void BM_PlainMove(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    ObjectPoseState pose(nullptr, "");
    moveOneOperand(state, &pose);
}
BENCHMARK(BM_PlainMove);

}  // namespace
