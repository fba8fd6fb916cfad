// Sky and sky dome. The dome is a coloured half sphere around the camera,
// turned by the sun's heading, with a skirt below the horizon. The dome module
// also holds the sun: the directional light that the directional-light task
// sets and that collision light levels, lightmaps and shadows read.
#pragma once
#include <cstdint>

#include "foundation/real.h"

// A directional light as the sun's readers see it.
struct SkyDomeLight {
    Real32x3 vDirection;
    Real32x3 vColour;
};

void SkyDome_Open();
void SkyDome_Close();

// The sun, kept by pointer; null: no sun (always so on a dedicated server).
void SkyDome_SetDirlight(const SkyDomeLight* light);
const SkyDomeLight* SkyDome_GetDirlight();

constexpr int32_t SKYDOME_VERTICES = 321;
constexpr int32_t SKYDOME_TRIANGLES = 620;
constexpr int32_t SKYDOME_RINGS = 16;  // 15 down to the horizon, then the skirt
constexpr int32_t SKYDOME_RING_VERTICES = 20;
constexpr float SKYDOME_RADIUS = 8000.0f;
constexpr float SKYDOME_SKIRT_Z = -4000.0f;

struct SkyDomeVertex {
    float x, y, z;
    uint32_t nColour;  // 0x00RRGGBB
};

// Colour slots: 0, 1 the zenith, 2, 3 at the half angle, 4, 5 from half the
// half angle down; in each pair the first lies at azimuth pi, the second at 0.
constexpr int32_t SKYDOME_COLOURS = 6;

struct SkyDome {
    Real32x3 atColour[SKYDOME_COLOURS];
    float fHalfAngle;  // radians
    float fNorthPoleAngle;  // kept, read by nothing
    // Built only while drawing is on; null otherwise.
    SkyDomeVertex* ptVertices;
    uint16_t* ptIndices;  // three a triangle
    uint32_t nVertexBufferBytes;
    // The turn about the vertical axis of the last draw.
    float fHeadingCos, fHeadingSin;
};

// A new dome, which becomes the active one; its geometry exists only while
// drawing is on.
SkyDome* SkyDome_New();
// Deletes the dome and forgets the active one (null: nothing).
void SkyDome_Delete(SkyDome* dome);
void SkyDome_SetColour(SkyDome* dome, const Real32x3* zenith, const Real32x3* half1, const Real32x3* half2,
                       const Real32x3* horizon1, const Real32x3* horizon2);
void SkyDome_SetHalfAngle(SkyDome* dome, float angle);
void SkyDome_NorthPoleAngle(SkyDome* dome, float angle);
// Works out the turn by the sun's heading; no device draws here.
void SkyDome_Draw(SkyDome* dome);
// The dome made last and not deleted since, or null.
SkyDome* SkyDome_GetActive();
// Rebuild or forget the active dome's device data after a lost device.
void SkyDome_RestoreCallback();
void SkyDome_DestroyCallback();
// Bilinear blend of four colours: a along each pair, b from the first pair to
// the second; packed 0x00RRGGBB, each channel clamped to 0..1 and truncated.
uint32_t SkyDome_InterpolateVertexColour(const Real32x3* c0, const Real32x3* c1, const Real32x3* c2,
                                         const Real32x3* c3, float a, float b);
