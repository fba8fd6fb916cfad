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
