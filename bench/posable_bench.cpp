// Cost of a pose change: reported to its user and the relationship manager
// with 0, 1 and 10 couplings, and passed down a chain of 10 coupled poses;
// and `tq posable set`/`get` beside `tq ping`, the floor of one command.
//
// The program is set up as it starts (main window, `tq`, the start-up
// script) and the main window is made on the display, so that the manager
// delivers changes at once as it does while the viewer runs. Run it under
// xvfb-run where there is no display.
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <tcl.h>

#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/PosableStateUser.h"
#include "ProgramInterp.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipManager.h"

namespace {

// The program's interpreter with the main window mapped; null without a
// display.
Tcl_Interp* program() {
    static char name[] = "posable_bench";
    return programWithMainWindow(name);
}

// A user that only counts what it hears, as the cheapest real user would.
class CountingUser : public PosableStateUser {
public:
    CountingUser() { setPosableState(new ObjectPoseState(this, "")); }
    void posableChanged(PosableStateBase*, std::uint32_t) override { ++heard; }
    long heard = 0;
};

const std::uint32_t CURRENT_X = PoseMask::CURRENT | PoseMask::X;
const std::uint32_t TRANSLATION = 0x2000000 | 0x1500;

// One change of a pose whose user and couplings hear of it at once.
void BM_PoseChange(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    CountingUser source;
    std::vector<std::unique_ptr<CountingUser>> coupled;
    for (int i = 0; i < state.range(0); ++i) {
        coupled.emplace_back(new CountingUser);
        new PosableStateLock(nullptr, source.getPosableState(), coupled.back()->getPosableState(),
                             TRANSLATION);  // destroyed with its posables
    }
    double x = 0;
    for (auto _ : state)
        source.getPosableState()->setPositionXYZ(x += 1, 0, 0, CURRENT_X);
    state.SetItemsProcessed(state.iterations());
    if (!coupled.empty() && coupled.back()->heard < static_cast<long>(state.iterations()))
        state.SkipWithError("a coupled pose did not follow");
}
BENCHMARK(BM_PoseChange)->Arg(0)->Arg(1)->Arg(10);

// One change at the head of a chain of 10 poses, each coupled to the one
// before: the change reaches the end of the chain.
void BM_CoupledChain(benchmark::State& state) {
    if (!program()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    std::vector<std::unique_ptr<CountingUser>> chain;
    chain.emplace_back(new CountingUser);
    for (int i = 0; i < 10; ++i) {
        chain.emplace_back(new CountingUser);
        new PosableStateLock(nullptr, chain[i]->getPosableState(),
                             chain[i + 1]->getPosableState(), TRANSLATION);
    }
    double x = 0;
    for (auto _ : state)
        chain.front()->getPosableState()->setPositionXYZ(x += 1, 0, 0, CURRENT_X);
    state.SetItemsProcessed(state.iterations());
    PosableStateBase* last = chain.back()->getPosableState();
    const double* end = last->getPosition(PoseMask::CURRENT | PoseMask::X);
    if (!end || end[0] != x)
        state.SkipWithError("the end of the chain did not follow");
}
BENCHMARK(BM_CoupledChain);

// One `tq` command evaluated from its words, as scripts and the recorder's
// playback issue them.
void runCommand(benchmark::State& state, std::initializer_list<const char*> words) {
    Tcl_Interp* interp = program();
    if (!interp) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    std::vector<Tcl_Obj*> objects;
    for (const char* word : words) {
        objects.push_back(Tcl_NewStringObj(word, -1));
        Tcl_IncrRefCount(objects.back());
    }
    for (auto _ : state) {
        if (Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
}

void BM_TqPing(benchmark::State& state) { runCommand(state, {"tq", "ping"}); }
BENCHMARK(BM_TqPing);

void BM_TqPosableSet(benchmark::State& state) {
    runCommand(state, {"tq", "posable", "set", "Window.main", "xyzh", "1", "2", "3", "45"});
}
BENCHMARK(BM_TqPosableSet);

void BM_TqPosableGet(benchmark::State& state) {
    runCommand(state, {"tq", "posable", "get", "Window.main", "xyzhprs"});
}
BENCHMARK(BM_TqPosableGet);

}  // namespace
