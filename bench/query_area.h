// The playing area of the world-query benchmarks: 2 km × 2 km, a repeatable
// random stream, and the 100 m lines the traces and lines of sight use.
#pragma once
#include <cmath>
#include <cstdint>

#include "foundation/real.h"

namespace queryarea {

constexpr double kMetre = 4096.0;
constexpr double kSide = 2000.0 * kMetre;

inline uint32_t nSeed = 7;
inline double Uniform() {
    nSeed = nSeed * 1664525u + 1013904223u;
    return static_cast<double>(nSeed >> 8) / static_cast<double>(1u << 24);
}
inline double Across() { return Uniform() * kSide - kSide / 2; }

// A 100 m line in a random horizontal direction, slightly sloped, 1.5 m up.
inline void RandomLine(Real64x3* from, Real64x3* to) {
    const double angle = Uniform() * 6.283185307179586;
    *from = Real64x3{Across(), Across(), 1.5 * kMetre};
    *to = Real64x3{from->x + std::cos(angle) * 100 * kMetre, from->y + std::sin(angle) * 100 * kMetre,
                   from->z + (Uniform() - 0.5) * 4 * kMetre};
}

}  // namespace queryarea
