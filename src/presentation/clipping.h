// View clipping: the clip windows through which the camera sees out of the
// room it stands in, and a slot for view clip planes; cleared every frame.
#pragma once
#include <cstdint>

#include "foundation/objectvector.h"
#include "foundation/real.h"

constexpr int32_t CLIPPING_MAX_PLANES = 88;

struct ClippingPoint {
    float x, y;
};

struct ClippingPlane {
    Real32x3 vPoint;
    Real32x3 vNormal;
};

struct ClippingData {
    QObjectVector* ptClipWindows;  // the building's windows this frame, or null
    ClippingPoint tFirst, tSecond;
    ClippingPlane atPlane[CLIPPING_MAX_PLANES];
    int32_t nPlanes;  // follows the planes
    int32_t nSecondCount;
};
extern ClippingData Clipping_tClipData;

void Clipping_Open();
void Clipping_Close();
void Clipping_StartFrameCallback();

void Clipping_SetClipWindows(QObjectVector* windows, const ClippingPoint* first, const ClippingPoint* second);
QObjectVector* Clipping_GetClipWindows();
// No planes are built from the windows: the count stays 0.
void Clipping_SetupClippingPlanes();
// The plane array; the count follows its last plane.
ClippingPlane* Clipping_GetClipPlanes();
void Clipping_SpriteDraw(const ClippingPoint* first, const ClippingPoint* second);
void Clipping_BuildClippingFrustum(const float rectangle[4], ClippingPlane planes[4]);

// Where a camera-space vertex lies against the near plane and a screen
// rectangle: off its minimum x, minimum y, maximum x, maximum y (strictly), or
// nearer than the near distance (then that code alone).
constexpr uint32_t CLIPPING_CODE_MIN_X = 1;
constexpr uint32_t CLIPPING_CODE_MIN_Y = 2;
constexpr uint32_t CLIPPING_CODE_MAX_X = 4;
constexpr uint32_t CLIPPING_CODE_MAX_Y = 8;
constexpr uint32_t CLIPPING_CODE_NEAR = 16;
// Deeper cuts than this drop the piece: rounding cannot make a cut run on.
constexpr int32_t CLIPPING_MAX_CUT_DEPTH = 32;

struct ClippingRect {
    float fMinX, fMinY, fMaxX, fMaxY;
};

// A projected vertex: camera-space position, screen point, 1/z and clip code.
struct ClippingVertex {
    Real32x3 vView;
    float fScreenX, fScreenY, fInvZ;
    uint32_t nCode;
};
static_assert(sizeof(ClippingVertex) == 28);

// The active render context's display area.
ClippingRect Clipping_GetDisplayRect();
// Projects with the active camera's scales and centre; a point nearer than
// the near distance keeps its position and gets the near code only.
void Clipping_ProjectVertex(ClippingVertex* out, const Real32x3* view, float nearDistance, const ClippingRect* rect);

using Clipping_TriangleFn = void (*)(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                                     void* user);
// Cuts the triangle at the near plane, then at the rectangle's minimum x,
// minimum y, maximum x and maximum y edges, and hands every piece left inside
// to fn. A piece wholly off one side is dropped at once. Cuts at the near
// plane interpolate in camera space; cuts at an edge in screen space, 1/z
// linearly and the camera-space position to match it.
void Clipping_ClipTriangle(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                           float nearDistance, const ClippingRect* rect, Clipping_TriangleFn fn, void* user);
