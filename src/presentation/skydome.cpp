/*
 * Builds and holds the sky dome, and keeps the sun pointer and the active dome in one module
 * record. The dome has 321 vertices of radius 8000: a zenith vertex at index 0, 15 rings of 20
 * vertices stepping down to the horizon, and a skirt ring at z -4000. SkyDome_New makes a dome
 * active. It builds the vertex and index arrays only when drawing is on. SkyDome_SetColour and
 * SkyDome_RestoreCallback refill those arrays in place, and SkyDome_Draw only works out the
 * heading cosine and sine from the sun's direction.
 */
#include "presentation/skydome.h"

#include <cmath>
#include <numbers>

#include "foundation/pc_appcontext.h"

namespace {

struct SkyDomeModule {
    // Only the caller's pointer is kept; the light is not copied.
    const SkyDomeLight* ptSun = nullptr;
    // The dome made last by SkyDome_New; it is cleared only when that same dome is deleted, not by
    // open or close.
    SkyDome* ptActive = nullptr;
};
SkyDomeModule SkyDome_t;

// 15 steps of pi/30 go from the zenith down to the horizon at ring 15; 20 steps of pi/10 close the
// circle.
constexpr float kRingStep = REAL32_PI / 30.0f;
constexpr float kAzimuthStep = REAL32_PI / 10.0f;

float RingElevation(int32_t ring) { return REAL32_PI / 2.0f - static_cast<float>(ring) * kRingStep; }

// Ring r, vertex k sits at 1 + (r-1)*20 + k, after the zenith at 0; the skirt, ring 16, takes
// 301..320.
int32_t VertexIndex(int32_t ring, int32_t k) { return 1 + (ring - 1) * SKYDOME_RING_VERTICES + k; }

void BuildIndices(SkyDome* d) {
    uint16_t* out = d->ptIndices;
    const auto put = [&out](int32_t a, int32_t b, int32_t c) {
        *out++ = static_cast<uint16_t>(a);
        *out++ = static_cast<uint16_t>(b);
        *out++ = static_cast<uint16_t>(c);
    };
    // A fan of 20 triangles from the zenith; p trails q, so the first triangle uses vertices 19
    // and 0 and closes the ring.
    for (int32_t q = 0, p = SKYDOME_RING_VERTICES - 1; q < SKYDOME_RING_VERTICES; p = q++) put(0, p + 1, q + 1);
    for (int32_t j = 0; j < SKYDOME_RINGS - 1; ++j) {
        const int32_t r = SKYDOME_RING_VERTICES * j;
        for (int32_t q = 0, p = SKYDOME_RING_VERTICES - 1; q < SKYDOME_RING_VERTICES; p = q++) {
            // Adding 21 gives the same azimuth one ring lower. There are 15 bands including the
            // one to the skirt, so 20 + 15*40 = 620 triangles.
            put(r + q + 1, r + p + 1, r + q + 21);
            put(r + p + 1, r + p + 21, r + q + 21);
        }
    }
}

void BuildPositions(SkyDome* d) {
    SkyDomeVertex* v = d->ptVertices;
    v[0] = {0.0f, 0.0f, SKYDOME_RADIUS, 0};
    for (int32_t ring = 1; ring < SKYDOME_RINGS; ++ring) {
        const float el = RingElevation(ring);
        for (int32_t k = 0; k < SKYDOME_RING_VERTICES; ++k) {
            const float az = static_cast<float>(k) * kAzimuthStep;
            SkyDomeVertex& out = v[VertexIndex(ring, k)];
            out.x = std::cos(az) * std::cos(el) * SKYDOME_RADIUS;
            out.y = std::sin(az) * std::cos(el) * SKYDOME_RADIUS;
            out.z = std::sin(el) * SKYDOME_RADIUS;
        }
    }
    // The skirt hangs straight below the horizon ring.
    for (int32_t k = 0; k < SKYDOME_RING_VERTICES; ++k) {
        const SkyDomeVertex& above = v[VertexIndex(SKYDOME_RINGS - 1, k)];
        v[VertexIndex(SKYDOME_RINGS, k)] = {above.x, above.y, SKYDOME_SKIRT_Z, 0};
    }
}

uint32_t RingColour(const SkyDome* d, float el, int32_t k) {
    // a is 1 at k 0 (azimuth 0, the second colour of each pair), 0 at k 10 (azimuth pi, the first)
    // and 0.9 at k 19.
    const float a = std::fabs(1.0f - 0.1f * static_cast<float>(k));
    const float h = d->fHalfAngle;
    const Real32x3* c = d->atColour;
    // Above the half angle, b runs from 0 at the zenith (zenith pair) to 1 at h (half pair). Below
    // h, it runs from 0 at h (half pair) to 1 at h/2 and lower (horizon pair). With h = pi/8, ring
    // 12 (el pi/10) gets t 0.6 and b 0.4.
    if (el >= h) {
        const float t = (el - h) / (REAL32_PI / 2.0f - h);
        return SkyDome_InterpolateVertexColour(&c[0], &c[1], &c[2], &c[3], a, 1.0f - t);
    }
    const float t = el >= h * 0.5f ? el / (h * 0.5f) - 1.0f : 0.0f;
    return SkyDome_InterpolateVertexColour(&c[2], &c[3], &c[4], &c[5], a, 1.0f - t);
}

void BuildColours(SkyDome* d) {
    SkyDomeVertex* v = d->ptVertices;
    // With a = b = 0 and all four slots set to 0, the zenith vertex takes slot 0 unblended.
    v[0].nColour = SkyDome_InterpolateVertexColour(&d->atColour[0], &d->atColour[0], &d->atColour[0],
                                                   &d->atColour[0], 0.0f, 0.0f);
    for (int32_t ring = 1; ring < SKYDOME_RINGS; ++ring) {
        const float el = RingElevation(ring);
        for (int32_t k = 0; k < SKYDOME_RING_VERTICES; ++k) v[VertexIndex(ring, k)].nColour = RingColour(d, el, k);
    }
    // The skirt repeats the horizon ring's colours.
    for (int32_t k = 0; k < SKYDOME_RING_VERTICES; ++k)
        v[VertexIndex(SKYDOME_RINGS, k)].nColour = v[VertexIndex(SKYDOME_RINGS - 1, k)].nColour;
}

void FreeGeometry(SkyDome* d) {
    delete[] d->ptVertices;
    delete[] d->ptIndices;
    d->ptVertices = nullptr;
    d->ptIndices = nullptr;
}

// Builds the device data when drawing is on; the colours follow the slots.
void BuildGeometry(SkyDome* d) {
    // Allocated only once, so a restore refills the same arrays.
    if (!d->ptVertices) d->ptVertices = new SkyDomeVertex[SKYDOME_VERTICES]{};
    if (!d->ptIndices) d->ptIndices = new uint16_t[3 * SKYDOME_TRIANGLES]{};
    d->nVertexBufferBytes = sizeof(SkyDomeVertex) * SKYDOME_VERTICES;
    BuildIndices(d);
    BuildPositions(d);
    BuildColours(d);
}

}  // namespace

