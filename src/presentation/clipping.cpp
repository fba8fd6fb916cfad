#include "presentation/clipping.h"

#include "presentation/display.h"

ClippingData Clipping_tClipData = {};

void Clipping_Open() { Display_RegisterStartFrameCallback(Clipping_StartFrameCallback); }
void Clipping_Close() { Display_RemoveStartFrameCallback(Clipping_StartFrameCallback); }

// Windows of the last frame must not clip this one.
void Clipping_StartFrameCallback() {
    Clipping_tClipData.ptClipWindows = nullptr;
    Clipping_tClipData.nPlanes = 0;
    Clipping_tClipData.nSecondCount = 0;
}

void Clipping_SetClipWindows(QObjectVector* windows, const ClippingPoint* first, const ClippingPoint* second) {
    Clipping_tClipData.ptClipWindows = windows;
    if (first) Clipping_tClipData.tFirst = *first;
    if (second) Clipping_tClipData.tSecond = *second;
    Clipping_SetupClippingPlanes();
}

QObjectVector* Clipping_GetClipWindows() { return Clipping_tClipData.ptClipWindows; }

// Draw handlers clip with planes of their own while the count is 0.
void Clipping_SetupClippingPlanes() {}

ClippingPlane* Clipping_GetClipPlanes() { return Clipping_tClipData.atPlane; }

// The rectangle's corners in the device's order; there is no device to draw them.
void Clipping_SpriteDraw(const ClippingPoint* first, const ClippingPoint* second) {
    const ClippingPoint corners[4] = {{first->x, first->y}, {first->x, second->y}, {second->x, second->y},
                                      {second->x, first->y}};
    static_cast<void>(corners);
}

// No frustum is built from a screen rectangle: callers keep their own planes.
void Clipping_BuildClippingFrustum(const float /*rectangle*/[4], ClippingPlane /*planes*/[4]) {}
