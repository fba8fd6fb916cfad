// Compact integer forms of positions and small reals for the network. Clients
// decode them with the same arithmetic, so these must stay bit for bit as they
// are (float steps under the process's round-toward-zero mode).
#pragma once
#include <cstdint>

#include "foundation/real.h"

// Truncated toward zero; beyond the 32-bit range clamped, NaN gives 0.
void World_SetInt32CentimeterFromReal64Meter(const Real64x3* meters, Int32x3* centimeters);
void World_SetReal64MeterFromInt32Centimeter(Real64x3* meters, const Int32x3* centimeters);

// A value in [-range, range] as a code: 8 bits with 127 standing for 0 (range
// is 254), 16 bits with 32767 (range is 65534). A range that is not positive
// and finite encodes everything as the zero code and decodes 0; NaN encodes as
// the zero code.
uint8_t World_GetScaledUint8FromReal32(float value, float range);
float World_GetReal32FromScaledUint8(uint8_t code, float range);
uint16_t World_GetScaledUint16FromReal32(float value, float range);
float World_GetReal32FromScaledUint16(uint16_t code, float range);
// |decode(encode(value)) - value|.
float World_GetErrorBetweenReal32AndScaledUint8(float value, float range);
float World_GetErrorBetweenReal32AndScaledUint16(float value, float range);
