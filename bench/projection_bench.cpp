// Points per second of each projection kind, forward and inverse, beside
// PROJ's proj_trans_generic on the same million points, each reporting the
// largest difference between the two; and two projections of one kind
// taking turns, where every switch sets the projection library up again.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/pose/ProjectionSpec.h"

namespace {

// Each timed iteration converts this many points, and report() multiplies by the same number to
// give points per second.
constexpr size_t POINTS = 1000000;

struct Kind {
    const char* name;
    int kind;
    // Passed to setParameters in this order. For UTM, p0 is a longitude that picks the zone: (-70
    // + 180) / 6 = 18.3, so the nineteenth zone, which matches +zone=19 in the PROJ string.
    double p0, p1;
    const char* proj;  // the same projection in PROJ's words
    // Bounds in degrees for the random points. The UTM row stays inside zone 19, -72 to -66, and
    // the polar row stops at 89.9, short of the pole, where longitude has no single value.
    double lon0, lon1, lat0, lat1;
};

// The row number is the benchmark argument. A new row also needs a larger loads array in
// workload() and a wider DenseRange in the registrations.
const Kind kinds[] = {
    {"UTM", ProjectionSpec::UTM, -70, 0, "+proj=utm +zone=19 +ellps=WGS84", -72, -66, -80, 84},
    {"Mercator", ProjectionSpec::MERCATOR, 0, 0, "+proj=merc +lon_0=0 +lat_ts=0 +ellps=WGS84",
     -180, 180, -80, 80},
    {"Polar", ProjectionSpec::POLAR, 0, 90,
     "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=0 +ellps=WGS84", -180, 180, 60, 89.9},
};

// Everything one kind's benchmarks share, made once: the points, their
// images by both, and the largest differences.
struct Workload {
    std::vector<double> lon, lat;  // degrees
    // Both inverse benchmarks start from these, so they work on identical input.
    std::vector<double> x, y;      // PROJ's images
    std::unique_ptr<ProjectionSpec> spec;
    PJ* peer = nullptr;
    double forwardDifference = 0;  // metres
    double inverseDifference = 0;  // degrees
};

// Builds the workload on the first request for an index and returns the same one afterwards. The
// benchmarks call it before their timed loops, so neither the set-up nor the comparison is timed.
Workload& workload(int index) {
    static std::unique_ptr<Workload> loads[3];
    if (loads[index])
        return *loads[index];
    const Kind& k = kinds[index];
    auto load = std::make_unique<Workload>();
    // A fixed seed for each kind gives the same points on each run, which keeps timings and
    // differences comparable.
    std::mt19937_64 random(20261214 + index);
    std::uniform_real_distribution<double> lon(k.lon0, k.lon1), lat(k.lat0, k.lat1);
    load->lon.resize(POINTS);
    load->lat.resize(POINTS);
    for (size_t i = 0; i < POINTS; ++i) {
        load->lon[i] = lon(random);
        load->lat[i] = lat(random);
    }
    load->spec = std::make_unique<ProjectionSpec>("", false);
    load->spec->setParameters(k.kind, k.p0, k.p1, 0, 0);
    // Degrees in and out for PROJ as for ours.
    load->peer = proj_create(PJ_DEFAULT_CTX,
                             ("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
                              "+step " + std::string(k.proj)).c_str());
    // proj_trans_generic overwrites its input, so x and y start as copies of the degrees and end
    // as metres.
    load->x = load->lon;
    load->y = load->lat;
    proj_trans_generic(load->peer, PJ_FWD, load->x.data(), sizeof(double), POINTS,
                       load->y.data(), sizeof(double), POINTS, nullptr, 0, 0, nullptr, 0, 0);
    for (size_t i = 0; i < POINTS; ++i) {
        double e = 0, n = 0, back_lon = 0, back_lat = 0;
        // Only points for which apply returns true enter the maximum.
        if (load->spec->apply(load->lon[i], load->lat[i], e, n))
            load->forwardDifference = std::max(load->forwardDifference,
                                               std::hypot(e - load->x[i], n - load->y[i]));
        // The inverse is fed PROJ's metres and compared with the degrees the point started from,
        // not with an inverse by PROJ.
        if (load->spec->invert(load->x[i], load->y[i], back_lon, back_lat)) {
            double dLon = std::fabs(back_lon - load->lon[i]);
            // Longitudes on either side of the 180 degree line are close together: 179.9999
            // against -179.9999 differs by 359.9998, which becomes 0.0002.
            dLon = std::min(dLon, 360.0 - dLon);
            load->inverseDifference =
                std::max({load->inverseDifference, dLon, std::fabs(back_lat - load->lat[i])});
        }
    }
    loads[index] = std::move(load);
    return *loads[index];
}

void report(benchmark::State& state, const Workload& load) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * POINTS));
    // Both differences come from the workload, not the timed loop, so forward and inverse runs of
    // one kind show the same pair.
    state.counters["max_diff_m"] = load.forwardDifference;
    state.counters["max_diff_deg"] = load.inverseDifference;
}

