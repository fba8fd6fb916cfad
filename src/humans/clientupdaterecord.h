// A player's state on the wire: the 32-byte update record, its 14-byte entry
// form in packed messages, and the quantisation of its small reals with the
// loss counters. Bodies fill and read them; the session carries them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/real.h"
#include "world/worldconvert.h"

constexpr int32_t CLIENT_UPDATE_SIZE = 32;
constexpr int32_t CLIENT_OFFSET_SIZE = 14;

// Quantisation ranges.
constexpr float CLIENT_VELOCITY_RANGE = 40960.0f;  // world units per axis
constexpr float CLIENT_ALPHA_RANGE = REAL32_PI_HALF;
constexpr float CLIENT_GAMMA_RANGE = REAL32_PI;
constexpr float CLIENT_ALPHA_SPEED_RANGE = 20.0f;
constexpr float CLIENT_GAMMA_SPEED_RANGE = 30.0f;

// Under this many updates the smoothing time is fixed.
constexpr int32_t CLIENT_UPDATE_RING_SIZE = 5;
constexpr int32_t CLIENT_DEFAULT_SMOOTHING_MS = 90;

// One player's state. The wire forms are written field by field (little-endian,
// reserved bytes zero) by Client_WriteUpdate and Client_WriteOffset.
struct ClientUpdate {
    uint8_t nNetworkID;
    Int32x3 tPosition;  // centimetres
    uint8_t anVelocity[3];
    uint16_t nAlpha;  // view pitch
    uint16_t nGamma;  // heading
    uint8_t nAlphaSpeed;
    uint8_t nGammaSpeed;
    uint8_t nState;  // 255 none
    uint8_t nSecondState;  // upper body, 255 none
    uint8_t bFlags;
};

// The update without its position, which packed messages carry apart.
struct ClientOffset {
    uint8_t nNetworkID;
    uint8_t anVelocity[3];
    uint16_t nAlpha;
    uint16_t nGamma;
    uint8_t nAlphaSpeed;
    uint8_t nGammaSpeed;
    uint8_t nState;
    uint8_t nSecondState;
    uint8_t bFlags;
};

// Quantisation losses of the records a body filled.
struct ClientCompressionLoss {
    int32_t nVelocity;
    int32_t nAlpha;
    int32_t nGamma;
    int32_t nAlphaSpeed;
    int32_t nGammaSpeed;
    int32_t nChecked;
};

void Client_WriteUpdate(const ClientUpdate* record, uint8_t* out);
void Client_ReadUpdate(const uint8_t* in, ClientUpdate* record);
void Client_WriteOffset(const ClientOffset* entry, uint8_t* out);
void Client_ReadOffset(const uint8_t* in, ClientOffset* entry);
// The shared fields; the target's position is left as it is.
void Client_CopyUpdateToOffset(const ClientUpdate* record, ClientOffset* entry);
void Client_CopyOffsetToUpdate(const ClientOffset* entry, ClientUpdate* record);

// The five quantised fields (the body writes id, position, states and flags).
void Client_CompressOutput(ClientUpdate* record, const Real32x3* velocity, float alpha, float alphaSpeed, float gamma,
                           float gammaSpeed);
// Position in world units, the rest unscaled.
void Client_DecompressInput(const ClientUpdate* record, Real64x3* position, Real32x3* velocity, float* alpha,
                            float* alphaSpeed, float* gamma, float* gammaSpeed);
// Centimetres of a position in world units (truncated toward zero).
void Client_GetCentimetersFromWorld(const Real64x3* position, Int32x3* centimeters);

void Client_CheckCompression(ClientCompressionLoss* counters, const Real32x3* velocity, float alpha, float alphaSpeed,
                             float gamma, float gammaSpeed);
void Client_ClearGameMessageCompression(ClientCompressionLoss* counters);
int32_t Client_IsCompressionLossInteresting(const ClientCompressionLoss* counters);
// "t[checked]s[velocity]a[alpha]g[gamma]as[alpha speed]gs[gamma speed]", cut to size - 1.
void Client_CompressionLossDesc(const ClientCompressionLoss* counters, char* text, size_t size);
