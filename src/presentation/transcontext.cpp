/*
 * Holds the active transform context and projects camera-relative points through it to screen
 * pixels. It also lets a copy of a context be queued in the primitive list so that it is activated
 * again at draw time. Open creates the primitive type whose draw callback copies a queued context
 * into TransContext_tActiveTransContext, and Register tags primitives with that type, so Open must
 * come first. Every activation goes through Activate, which raises the time stamp and marks the
 * context valid until InvalidateActiveTransContext. The viewport and z-buffer flags are only
 * stored here for callers to read back.
 */
#include "presentation/transcontext.h"

#include <cstring>

#include "presentation/display.h"
#include "presentation/rendercontext.h"
#include "world/qcamera.h"

namespace {

struct TransContextState {
    int32_t isValid;
    int32_t ePrimType;
    int32_t isOptimizeZBuffer;
    TransContextViewport tViewport;
    int32_t isViewport;
};

// ePrimType starts at -1, so GetPrimType answers -1 before Open.
TransContextState TransContext_t{0, -1, 0, {}, 0};

Real32x3 Row(const TransContext& c, int32_t i) {
    // Row i is the three floats starting 3 * i after m00, which relies on the nine elements being
    // laid out row by row.
    const float* row = &c.mCamera.m00 + 3 * i;
    return {row[0], row[1], row[2]};
}

void Activate(const TransContext* context) {
    TransContext& active = TransContext_tActiveTransContext;
    // The stamp is carried over and raised rather than copied, so it counts activations whatever
    // context is copied in.
    const uint32_t stamp = active.nTimeStamp;
    active = *context;
    active.nTimeStamp = stamp + 1;
    TransContext_t.isValid = 1;
}

// d in camera axes onto the screen; the depth is written whatever it is.
int32_t Project(const TransContext& c, Real32x2* screen, float* depth, const Real32x3& d) {
    const Real32x3 depthRow = Row(c, 2);
    const float z = Real32x3_DotProduct(&depthRow, &d);
    *depth = z;
    // The negated test also rejects NaN. The depth has already been written for the caller.
    if (!(z > 0.0f)) return 0;
    const double inverse = 1.0 / static_cast<double>(z);
    const Real32x3 xRow = Row(c, 0), yRow = Row(c, 1);
    // Perspective divide, done in double. For example, identity rows, d = (1, 0, 2), fScaleX 100
    // and fCentreX 160 give 1 / 2 * 100 + 160 = 210.
    screen->x = static_cast<float>(Real32x3_DotProduct(&xRow, &d) * inverse * c.fScaleX + c.fCentreX);
    screen->y = static_cast<float>(Real32x3_DotProduct(&yRow, &d) * inverse * c.fScaleY + c.fCentreY);
    return 1;
}

}  // namespace

TransContext TransContext_tActiveTransContext = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0}, 1.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0, {}, 0};

void TransContext_Open() {
    TransContext_t.isValid = 0;
    TransContext_t.ePrimType = Primitive_NewPrimType("TransContextPrimitive");
    Primitive_SetGeneralPrimitiveDraw(TransContext_t.ePrimType, TransContext_SetTransContextCB);
    TransContext_t.isOptimizeZBuffer = 1;
}

void TransContext_Close() {
    Primitive_DeletePrimType(TransContext_t.ePrimType);
    TransContext_t.ePrimType = -1;
    TransContext_t.isValid = 0;
}

