/*
 * Packs a player's state into fixed little-endian byte layouts: a 32-byte update that carries the
 * position as three 32-bit centimetre values, and a 14-byte offset that leaves the position out.
 * The copy functions move the shared fields between the two forms. Compress and decompress map the
 * small real values into 8- or 16-bit integers within the header's ranges through the World
 * scaled-value helpers, and convert positions between world units and centimetres at 4096 units
 * per metre. Loss counters record how often quantising a record exceeds fixed error limits; they
 * are cleared, tested and formatted as text by the last three functions.
 */
#include "humans/clientupdaterecord.h"

#include <cstdio>

#include "foundation/wirebytes.h"

namespace {

// Decompress multiplies by this and Client_GetCentimetersFromWorld divides by it: 8192 world units
// are 2 m, so 200 cm.
constexpr float WORLD_UNITS_PER_METRE = 4096.0f;
// Compared in metres: the velocity error in world units is divided by 4096 first, so this limit is
// 409.6 units.
constexpr float VELOCITY_LOSS_METRES = 0.1f;
constexpr float ANGLE_LOSS = 0.034906585f;  // 2 degrees
constexpr float SPEED_LOSS = 1.0f;

// Low byte first: 0x1234 becomes the bytes 0x34, 0x12.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Layout: byte 0 id, 1-3 zero, 4-15 position x, y, z, 16-18 velocity, 19 zero, 20-23 alpha then
// gamma, 24-28 speeds, states and flags, 29-31 zero. out must hold CLIENT_UPDATE_SIZE bytes.
void Client_WriteUpdate(const ClientUpdate* r, uint8_t* out) {
    out[0] = r->nNetworkID;
    out[1] = out[2] = out[3] = 0;
    Network_WriteI32LE(out + 4, r->tPosition.x);
    Network_WriteI32LE(out + 8, r->tPosition.y);
    Network_WriteI32LE(out + 12, r->tPosition.z);
    out[16] = r->anVelocity[0];
    out[17] = r->anVelocity[1];
    out[18] = r->anVelocity[2];
    out[19] = 0;
    Put16(out + 20, r->nAlpha);
    Put16(out + 22, r->nGamma);
    out[24] = r->nAlphaSpeed;
    out[25] = r->nGammaSpeed;
    out[26] = r->nState;
    out[27] = r->nSecondState;
    out[28] = r->bFlags;
    out[29] = out[30] = out[31] = 0;
}

// The reserved bytes are skipped, so whatever they hold has no effect on the record; in must hold
// 32 bytes.
void Client_ReadUpdate(const uint8_t* in, ClientUpdate* r) {
    r->nNetworkID = in[0];
    r->tPosition = Int32x3{Network_ReadI32LE(in + 4), Network_ReadI32LE(in + 8), Network_ReadI32LE(in + 12)};
    r->anVelocity[0] = in[16];
    r->anVelocity[1] = in[17];
    r->anVelocity[2] = in[18];
    r->nAlpha = Get16(in + 20);
    r->nGamma = Get16(in + 22);
    r->nAlphaSpeed = in[24];
    r->nGammaSpeed = in[25];
    r->nState = in[26];
    r->nSecondState = in[27];
    r->bFlags = in[28];
}

// Same field order as the update with the position and padding taken out: bytes 0-12 used, byte 13
// zero.
void Client_WriteOffset(const ClientOffset* e, uint8_t* out) {
    out[0] = e->nNetworkID;
    out[1] = e->anVelocity[0];
    out[2] = e->anVelocity[1];
    out[3] = e->anVelocity[2];
    Put16(out + 4, e->nAlpha);
    Put16(out + 6, e->nGamma);
    out[8] = e->nAlphaSpeed;
    out[9] = e->nGammaSpeed;
    out[10] = e->nState;
    out[11] = e->nSecondState;
    out[12] = e->bFlags;
    out[13] = 0;
}

void Client_ReadOffset(const uint8_t* in, ClientOffset* e) {
    e->nNetworkID = in[0];
    e->anVelocity[0] = in[1];
    e->anVelocity[1] = in[2];
    e->anVelocity[2] = in[3];
    e->nAlpha = Get16(in + 4);
    e->nGamma = Get16(in + 6);
    e->nAlphaSpeed = in[8];
    e->nGammaSpeed = in[9];
    e->nState = in[10];
    e->nSecondState = in[11];
    e->bFlags = in[12];
}

void Client_CopyUpdateToOffset(const ClientUpdate* r, ClientOffset* e) {
    e->nNetworkID = r->nNetworkID;
    e->anVelocity[0] = r->anVelocity[0];
    e->anVelocity[1] = r->anVelocity[1];
    e->anVelocity[2] = r->anVelocity[2];
    e->nAlpha = r->nAlpha;
    e->nGamma = r->nGamma;
    e->nAlphaSpeed = r->nAlphaSpeed;
    e->nGammaSpeed = r->nGammaSpeed;
    e->nState = r->nState;
    e->nSecondState = r->nSecondState;
    e->bFlags = r->bFlags;
}

void Client_CopyOffsetToUpdate(const ClientOffset* e, ClientUpdate* r) {
    r->nNetworkID = e->nNetworkID;
    r->anVelocity[0] = e->anVelocity[0];
    r->anVelocity[1] = e->anVelocity[1];
    r->anVelocity[2] = e->anVelocity[2];
    r->nAlpha = e->nAlpha;
    r->nGamma = e->nGamma;
    r->nAlphaSpeed = e->nAlphaSpeed;
    r->nGammaSpeed = e->nGammaSpeed;
    r->nState = e->nState;
    r->nSecondState = e->nSecondState;
    r->bFlags = e->bFlags;
}

void Client_CompressOutput(ClientUpdate* r, const Real32x3* velocity, float alpha, float alphaSpeed, float gamma,
                           float gammaSpeed) {
    // Each axis is scaled into one byte within the same velocity range, so per-axis precision is
    // the whole range split over 256 steps.
    r->anVelocity[0] = World_GetScaledUint8FromReal32(velocity->x, CLIENT_VELOCITY_RANGE);
    r->anVelocity[1] = World_GetScaledUint8FromReal32(velocity->y, CLIENT_VELOCITY_RANGE);
    r->anVelocity[2] = World_GetScaledUint8FromReal32(velocity->z, CLIENT_VELOCITY_RANGE);
    r->nAlpha = World_GetScaledUint16FromReal32(alpha, CLIENT_ALPHA_RANGE);
    r->nGamma = World_GetScaledUint16FromReal32(gamma, CLIENT_GAMMA_RANGE);
    r->nAlphaSpeed = World_GetScaledUint8FromReal32(alphaSpeed, CLIENT_ALPHA_SPEED_RANGE);
    r->nGammaSpeed = World_GetScaledUint8FromReal32(gammaSpeed, CLIENT_GAMMA_SPEED_RANGE);
}

// Position goes centimetres to metres through the World helper, then to world units: 150 cm
// becomes 1.5 m, then 6144 units.
void Client_DecompressInput(const ClientUpdate* r, Real64x3* position, Real32x3* velocity, float* alpha,
                            float* alphaSpeed, float* gamma, float* gammaSpeed) {
    Real64x3 metres{};
    World_SetReal64MeterFromInt32Centimeter(&metres, &r->tPosition);
    *position = Real64x3{metres.x * WORLD_UNITS_PER_METRE, metres.y * WORLD_UNITS_PER_METRE,
                         metres.z * WORLD_UNITS_PER_METRE};
    *velocity = Real32x3{World_GetReal32FromScaledUint8(r->anVelocity[0], CLIENT_VELOCITY_RANGE),
                         World_GetReal32FromScaledUint8(r->anVelocity[1], CLIENT_VELOCITY_RANGE),
                         World_GetReal32FromScaledUint8(r->anVelocity[2], CLIENT_VELOCITY_RANGE)};
    *alpha = World_GetReal32FromScaledUint16(r->nAlpha, CLIENT_ALPHA_RANGE);
    *gamma = World_GetReal32FromScaledUint16(r->nGamma, CLIENT_GAMMA_RANGE);
    *alphaSpeed = World_GetReal32FromScaledUint8(r->nAlphaSpeed, CLIENT_ALPHA_SPEED_RANGE);
    *gammaSpeed = World_GetReal32FromScaledUint8(r->nGammaSpeed, CLIENT_GAMMA_SPEED_RANGE);
}

void Client_GetCentimetersFromWorld(const Real64x3* position, Int32x3* centimeters) {
    // The reverse of the decompression: 6144 units become 1.5 m, which the helper turns into 150
    // cm.
    const Real64x3 metres{position->x / WORLD_UNITS_PER_METRE, position->y / WORLD_UNITS_PER_METRE,
                          position->z / WORLD_UNITS_PER_METRE};
    World_SetInt32CentimeterFromReal64Meter(&metres, centimeters);
}

void Client_CheckCompression(ClientCompressionLoss* c, const Real32x3* velocity, float alpha, float alphaSpeed,
                             float gamma, float gammaSpeed) {
    // nChecked counts every call, so the other counters read as how many of nChecked records lost
    // too much.
    ++c->nChecked;
    const float v[3] = {velocity->x, velocity->y, velocity->z};
    for (float axis : v) {
        if (World_GetErrorBetweenReal32AndScaledUint8(axis, CLIENT_VELOCITY_RANGE) / WORLD_UNITS_PER_METRE >
            VELOCITY_LOSS_METRES) {
            ++c->nVelocity;
            // The break keeps velocity to one count per record even when several axes exceed the
            // limit.
            break;
        }
    }
    // Angle errors are compared in radians as returned, without the per-metre division used for
    // velocity.
    if (World_GetErrorBetweenReal32AndScaledUint16(alpha, CLIENT_ALPHA_RANGE) > ANGLE_LOSS) ++c->nAlpha;
    if (World_GetErrorBetweenReal32AndScaledUint16(gamma, CLIENT_GAMMA_RANGE) > ANGLE_LOSS) ++c->nGamma;
    if (World_GetErrorBetweenReal32AndScaledUint8(alphaSpeed, CLIENT_ALPHA_SPEED_RANGE) > SPEED_LOSS) ++c->nAlphaSpeed;
    if (World_GetErrorBetweenReal32AndScaledUint8(gammaSpeed, CLIENT_GAMMA_SPEED_RANGE) > SPEED_LOSS) ++c->nGammaSpeed;
}

void Client_ClearGameMessageCompression(ClientCompressionLoss* c) { *c = ClientCompressionLoss{}; }

int32_t Client_IsCompressionLossInteresting(const ClientCompressionLoss* c) {
    // Nothing is reported until at least one record was checked and at least one counter is
    // non-zero.
    if (c->nChecked < 1) return 0;
    return c->nVelocity >= 1 || c->nAlpha >= 1 || c->nGamma >= 1 || c->nAlphaSpeed >= 1 || c->nGammaSpeed >= 1;
}

void Client_CompressionLossDesc(const ClientCompressionLoss* c, char* text, size_t size) {
    // A null buffer or zero size writes nothing, so the caller's buffer stays as it was.
    if (!text || size == 0) return;
    std::snprintf(text, size, "t[%d]s[%d]a[%d]g[%d]as[%d]gs[%d]", c->nChecked, c->nVelocity, c->nAlpha, c->nGamma,
                  c->nAlphaSpeed, c->nGammaSpeed);
}
