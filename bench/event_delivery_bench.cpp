// Cost of offering one event through a mediator stack whose interactors all
// pass it on until the consuming bottom entry.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"

namespace {

struct PassingStack {
    explicit PassingStack(int depth) : mediator(1) {
        for (int i = 0; i < depth; ++i) {
            interactors.emplace_back(new Interactor(0));
            mediator.push(interactors.back().get());
        }
    }
    InputMediator mediator;
    std::vector<std::unique_ptr<Interactor>> interactors;
};

// A device event posted to the mediator, as windows post theirs.
void BM_HandleInput(benchmark::State& state) {
    PassingStack stack(static_cast<int>(state.range(0)));
    Event event(0x1041);
    for (auto _ : state)
        benchmark::DoNotOptimize(stack.mediator.HandleInput(event.type, &event));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleInput)->Arg(0)->Arg(10)->Arg(100);

// The floor for the above: a plain loop of virtual calls over the same
// interactors (the stack's, bottom entry included), held as the mediator
// holds them, in entries linked top to bottom, until one takes it.
struct LinkedEntry {
    Interactor* interactor;
    LinkedEntry* below;
};

// One event's loop, entered through a call as a dispatch is; aligned as
// the mediator's dispatch is, so that neither figure rests on where the
// linker placed the code.
__attribute__((noinline, aligned(64))) int offerDown(LinkedEntry* top, int type, Event* event) {
    for (LinkedEntry* entry = top; entry; entry = entry->below)
        if (const int result = entry->interactor->HandleInput(type, event))
            return result;
    return 0;
}

void BM_VirtualCallLoop(benchmark::State& state) {
    PassingStack stack(static_cast<int>(state.range(0)));
    const std::vector<Interactor*> order = stack.mediator.stackOrder();
    std::vector<std::unique_ptr<LinkedEntry>> entries;
    LinkedEntry* top = nullptr;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        entries.emplace_back(new LinkedEntry{*it, top});
        top = entries.back().get();
    }
    Event event(0x1041);
    for (auto _ : state)
        benchmark::DoNotOptimize(offerDown(top, event.type, &event));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VirtualCallLoop)->Arg(0)->Arg(10)->Arg(100);

// A user event raised with trigger: builds, offers and deletes the record.
void BM_Trigger(benchmark::State& state) {
    PassingStack stack(static_cast<int>(state.range(0)));
    const int code = getObjectChangedEventType();
    for (auto _ : state)
        stack.mediator.trigger(code);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Trigger)->Arg(10)->Arg(100);

}  // namespace
