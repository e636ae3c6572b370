/*
 * Produces 32-bit pseudo-random numbers from a block of 624 words that is renewed whenever it is
 * used up. The state belongs to the whole program, so uniform and Gaussian draws advance the same
 * sequence, and seeding restarts it for all callers.
 */
#include "utilities/MersenneTwister.h"

#include <cstring>

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t UPPER_MASK = 0x80000000u;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffu;

std::uint32_t mt[N];
int mti = N + 1;  // N + 1: never seeded
const std::uint32_t mag01[2] = {0x0u, 0x9908b0dfu};
bool gaussianSeedPending = true;

// Works in place, so the order matters: the first loop mixes in words not yet renewed, the second
// uses words the first has just renewed, and the last word wraps round to mt[0].
void regenerate()
{
    int k = 0;
    std::uint32_t y;
    for (; k < N - M; ++k) {
        y = (mt[k] & UPPER_MASK) | (mt[k + 1] & LOWER_MASK);
        mt[k] = mt[k + M] ^ (y >> 1) ^ mag01[y & 0x1u];
    }
    for (; k < N - 1; ++k) {
        y = (mt[k] & UPPER_MASK) | (mt[k + 1] & LOWER_MASK);
        mt[k] = mt[k + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1u];
    }
    y = (mt[N - 1] & UPPER_MASK) | (mt[0] & LOWER_MASK);
    mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 0x1u];
}

// Half-normal quantiles at probabilities 0.5, 0.525, ..., 0.975, and an end.
const double gaussTable[21] = {
    0.0,      0.06275,  0.125641, 0.189,    0.253333, 0.318684, 0.385405,
    0.453889, 0.524412, 0.597647, 0.674375, 0.755333, 0.841482, 0.934615,
    1.03652,  1.15048,  1.28167,  1.43933,  1.645,    1.96,     3.87};

}  // namespace

void sgenrand(std::uint32_t seed)
{
    for (int i = 0; i < N; ++i) {
        mt[i] = seed & 0xffff0000u;
        seed = 69069u * seed + 1u;
        mt[i] |= (seed & 0xffff0000u) >> 16;
        seed = 69069u * seed + 1u;
    }
    // Marks the block as used up, so the seed words are mixed before the first number is drawn.
    mti = N;
}

void lsgenrand(const std::uint32_t state[624])
{
    std::memcpy(mt, state, sizeof mt);
    mti = N;
}

std::uint32_t* mtState()
{
    return mt;
}

std::uint32_t genrand()
{
    if (mti >= N) {
        if (mti == N + 1)
            sgenrand(4357u);
        regenerate();
        mti = 0;
    }
    std::uint32_t y = mt[mti++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double genrandReal()
{
    return static_cast<double>(genrand()) * 2.3283064370807974e-10;
}

double gaussianRandom(double mean, double sigma, std::uint32_t seed)
{
    // Only the first call uses its seed, and it reseeds the shared generator even if sgenrand ran
    // before.
    if (gaussianSeedPending) {
        sgenrand(seed);
        gaussianSeedPending = false;
    }
    double u = genrandReal();
    bool negative = true;
    if (u >= 0.5) {
        u -= 0.5;
        negative = false;
    }
    // Table steps are 0.025 wide, hence the 40. A draw of 0.53 leaves 0.03, so v is 1.2 and the
    // value lies a fifth of the way from 0.06275 to 0.125641, about 0.0753.
    double v = 40.0 * u;
    int i = static_cast<int>(v);
    if (i > 20)
        i = 20;
    double value = i == 20
        ? gaussTable[20]
        : gaussTable[i] + (gaussTable[i + 1] - gaussTable[i]) * (v - i);
    if (negative)
        value = -value;
    return mean + sigma * value;
}
