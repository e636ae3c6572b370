// Cost of one `mouse` window sub-command from Tcl until the window's own
// interactor has it (word parsing, the record, the `internal` mediator,
// the window mediator, the window's stacks), beside the bare delivery of a
// prebuilt event through a passing stack as event_delivery_bench measures
// it. Needs an X display with GLX (run under xvfb-run).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowMediator.h"
#include "interactors/EventHandler.h"

#include <tcl.h>
#include "TkBenchInterp.h"

namespace {

struct Fixture {
    Tcl_Interp* interp = nullptr;
    Window3D* window = nullptr;
    long delivered = 0;
    bool ready = false;
};

// One interpreter and one 3-D window with a widget, for the whole run.
Fixture& fixture() {
    static Fixture f;
    static bool tried = false;
    if (tried)
        return f;
    tried = true;
    static char name[] = "window_input_bench";
    f.interp = startTkInterpreter(name);
    if (!f.interp)
        return f;
    Tcl_EvalEx(f.interp, "proc addOption {args} {}", -1, TCL_EVAL_GLOBAL);
    auto* windows = new WindowMediator("Window");
    InputMediator::getInternal()->push(windows, -1);
    if (!showBenchWindow(f.interp, f.window, "bench", 64, 48))
        return f;
    // The window's own interactor takes every button event.
    auto* taker = new EventHandler("");
    taker->setCallback([](int type, Event*) {
        if (type & EventCode::Down) {
            ++fixture().delivered;
            return 1;
        }
        return 0;
    });
    f.window->getMediator()->push(taker, -1);
    f.ready = true;
    return f;
}

void BM_MouseSubcommand(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("needs an X display with GLX");
        return;
    }
    const char* words[] = {".bench", "mouse", "10", "20", "0", "1", "0"};
    std::vector<Tcl_Obj*> objv;
    for (const char* word : words) {
        objv.push_back(Tcl_NewStringObj(word, -1));
        Tcl_IncrRefCount(objv.back());
    }
    const long before = f.delivered;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Tcl_EvalObjv(f.interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL));
    if (f.delivered - before != static_cast<long>(state.iterations()))
        state.SkipWithError("the window's interactor missed events");
    for (Tcl_Obj* word : objv)
        Tcl_DecrRefCount(word);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouseSubcommand);

// The floor: a prebuilt event offered through ten passing interactors to
// the consuming bottom, as in event_delivery_bench.
void BM_BareDelivery(benchmark::State& state) {
    InputMediator mediator(1);
    std::vector<std::unique_ptr<Interactor>> interactors;
    for (int i = 0; i < 10; ++i) {
        interactors.emplace_back(new Interactor(0));
        mediator.push(interactors.back().get());
    }
    Event event(0x1041);
    for (auto _ : state)
        benchmark::DoNotOptimize(mediator.HandleInput(event.type, &event));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareDelivery);

}  // namespace