TransContext* TransContext_Create(TransContext* context, const QCamera* camera, const Real64x3* position, float zoom) {
    const Real32x9& m = camera->mOrientation;
    Real32x9& o = context->mCamera;
    // Transposed: row 0 of the context is column 0 of the camera orientation, and nOperations is
    // copied unchanged.
    o = Real32x9{m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
    context->vCamera = *position;
    TransContext_SetZoom(context, zoom);
    const RenderContext& clip = RenderContext_tActiveRenderContext;
    // The centre is the middle of the clip rectangle in pixels. For example, clip x 0 with half
    // width 160 gives 160.
    context->fCentreX = clip.fClipHalfWidth + clip.fClipX;
    context->fCentreY = clip.fClipHalfHeight + clip.fClipY;
    context->isDraw = 1;
    context->isFlag = 1;
    return context;
}

void TransContext_SetZoom(TransContext* context, float zoom) {
    context->fZoom = zoom;
    const RenderContext& clip = RenderContext_tActiveRenderContext;
    const float aspect = Display_GetAspectRatio();
    const float across = aspect * clip.fClipWidth;
    // For example, zoom 2, a 320 x 240 clip and aspect 0.75 give across = 240 and fDerivedScale =
    // 2 * 240 / 240 = 2, then fScaleX = 160 / 2 = 80 and fScaleY = 60.
    context->fDerivedScale = across != 0.0f ? zoom * clip.fClipHeight / across : 0.0f;
    context->fScaleX = zoom != 0.0f ? clip.fClipHalfWidth / zoom : 0.0f;
    context->fScaleY = aspect * context->fScaleX;
}

void TransContext_SetDraw(TransContext* context, int32_t flag) { context->isDraw = flag; }
void TransContext_SetBackFaceSign(TransContext* context, float sign) { context->fBackFaceSign = sign; }

// A back end would hear of the new context with the display size here; none
// has a method id for it.
void TransContext_SetActiveTransContext(const TransContext* context) { Activate(context); }

void TransContext_InvalidateActiveTransContext() { TransContext_t.isValid = 0; }
int32_t TransContext_IsValid() { return TransContext_t.isValid; }
uint32_t TransContext_GetActiveTransContextTimeStamp() { return TransContext_tActiveTransContext.nTimeStamp; }
int32_t TransContext_GetPrimType() { return TransContext_t.ePrimType; }

void TransContext_RegisterTransContextInPrimitiveList(const TransContext* context) {
    // When no primitive is free, the context is not queued and nothing reports it.
    auto* p = static_cast<TransContextPrimitive*>(Primitive_GetNextFreePrimitive(sizeof(TransContextPrimitive)));
    if (!p) return;
    p->tHeader.eType = TransContext_t.ePrimType;
    p->tContext = *context;
    Primitive_AddToList(RenderContext_tActiveRenderContext.nBuckets - 1, &p->tHeader);
}

void* TransContext_SetTransContextCB(void* primitive) {
    // Answers null whether or not a primitive was given.
    if (primitive) Activate(&static_cast<TransContextPrimitive*>(primitive)->tContext);
    return nullptr;
}

int32_t TransContext_ProjectWorldPos(Real32x2* screen, float* depth, const Real64x3* world) {
    return TransContext_ProjectWorldPos2(&TransContext_tActiveTransContext, screen, depth, world);
}

int32_t TransContext_ProjectWorldPos2(const TransContext* context, Real32x2* screen, float* depth,
                                      const Real64x3* world) {
    // The offset from the camera is taken in double before narrowing to float, so only the
    // difference, not the large world coordinates, goes through float.
    const Real32x3 d{static_cast<float>(world->x - context->vCamera.x),
                     static_cast<float>(world->y - context->vCamera.y),
                     static_cast<float>(world->z - context->vCamera.z)};
    return Project(*context, screen, depth, d);
}

void TransContext_ProjectRotatedPos(Real32x2* screen, const Real32x3* point) {
    const TransContext& c = TransContext_tActiveTransContext;
    screen->x = point->x / point->z * c.fScaleX + c.fCentreX;
    screen->y = point->y / point->z * c.fScaleY + c.fCentreY;
}

void TransContext_ProjectDir(Real32x2* screen, float* depth, const Real32x3* direction) {
    // Treats the direction as already camera-relative, and discards the in-front result.
    Project(TransContext_tActiveTransContext, screen, depth, *direction);
}

void TransContext_ProjectSize(Real32x2* size, const Real32x2* sizeIn, float depth) {
    const TransContext& c = TransContext_tActiveTransContext;
    size->x = sizeIn->x / depth * c.fScaleX;
    size->y = sizeIn->y / depth * c.fScaleY;
}

void TransContext_SetHemicubeTransContext(const TransContext* context, float width, float height, float nearPlane) {
    Activate(context);
    // Fills afProjection of the newly active copy only; the passed context keeps its own array.
    float* m = TransContext_tActiveTransContext.afProjection;
    std::memset(m, 0, sizeof TransContext_tActiveTransContext.afProjection);
    m[0 * 4 + 0] = 1.0f;
    m[1 * 4 + 1] = -1.0f / nearPlane;
    m[2 * 4 + 0] = -1.0f / width;
    m[2 * 4 + 1] = 1.0f / height - (1.0f - nearPlane) / nearPlane;
    m[2 * 4 + 2] = 1.0000001f;
    m[2 * 4 + 3] = 1.0f;
    m[3 * 4 + 2] = -1.0000001f * 327.68f;
}

void TransContext_SetViewport(const TransContextViewport* viewport) {
    if (!viewport) return;
    TransContext_t.tViewport = *viewport;
    TransContext_t.isViewport = 1;
}

void TransContext_GetViewport(TransContextViewport* viewport) {
    // A stored viewport wins until UnsetViewport. Otherwise the whole active display mode is
    // answered.
    if (TransContext_t.isViewport) {
        *viewport = TransContext_t.tViewport;
        return;
    }
    const DisplayMode* mode = Display_GetActiveMode();
    *viewport = TransContextViewport{0, 0, mode->nWidth, mode->nHeight};
}

void TransContext_UnsetViewport() { TransContext_t.isViewport = 0; }
void TransContext_SetOptimizeZBuffer(int32_t flag) { TransContext_t.isOptimizeZBuffer = flag; }
int32_t TransContext_GetOptimizeZBuffer() { return TransContext_t.isOptimizeZBuffer; }

int32_t TransContext_GetSetNearClippingPlaneMethod() { return -1; }
int32_t TransContext_GetSetViewportMethod() { return -1; }
int32_t TransContext_GetUnsetViewportMethod() { return -1; }
int32_t TransContext_GetGetViewportMethod() { return -1; }
