// The program's one Mersenne Twister generator (MT19937) with uniform and
// Gaussian draws. The state is process-wide; it seeds itself with 4357 on
// the first draw unless it was seeded before.
#pragma once

#include <cstdint>

// Seeds the state with the 1998 MT19937 seeding (Knuth's multiplier 69069).
void sgenrand(std::uint32_t seed);
// Takes a whole saved state of 624 words.
void lsgenrand(const std::uint32_t state[624]);
// The 624-word state, to save and restore it.
std::uint32_t* mtState();
// The next 32-bit output.
std::uint32_t genrand();
// The next output scaled to [0, 1], both ends reachable.
double genrandReal();
// A normally distributed draw (magnitudes up to 3.87 sigma). Only the first
// call in the process uses its seed, to seed the generator.
double gaussianRandom(double mean, double sigma, std::uint32_t seed);
