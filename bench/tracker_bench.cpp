// The serial head tracker's reader against a simulated tracker on a
// pseudo-terminal: records per second from the port to the stations,
// beside the 217 records per second that the wire carries at 115200 baud
// (10 bits a byte, 53 bytes a record); and the processor time the reader
// takes while the line is silent, beside the simulator's own share.
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/view/HeadTracker.h"
#include "tests/support/PtyTracker.h"

namespace {

constexpr double WIRE_RECORDS_PER_SECOND = 115200.0 / 10.0 / 53.0;

double processCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Waits until station 1 reads x (the burst's last record has landed).
bool stationOneReads(double x) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    double read = 0;
    while (std::chrono::steady_clock::now() < end) {
        HeadTracker::read(1, &read, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (read == x)
            return true;
        std::this_thread::yield();
    }
    return false;
}

void BM_TrackerRecords(benchmark::State& state) {
    PtyTracker simulator;
    HeadTracker tracker;
    tracker.setDevice(simulator.path());
    tracker.openAndStart(0);
    if (!simulator.ok() || !simulator.awaitStreaming()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int burst = static_cast<int>(state.range(0));
    std::string records;
    for (int i = 0; i < burst; ++i) {
        const float values[7] = {static_cast<float>(i % 100), 2, 3, 1, 0, 0, 0};
        records += PtyTracker::record('1' + i % 4, values);
    }
    float x = 1000;
    for (auto _ : state) {
        // The last record, for station 1, marks the burst's end.
        const float last[7] = {++x, 0, 0, 1, 0, 0, 0};
        simulator.play(records + PtyTracker::record('1', last));
        if (!stationOneReads(x)) {
            state.SkipWithError("records lost");
            break;
        }
    }
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (burst + 1),
                           benchmark::Counter::kIsRate);
    state.counters["wire_records_per_second"] = WIRE_RECORDS_PER_SECOND;
}
BENCHMARK(BM_TrackerRecords)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor seconds per second of a silent line: with the reader running
// (range 1) and, as the floor, the simulator alone (range 0).
void BM_SilentLineCpu(benchmark::State& state) {
    PtyTracker simulator;
    HeadTracker tracker;
    const bool reading = state.range(0) == 1;
    state.SetLabel(reading ? "reader and simulator" : "simulator alone");
    if (reading) {
        tracker.setDevice(simulator.path());
        tracker.openAndStart(0);
        if (!simulator.awaitStreaming()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
    }
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double used = processCpuTime() - before;
        cpu += used;
        state.SetIterationTime(0.5);
    }
    state.counters["cpu_seconds_per_second"] = cpu / (0.5 * state.iterations());
}
BENCHMARK(BM_SilentLineCpu)->Arg(1)->Arg(0)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
