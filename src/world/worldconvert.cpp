/*
 * Converts positions between double meters and int32 centimeters, and small floats to and from 8-
 * or 16-bit codes centred on a zero code. The public functions pass to one of two file-local
 * helper paths: CentimetersOf for each axis, or Encode and Decode with the zero code 127 or 32767.
 * The error functions send a value through both directions.
 */
#include "world/worldconvert.h"

#include <cmath>

namespace {

// Truncates toward zero, so 2.567 m gives 256 cm and -0.017 m gives -1 cm. The cm == cm test is
// false only for NaN.
int32_t CentimetersOf(double meters) {
    const double cm = meters * 100.0;
    if (!(cm == cm)) return 0;
    if (cm >= 2147483647.0) return INT32_MAX;
    if (cm <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(cm);
}

// NaN fails the first test and infinity fails the second.
bool IsUsableRange(float range) { return range > 0.0f && std::isfinite(range); }

// zero is the code of 0: 127 or 32767; the top code is 2 × zero + 1.
int32_t Encode(float value, float range, int32_t zero) {
    // Example with range 10 and zero 127: value 5 gives s = 63.5, which rounds half away from zero
    // to 64, so the code is 191. Decode(191) gives about 5.039.
    if (!IsUsableRange(range) || !(value == value)) return zero;
    if (value > range) value = range;
    if (value < -range) value = -range;
    const float s = value * static_cast<float>(zero) / range;
    const int32_t rounded = s < 0.0f ? static_cast<int32_t>(s - 0.5f) : static_cast<int32_t>(s + 0.5f);
    const int32_t code = rounded + zero;
    // Guards the code range. Values clamped to ±range already keep s within ±zero, up to float
    // rounding.
    if (code < 0) return 0;
    if (code > 2 * zero + 1) return 2 * zero + 1;
    return code;
}

float Decode(int32_t code, float range, int32_t zero) {
    if (!IsUsableRange(range)) return 0.0f;
    return static_cast<float>(code - zero) * range / static_cast<float>(zero);
}

constexpr int32_t ZERO8 = 127;
constexpr int32_t ZERO16 = 32767;

}  // namespace

void World_SetInt32CentimeterFromReal64Meter(const Real64x3* meters, Int32x3* centimeters) {
    centimeters->x = CentimetersOf(meters->x);
    centimeters->y = CentimetersOf(meters->y);
    centimeters->z = CentimetersOf(meters->z);
}

void World_SetReal64MeterFromInt32Centimeter(Real64x3* meters, const Int32x3* centimeters) {
    meters->x = static_cast<double>(centimeters->x) * 0.01;
    meters->y = static_cast<double>(centimeters->y) * 0.01;
    meters->z = static_cast<double>(centimeters->z) * 0.01;
}

uint8_t World_GetScaledUint8FromReal32(float value, float range) {
    return static_cast<uint8_t>(Encode(value, range, ZERO8));
}

float World_GetReal32FromScaledUint8(uint8_t code, float range) { return Decode(code, range, ZERO8); }

uint16_t World_GetScaledUint16FromReal32(float value, float range) {
    return static_cast<uint16_t>(Encode(value, range, ZERO16));
}

float World_GetReal32FromScaledUint16(uint16_t code, float range) { return Decode(code, range, ZERO16); }

float World_GetErrorBetweenReal32AndScaledUint8(float value, float range) {
    return std::fabs(World_GetReal32FromScaledUint8(World_GetScaledUint8FromReal32(value, range), range) - value);
}

float World_GetErrorBetweenReal32AndScaledUint16(float value, float range) {
    return std::fabs(World_GetReal32FromScaledUint16(World_GetScaledUint16FromReal32(value, range), range) - value);
}
