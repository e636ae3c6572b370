// The kelp calls that the Python module wraps, from C++: the floor that the
// Python benchmark (kelp_python_bench.py) reports its figures beside.
#include "kelp/Quaternion.h"
#include "kelp/Vector.h"

#include <benchmark/benchmark.h>

namespace {

// Writes the three components one by one, so sample(1, 2, 3) holds 1, 2 and 3; the vector and
// quaternion rows all take their operands from here.
kelp::Vector3f sample(float a, float b, float c)
{
    kelp::Vector3f v;
    v[0] = a;
    v[1] = b;
    v[2] = c;
    return v;
}

void Vector3fAdd(benchmark::State& state)
{
    kelp::Vector3f a = sample(1, 2, 3), b = sample(4, 5, 6);
    for (auto _ : state) {
        // Makes the compiler treat the operand as unknown on each round; without it the sum of two
        // constants could be worked out once, outside the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(a + b);
    }
    // One call counts as one item, so items_per_second reads as calls per second, here and in the
    // rows below.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Vector3fAdd);

void Vector3fDot(benchmark::State& state)
{
    kelp::Vector3f a = sample(1, 2, 3), b = sample(4, 5, 6);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        // The result goes nowhere else, so without this sink the call could be dropped as dead
        // code.
        benchmark::DoNotOptimize(a.dot(b));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Vector3fDot);

void Vector3fLength(benchmark::State& state)
{
    kelp::Vector3f a = sample(1, 2, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(a.length());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Vector3fLength);

void Vector3fNormal(benchmark::State& state)
{
    kelp::Vector3f a = sample(1, 2, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(a.normal());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Vector3fNormal);

void Vector3fItem(benchmark::State& state)
{
    kelp::Vector3f a = sample(1, 2, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        // The index is a constant, so the row times a single element read with no index arithmetic
        // of its own.
        benchmark::DoNotOptimize(a.component(1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Vector3fItem);

void QuaternionProduct(benchmark::State& state)
{
    const kelp::Quaternion p(0.5f, sample(1, 2, 3)), q(1.5f, sample(-1, 0, 2));
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(p * q);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(QuaternionProduct);

void QuaternionRotate(benchmark::State& state)
{
    const kelp::Quaternion q(0.5f, sample(1, 2, 3));
    // Left non-const, unlike the quaternion, so the barrier in the loop can pretend that it
    // changes between rounds.
    kelp::Vector3f v = sample(4, 5, 6);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(q.rotate(v));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(QuaternionRotate);

}  // namespace