void BM_Forward(benchmark::State& state) {
    Workload& load = workload(static_cast<int>(state.range(0)));
    state.SetLabel(kinds[state.range(0)].name);
    for (auto _ : state) {
        // Adding up the eastings and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the calls.
        double sum = 0, e, n;
        for (size_t i = 0; i < POINTS; ++i) {
            load.spec->apply(load.lon[i], load.lat[i], e, n);
            sum += e;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, load);
}

void BM_Forward_PROJ(benchmark::State& state) {
    Workload& load = workload(static_cast<int>(state.range(0)));
    state.SetLabel(kinds[state.range(0)].name);
    std::vector<double> x(POINTS), y(POINTS);
    for (auto _ : state) {
        // The conversion works in place, so each iteration needs fresh degrees; without the copy
        // the second would take metres for degrees. Pausing keeps the copy out of the time.
        state.PauseTiming();
        std::copy(load.lon.begin(), load.lon.end(), x.begin());
        std::copy(load.lat.begin(), load.lat.end(), y.begin());
        state.ResumeTiming();
        proj_trans_generic(load.peer, PJ_FWD, x.data(), sizeof(double), POINTS, y.data(),
                           sizeof(double), POINTS, nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    report(state, load);
}

void BM_Inverse(benchmark::State& state) {
    Workload& load = workload(static_cast<int>(state.range(0)));
    state.SetLabel(kinds[state.range(0)].name);
    for (auto _ : state) {
        double sum = 0, lon, lat;
        for (size_t i = 0; i < POINTS; ++i) {
            load.spec->invert(load.x[i], load.y[i], lon, lat);
            sum += lon;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, load);
}

void BM_Inverse_PROJ(benchmark::State& state) {
    Workload& load = workload(static_cast<int>(state.range(0)));
    state.SetLabel(kinds[state.range(0)].name);
    std::vector<double> x(POINTS), y(POINTS);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(load.x.begin(), load.x.end(), x.begin());
        std::copy(load.y.begin(), load.y.end(), y.begin());
        state.ResumeTiming();
        // PJ_INV runs the pipeline's steps backwards, so metres go in and degrees come out.
        proj_trans_generic(load.peer, PJ_INV, x.data(), sizeof(double), POINTS, y.data(),
                           sizeof(double), POINTS, nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
    }
    report(state, load);
}

// Zones 19 and 20 take turns point by point: each switch sets GCTP's UTM
// conversions up again. The single-zone forward above is the floor.
void BM_Forward_TwoZonesAlternating(benchmark::State& state) {
    Workload& load = workload(0);
    ProjectionSpec zone19("", false), zone20("", false);
    // The longitudes select the zones: (-69 + 180) / 6 = 18.5 gives zone 19, and (-63 + 180) / 6 =
    // 19.5 gives zone 20.
    zone19.setParameters(ProjectionSpec::UTM, -69, 0, 0, 0);
    zone20.setParameters(ProjectionSpec::UTM, -63, 0, 0, 0);
    ProjectionSpec* turns[2] = {&zone19, &zone20};
    for (auto _ : state) {
        double sum = 0, e, n;
        for (size_t i = 0; i < POINTS; ++i) {
            // Even points go to zone 19 and odd ones to zone 20. All of them lie between -72 and
            // -66, so the odd ones are projected up to 9 degrees from zone 20's central meridian
            // at -63.
            turns[i & 1]->apply(load.lon[i], load.lat[i], e, n);
            sum += e;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * POINTS));
}

BENCHMARK(BM_Forward)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Forward_PROJ)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inverse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inverse_PROJ)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Forward_TwoZonesAlternating)->Unit(benchmark::kMillisecond);

}  // namespace
