// Cost of one spline evaluation and one inverse-spline evaluation, as the
// keyframe interpolation uses them every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "utilities/Spline1D.h"
#include "utilities/Spline1DInverse.h"
#include "utilities/Spline3D.h"

namespace {

// Times spline evaluations over synthetic data. Each benchmark fills its knot arrays and builds
// its spline before the timed loop. The evaluation benchmarks also prepare a table of parameters
// there, then do one evaluation per iteration, stepping through the table and wrapping at its end.
// The plain cubic repeats the 3D case on the same points without calling the spline in the loop,
// so the difference between the two is the cost of the class. The last benchmark moves a knot on
// every pass, so its solve stays inside the timing.
constexpr int KNOTS = 256;
constexpr int PROBES = 4096;

std::vector<float> curveValues()
{
    std::vector<float> values(KNOTS);
    for (int i = 0; i < KNOTS; ++i)
        values[i] = std::sin(i * 0.1f) * 10.0f;
    return values;
}

std::vector<float> increasingValues()
{
    std::vector<float> values(KNOTS);
    float v = 0;
    for (int i = 0; i < KNOTS; ++i) {
        // Each step lies between 0.1 and 0.9, so the values rise strictly from 0.5 and every value
        // belongs to one index, which an inverse needs.
        v += 0.5f + 0.4f * std::sin(i * 0.3f);
        values[i] = v;
    }
    return values;
}

// Parameters in order (a sweep) or shuffled (no locality).
std::vector<float> probes(float lo, float hi, bool shuffled)
{
    std::vector<float> out(PROBES);
    // Dividing by PROBES - 1 puts the last probe on hi. Over 0 to 255 the step is 255 / 4095,
    // about 0.062, so a sweep stays some 16 probes in one knot interval.
    for (int i = 0; i < PROBES; ++i)
        out[i] = lo + (hi - lo) * i / (PROBES - 1);
    if (shuffled) {
        // The fixed seed repeats the same order on every run, keeping results comparable.
        std::mt19937 rng(1);
        std::shuffle(out.begin(), out.end(), rng);
    }
    return out;
}

void BM_Spline1DEvaluate(benchmark::State& state)
{
    std::vector<float> values = curveValues();
    Spline1D spline(values.data(), KNOTS);
    std::vector<float> ts = probes(0, KNOTS - 1, false);
    float out;
    spline.evaluate(0.5f, out);  // solve once outside the loop
    std::size_t i = 0;
    for (auto _ : state) {
        // Both the result and out are kept alive, or the compiler could drop the evaluation.
        benchmark::DoNotOptimize(spline.evaluate(ts[i], out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % ts.size();
    }
}
BENCHMARK(BM_Spline1DEvaluate);

void BM_Spline3DEvaluate(benchmark::State& state)
{
    std::vector<double> points(3 * KNOTS);
    for (int i = 0; i < KNOTS; ++i) {
        // Points are interleaved: coordinate c of knot i is at 3 * i + c.
        points[3 * i] = i;
        points[3 * i + 1] = std::sin(i * 0.1);
        points[3 * i + 2] = std::cos(i * 0.07);
    }
    Spline3D spline(points.data(), KNOTS);
    std::vector<float> ts = probes(0, KNOTS - 1, false);
    double out[3];
    spline.evaluate(0.5, out);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spline.evaluate(ts[i], out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % ts.size();
    }
}
BENCHMARK(BM_Spline3DEvaluate);

// The floor for the above: the same cubic evaluated straight from the knots
// and their second derivatives, with no checks.
void BM_Spline3DPlainCubic(benchmark::State& state)
{
    std::vector<double> points(3 * KNOTS);
    for (int i = 0; i < KNOTS; ++i) {
        points[3 * i] = i;
        points[3 * i + 1] = std::sin(i * 0.1);
        points[3 * i + 2] = std::cos(i * 0.07);
    }
    Spline3D spline(points.data(), KNOTS);
    // Taken before timing starts, so the loop reads only plain arrays.
    const std::vector<double> second(spline.secondDerivatives(),
                                     spline.secondDerivatives() + 3 * KNOTS);
    const double* v = points.data();
    const double* m = second.data();
    std::vector<float> ts = probes(0, KNOTS - 1, false);
    double out[3];
    std::size_t i = 0;
    for (auto _ : state) {
        const double t = ts[i];
        const int lo = static_cast<int>(t);
        // Knots are one apart, so a and b are the weights of the knots on either side. For t =
        // 2.25, lo is 2, a is 0.75, b is 0.25, A is about -0.055 and B about -0.039. At a knot, A
        // and B are zero and the curve meets the point.
        const double a = (lo + 1) - t;
        const double b = t - lo;
        const double A = (a * a * a - a) / 6.0;
        const double B = (b * b * b - b) / 6.0;
        for (int c = 0; c < 3; ++c)
            out[c] = a * v[3 * lo + c] + b * v[3 * lo + 3 + c] + A * m[3 * lo + c] +
                     B * m[3 * lo + 3 + c];
        benchmark::DoNotOptimize(out);
        i = (i + 1) % ts.size();
    }
}
BENCHMARK(BM_Spline3DPlainCubic);

// One inverse evaluation; arg 0 sweeps (the cached bracket hits), arg 1
// jumps at random (a bisection over the whole array).
void BM_Spline1DInverseEvaluate(benchmark::State& state)
{
    std::vector<float> values = increasingValues();
    Spline1DInverse spline(values.data(), KNOTS);
    std::vector<float> vs = probes(values.front(), values.back(), state.range(0) != 0);
    float index;
    spline.evaluate(values[1], index);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spline.evaluate(vs[i], index));
        benchmark::DoNotOptimize(index);
        i = (i + 1) % vs.size();
    }
}
BENCHMARK(BM_Spline1DInverseEvaluate)->Arg(0)->Arg(1);

// A change of one point followed by an evaluation: the full re-solve.
void BM_Spline3DChangeAndEvaluate(benchmark::State& state)
{
    std::vector<double> points(3 * KNOTS);
    for (int i = 0; i < 3 * KNOTS; ++i)
        points[i] = std::sin(i * 0.05);
    Spline3D spline(points.data(), KNOTS);
    double out[3];
    for (auto _ : state) {
        // Moves the x of knot 10 a little further each pass. pointChanged receives only the index,
        // so the array has to be written first.
        points[3 * 10] += 1e-6;
        spline.pointChanged(10);
        benchmark::DoNotOptimize(spline.evaluate(12.5, out));
    }
}
BENCHMARK(BM_Spline3DChangeAndEvaluate);

}  // namespace
