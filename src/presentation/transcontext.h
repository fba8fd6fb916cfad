// Transform contexts: a camera prepared for drawing, which projects world
// positions to pixels of the active render context's clip rectangle.
#pragma once
#include <cstdint>

#include "foundation/real.h"
#include "presentation/primitive.h"

struct QCamera;

struct TransContext {
    Real32x9 mCamera;  // rows: screen x, screen y, depth; nOperations is the camera's
    Real64x3 vCamera;     // world units
    float fZoom;
    float fDerivedScale;   // zoom x clip height / (aspect x clip width)
    float fScaleX;  // clip half width / zoom
    float fScaleY;  // aspect x fScaleX
    float fCentreX, fCentreY;
    int32_t isDraw;
    float fBackFaceSign;
    int32_t isFlag;
    float afProjection[16];  // 4 x 4, row by row; only the hemicube fills it
    uint32_t nTimeStamp;     // of the active context: +1 on every activation
};

// The camera being drawn for; until one is activated, an identity camera at the
// origin with zoom 1.
extern TransContext TransContext_tActiveTransContext;

struct TransContextPrimitive {
    Primitive tHeader;
    TransContext tContext;
};

struct TransContextViewport {
    int32_t nX, nY, nWidth, nHeight;
};

void TransContext_Open();
void TransContext_Close();

// Fills the context from the camera's orientation (transposed), the position
// and the zoom, with the scales and centre of the active render context's
// clip rectangle. A zero zoom or clip width leaves the scales that divide by
// it at 0.
TransContext* TransContext_Create(TransContext* context, const QCamera* camera, const Real64x3* position, float zoom);
// The zoom and the scales that follow from it, the clip rectangle and the
// display aspect.
void TransContext_SetZoom(TransContext* context, float zoom);
void TransContext_SetDraw(TransContext* context, int32_t flag);
void TransContext_SetBackFaceSign(TransContext* context, float sign);

void TransContext_SetActiveTransContext(const TransContext* context);
void TransContext_InvalidateActiveTransContext();
int32_t TransContext_IsValid();
uint32_t TransContext_GetActiveTransContextTimeStamp();
// The "TransContextPrimitive" type; -1 while closed.
int32_t TransContext_GetPrimType();

// Files a copy into the highest bucket of the active render context, which is
// drawn first, so the context is active again when the buckets are drawn.
void TransContext_RegisterTransContextInPrimitiveList(const TransContext* context);
// The "TransContextPrimitive" slot: activates the copy (null: nothing).
void* TransContext_SetTransContextCB(void* primitive);

// Depth along the view axis is always written; a point not in front of the
// camera answers 0 and leaves the screen point alone.
int32_t TransContext_ProjectWorldPos(Real32x2* screen, float* depth, const Real64x3* world);
int32_t TransContext_ProjectWorldPos2(const TransContext* context, Real32x2* screen, float* depth,
                                      const Real64x3* world);
// A point already in camera space; no depth test.
void TransContext_ProjectRotatedPos(Real32x2* screen, const Real32x3* point);
void TransContext_ProjectDir(Real32x2* screen, float* depth, const Real32x3* direction);
void TransContext_ProjectSize(Real32x2* size, const Real32x2* sizeIn, float depth);

void TransContext_SetHemicubeTransContext(const TransContext* context, float width, float height, float nearPlane);

// Stores the rectangle (null: nothing).
void TransContext_SetViewport(const TransContextViewport* viewport);
// The stored rectangle, else the whole active display.
void TransContext_GetViewport(TransContextViewport* viewport);
void TransContext_UnsetViewport();
void TransContext_SetOptimizeZBuffer(int32_t flag);
int32_t TransContext_GetOptimizeZBuffer();

// Back-end notifications that no back end here receives: no method id (-1),
// and callers skip them.
int32_t TransContext_GetSetNearClippingPlaneMethod();
int32_t TransContext_GetSetViewportMethod();
int32_t TransContext_GetUnsetViewportMethod();
int32_t TransContext_GetGetViewportMethod();
