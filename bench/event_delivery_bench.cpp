// Cost of offering one event through a mediator stack whose interactors all
// pass it on until the consuming bottom entry.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Event.h"
#include "engine/EventType.h"
#include "engine/InputMediator.h"
#include "engine/Interactor.h"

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
BENCHMARK(BM_HandleInput)->Arg(10)->Arg(100);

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
