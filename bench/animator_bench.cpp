// One idle pass of the internal mediator with 10, 100 and 1,000 animators
// of each kind stepping (microseconds per pass, and per step), beside as
// many bare pose writes with their notifications (each target's user and
// the relationship manager hear of the change) in the same run.
//
// The program is set up as it starts, with the main window made on the
// display, so that pose changes are delivered at once as they are while
// the viewer runs. Run it under xvfb-run where there is no display.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tcl.h>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/scene/ObjectPoseState.h"
#include "ProgramInterp.h"
#include "interactors/ImitatingAnimator.h"
#include "interactors/PathAnimator.h"
#include "interactors/VectorAnimator.h"
#include "lines/TimeLine.h"

namespace {

constexpr std::uint32_t currentPosition = PoseMask::CURRENT | PoseMask::POSITION;

// The program's interpreter with the main window mapped; null without a
// display.
Tcl_Interp* animatedProgram() {
    static char name[] = "animator_bench";
    return programWithMainWindow(name);
}

// A user that only counts what it hears, as the cheapest real user would.
class HearingUser : public PosableStateUser {
public:
    HearingUser() { setPosableState(new ObjectPoseState(this, "")); }
    void posableChanged(PosableStateBase*, std::uint32_t) override { ++heard; }
    long heard = 0;
};

// A path of 1,000 nodes that every path animator's wrapper rides.
TimeLine& sharedPath() {
    static TimeLine* path = [] {
        auto* made = new TimeLine;
        for (int i = 0; i < 1000; ++i)
            made->appendPoint(i, i, i % 7, 0);
        return made;
    }();
    return *path;
}

enum Kind { IMITATING, PATH, VECTOR };

// Time per pass and per step (one animator's step, or one pose write).
void reportPassesAndSteps(benchmark::State& state, int count) {
    state.counters["per_pass"] = benchmark::Counter(
        static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * count,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What the animators of one run step on: a target each (with a user that
// hears its changes) and the operands of the kind.
struct Herd {
    std::vector<std::unique_ptr<HearingUser>> targets;
    std::vector<std::unique_ptr<ObjectPoseState>> operands;
    std::vector<std::unique_ptr<TranslatableWrapper>> wrappers;
    std::vector<std::unique_ptr<Animator>> animators;

    Herd(Kind kind, int count) {
        auto* far = new ObjectPoseState(nullptr, "");
        far->setPositionXYZ(1e12, 1e12, 0, currentPosition);
        operands.emplace_back(far);
        auto* arrow = new ObjectPoseState(nullptr, "");
        arrow->setPositionXYZ(1, 1, 0, currentPosition);
        operands.emplace_back(arrow);
        for (int i = 0; i < count; ++i) {
            targets.emplace_back(new HearingUser);
            PosableStateBase* target = targets.back()->getPosableState();
            Animator* animator = nullptr;
            if (kind == IMITATING) {
                auto* imitating = new ImitatingAnimator(target, nullptr);
                imitating->setOperand(far, ImitatingAnimator::BASE);
                animator = imitating;
            } else if (kind == VECTOR) {
                animator = new VectorAnimator(target, arrow);
            } else {
                auto* wrapper = new TranslatableWrapper(nullptr, "");
                wrapper->attachTo(&sharedPath());
                wrapper->setIndexFloat(1.0f, 0);
                wrappers.emplace_back(wrapper);
                auto* path = new PathAnimator(target, nullptr);
                path->setOperand(wrapper, PathAnimator::WRAPPER);
                path->setSpeed(0.01f);
                animator = path;
            }
            animator->setEffect("xyzh");
            InputMediator::getInternal()->push(animator, -1);
            animators.emplace_back(animator);
        }
    }
    ~Herd() {
        animators.clear();  // off the mediator first
        wrappers.clear();
    }
};

void BM_AnimatorsInOneIdlePass(benchmark::State& state) {
    if (!animatedProgram()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const auto kind = static_cast<Kind>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    Herd herd(kind, count);
    Event idle(EventCode::Idle);
    InputMediator* internal = InputMediator::getInternal();
    for (auto _ : state) {
        internal->HandleInput(EventCode::Idle, &idle);
        // Wrappers that reach the end of the path start over.
        if (kind == PATH && herd.wrappers.front()->getIndexFloat(0) > 990.0f) {
            state.PauseTiming();
            for (auto& wrapper : herd.wrappers)
                wrapper->setIndexFloat(1.0f, 0);
            state.ResumeTiming();
        }
    }
    static const char* const names[] = {"ImitatingAnimator", "PathAnimator", "VectorAnimator"};
    state.SetLabel(names[kind]);
    reportPassesAndSteps(state, count);
    benchmark::DoNotOptimize(herd.targets.front()->heard);
}

// The floor: as many pose writes, each heard by its user and the
// relationship manager, in one loop.
void BM_BarePoseWrites(benchmark::State& state) {
    if (!animatedProgram()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<HearingUser>> targets;
    for (int i = 0; i < count; ++i)
        targets.emplace_back(new HearingUser);
    double x = 0.0;
    for (auto _ : state) {
        x += 1.0;
        for (auto& target : targets)
            target->getPosableState()->setPositionXYZ(x, 0, 0, currentPosition);
    }
    state.SetLabel("bare pose writes (floor)");
    reportPassesAndSteps(state, count);
    benchmark::DoNotOptimize(targets.front()->heard);
}

}  // namespace

BENCHMARK(BM_AnimatorsInOneIdlePass)
    ->ArgsProduct({{IMITATING, PATH, VECTOR}, {10, 100, 1000}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePoseWrites)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
