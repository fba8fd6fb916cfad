// Small helpers the effect modules share.
#pragma once
#include <cmath>
#include <cstdint>

#include "foundation/real.h"

// The vector scaled to length 1; a zero (or non-finite) vector comes back as
// zero instead of NaN.
inline Real32x3 Effects_Unit(const Real32x3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return Real32x3{0.0f, 0.0f, 0.0f};
    return Real32x3{v.x / length, v.y / length, v.z / length};
}

inline Real32x3 Effects_Cross(const Real32x3& a, const Real32x3& b) {
    Real32x3 out;
    Real32x3_CrossProduct(&out, &a, &b);
    return out;
}

// A drawn real as a count of ticks: truncated, held to 0 .. 2^31 - 1 (NaN is 0).
inline int32_t Effects_Ticks(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// A designer's length: a negative or non-finite value counts as 0.
inline float Effects_Length(float value) { return value > 0.0f && std::isfinite(value) ? value : 0.0f; }

// One axis of an ambient creature's wander: a tick counter and the period it
// runs to before a new period is drawn.
struct EffectsAxis {
    int32_t nCounter;
    int32_t nPeriod;
};

// counter / period; a period of 0 (just drawn as 0, or never drawn) gives 0
// instead of NaN.
inline float Effects_Phase(const EffectsAxis& a) {
    return a.nPeriod > 0 ? static_cast<float>(a.nCounter) / static_cast<float>(a.nPeriod) : 0.0f;
}
