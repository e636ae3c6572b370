#include "utilities/MersenneTwister.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The 1998 seeding, written out with 64-bit arithmetic reduced by hand.
std::vector<std::uint32_t> seeding1998(std::uint64_t seed)
{
    std::vector<std::uint32_t> state(624);
    for (auto& word : state) {
        std::uint64_t high = seed & 0xffff0000u;
        seed = (seed * 69069u + 1u) % 4294967296u;
        word = static_cast<std::uint32_t>(high | (seed >> 16));
        seed = (seed * 69069u + 1u) % 4294967296u;
    }
    return state;
}

// The 2002 seeding that std::mt19937(seed) uses.
std::vector<std::uint32_t> seeding2002(std::uint32_t seed)
{
    std::vector<std::uint32_t> state(624);
    state[0] = seed;
    for (std::uint32_t i = 1; i < 624; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    return state;
}

// A standard engine that continues from a raw state.
std::mt19937 engineFrom(const std::vector<std::uint32_t>& state)
{
    std::stringstream text;
    for (std::uint32_t word : state)
        text << word << ' ';
    text << 624;
    std::mt19937 engine;
    text >> engine;
    return engine;
}

std::uint32_t untemper(std::uint32_t y)
{
    y ^= y >> 18;
    y ^= (y << 15) & 0xefc60000u;
    std::uint32_t x = y;
    for (int i = 0; i < 5; ++i)
        x = y ^ ((x << 7) & 0x9d2c5680u);
    y = x;
    x = y;
    for (int i = 0; i < 3; ++i)
        x = y ^ (x >> 11);
    return x;
}

// Standard normal quantile by bisection on the complementary error function.
double normalQuantile(double p)
{
    double lo = -10, hi = 10;
    for (int i = 0; i < 200; ++i) {
        double mid = (lo + hi) / 2;
        if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

}  // namespace

TEST(MersenneTwister, LoadedStateFollowsTheStandardEngine)
{
    for (std::uint32_t seed : {5489u, 1u, 0xdeadbeefu}) {
        std::vector<std::uint32_t> state = seeding2002(seed);
        lsgenrand(state.data());
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(genrand(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(MersenneTwister, SeedingIsThe1998Form)
{
    for (std::uint32_t seed : {4357u, 0u, 111u, 0xffffffffu}) {
        sgenrand(seed);
        std::mt19937 reference = engineFrom(seeding1998(seed));
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(genrand(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(MersenneTwister, SavedStateReplays)
{
    sgenrand(99);
    for (int i = 0; i < 700; ++i)
        genrand();
    // Saving mid-stream and reloading restarts from a regenerated state.
    std::vector<std::uint32_t> saved(mtState(), mtState() + 624);
    std::vector<std::uint32_t> first;
    lsgenrand(saved.data());
    for (int i = 0; i < 1000; ++i)
        first.push_back(genrand());
    lsgenrand(saved.data());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(genrand(), first[i]);
}

TEST(MersenneTwister, RealDrawReachesBothEnds)
{
    // After loading, the first draw regenerates: its word 0 becomes
    // state[397] when words 0 and 1 are zero.
    std::vector<std::uint32_t> state(624, 0);
    state[397] = untemper(0xffffffffu);
    state[398] = untemper(0u);
    lsgenrand(state.data());
    EXPECT_EQ(genrandReal(), 1.0);

    state[397] = untemper(0u);
    lsgenrand(state.data());
    EXPECT_EQ(genrandReal(), 0.0);
}

namespace {

// Run in a fresh process (death-test child): nothing drew or seeded yet.
void firstDrawsMatch4357()
{
    std::uint32_t first[3] = {genrand(), genrand(), genrand()};
    sgenrand(4357);
    bool same = true;
    for (std::uint32_t value : first)
        same = same && value == genrand();
    std::exit(same ? 0 : 1);
}

void firstGaussianSeeds()
{
    sgenrand(1);
    double a = gaussianRandom(0, 1, 111);
    double b = gaussianRandom(0, 1, 222);  // seed ignored
    sgenrand(111);
    double a2 = gaussianRandom(0, 1, 5);
    double b2 = gaussianRandom(0, 1, 6);
    std::exit(a == a2 && b == b2 ? 0 : 1);
}

}  // namespace

TEST(MersenneTwister, UnseededGeneratorStartsAs4357)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstDrawsMatch4357(), testing::ExitedWithCode(0), "");
}

TEST(MersenneTwister, FirstGaussianDrawSeedsOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstGaussianSeeds(), testing::ExitedWithCode(0), "");
}

TEST(MersenneTwister, GaussianFollowsNormalQuantiles)
{
    gaussianRandom(0, 1, 1);  // spend the first call's own seeding
    const int draws = 5000;
    std::vector<double> uniform;
    sgenrand(2024);
    for (int i = 0; i < draws; ++i)
        uniform.push_back(genrandReal());
    sgenrand(2024);
    const double mean = 10, sigma = 2;
    for (int i = 0; i < draws; ++i) {
        double value = (gaussianRandom(mean, sigma, 0) - mean) / sigma;
        double u = uniform[i];
        // u >= 0.5 gives a positive value from u - 0.5, u < 0.5 a negative
        // one from u, both read at quantile position 0.5 + that part.
        double p = u >= 0.5 ? u : 0.5 + u;
        double sign = u >= 0.5 ? 1 : -1;
        ASSERT_LE(std::fabs(value), 3.87 + 1e-12);
        if (p < 0.975) {
            double tolerance = p <= 0.9 ? 0.005 : 0.05;
            ASSERT_NEAR(value, sign * normalQuantile(p), tolerance) << "u = " << u;
        } else {
            ASSERT_GE(std::fabs(value), 1.96 - 1e-12) << "u = " << u;
        }
    }
    EXPECT_EQ(gaussianRandom(3.5, 0, 0), 3.5);
}