void SkyDome_Open() { SkyDome_t.ptSun = nullptr; }
void SkyDome_Close() { SkyDome_t.ptSun = nullptr; }

void SkyDome_SetDirlight(const SkyDomeLight* light) { SkyDome_t.ptSun = light; }
const SkyDomeLight* SkyDome_GetDirlight() { return SkyDome_t.ptSun; }

uint32_t SkyDome_InterpolateVertexColour(const Real32x3* c0, const Real32x3* c1, const Real32x3* c2,
                                         const Real32x3* c3, float a, float b) {
    const auto channel = [a, b](float v0, float v1, float v2, float v3) {
        const float top = v0 + (v1 - v0) * a;
        const float bottom = v2 + (v3 - v2) * a;
        float v = top + (bottom - top) * b;
        // Clamped, then truncated: 1.0 gives 255 and 0.5 gives 127.
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        return static_cast<uint32_t>(v * 255.0f);
    };
    return channel(c0->x, c1->x, c2->x, c3->x) << 16 | channel(c0->y, c1->y, c2->y, c3->y) << 8 |
           channel(c0->z, c1->z, c2->z, c3->z);
}

SkyDome* SkyDome_New() {
    auto* d = new SkyDome{};
    // The half angle is set before building because the colours read it. The geometry is first
    // coloured from the zeroed slots, and SkyDome_SetColour below replaces those colours.
    d->fHalfAngle = REAL32_PI / 8.0f;
    if (AppContext_IsDraw()) BuildGeometry(d);
    const Real32x3 blue{0, 0, 1}, white{1, 1, 1}, red{1, 0, 0};
    SkyDome_SetColour(d, &blue, &white, &white, &red, &red);
    // The previously active dome is not deleted, only no longer active.
    SkyDome_t.ptActive = d;
    return d;
}

void SkyDome_Delete(SkyDome* dome) {
    if (!dome) return;
    if (SkyDome_t.ptActive == dome) SkyDome_t.ptActive = nullptr;
    FreeGeometry(dome);
    delete dome;
}

void SkyDome_SetColour(SkyDome* dome, const Real32x3* zenith, const Real32x3* half1, const Real32x3* half2,
                       const Real32x3* horizon1, const Real32x3* horizon2) {
    dome->atColour[0] = dome->atColour[1] = *zenith;
    dome->atColour[2] = *half1;
    dome->atColour[3] = *half2;
    dome->atColour[4] = *horizon1;
    dome->atColour[5] = *horizon2;
    // With drawing off, only the slots change.
    if (dome->ptVertices) BuildColours(dome);
}

// The new angle reaches the vertex colours only when SkyDome_SetColour or a restore rebuilds them.
void SkyDome_SetHalfAngle(SkyDome* dome, float angle) { dome->fHalfAngle = angle; }
void SkyDome_NorthPoleAngle(SkyDome* dome, float angle) { dome->fNorthPoleAngle = angle; }

void SkyDome_Draw(SkyDome* dome) {
    const SkyDomeLight* sun = SkyDome_t.ptSun;
    // A sun along +y gives atan2 0, so the heading is pi/2 (cos 0, sin 1); with no sun, the
    // heading is 0.
    const float heading = sun ? std::atan2(sun->vDirection.x, sun->vDirection.y) + REAL32_PI / 2.0f : 0.0f;
    dome->fHeadingCos = std::cos(heading);
    dome->fHeadingSin = std::sin(heading);
}

SkyDome* SkyDome_GetActive() { return SkyDome_t.ptActive; }

void SkyDome_RestoreCallback() {
    if (SkyDome_t.ptActive && AppContext_IsDraw()) BuildGeometry(SkyDome_t.ptActive);
}
void SkyDome_DestroyCallback() {}
