#pragma once
// Uniform random numbers from one seedable generator for gameplay code.
//
//     Platform::Random::InitState(42);              // tests fix the seed
//     float k = Platform::Random::Range(5.f, 5.1f);  // in [min, max]
//
// The sequence depends only on the seed (a 64-bit xorshift generator), the same on every
// machine. Before InitState the seed is fixed too (0). Main thread only.
#include <cstdint>

namespace Platform {

class Random {
public:
    static void InitState(uint64_t seed);
    // A float in [min, max] (min when max < min).
    static float Range(float min, float max);
    // A float in [0, 1].
    static float Value();
};

} // namespace Platform
