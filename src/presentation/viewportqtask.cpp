/*
 * Draws a world through one camera into a rectangle of the display, one task per viewport, and
 * keeps module-wide state about which viewport is drawing and which have drawn in this frame. Open
 * registers the task type with its run, delete and draw handlers and hooks ClearList to the start
 * of each display frame. New allocates a viewport, and the first live one calls Viewport_Init;
 * deleting the last live one calls Viewport_DeInit. Each Draw sets ptDrawing for its duration, so
 * the Active getters, the draw callbacks, the world and the child tasks all see the same viewport.
 * At its end the Draw appends the viewport to the frame list that the FromID getters index.
 */
#include "presentation/viewportqtask.h"

#include <cmath>

#include "foundation/pc_real.h"
#include "level/flowclock.h"
#include "presentation/display.h"
#include "presentation/microphone.h"
#include "presentation/qcube.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/screen.h"
#include "presentation/viewport.h"
#include "world/qcamera.h"
#include "world/world.h"

namespace {

// State shared by all viewport tasks. nLive counts tasks between New and their delete. aptFrame
// and nFrame list the viewports drawn so far in this frame, and ClearList resets them at frame
// start. ptDrawing is non-null only inside one Draw.
struct ViewportQTaskModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    int32_t isInitialised = 0;
    int32_t nLive = 0;
    ViewportQTask* ptDrawing = nullptr;
    ViewportQTask* aptFrame[VIEWPORTQTASK_MAX_FRAME_VIEWPORTS]{};
    int32_t nFrame = 0;
    ViewportQTask_DrawCallbackFn apfDrawCallback[VIEWPORTQTASK_MAX_DRAW_CALLBACKS]{};
};
ViewportQTaskModule ViewportQTask_t;

// Relies on tQTask being the first member of ViewportQTask, so the task and the viewport share an
// address.
ViewportQTask* AsViewport(QTask* task) { return reinterpret_cast<ViewportQTask*>(task); }

// Truncated toward zero, kept as a real.
float WholePixels(float v) { return std::trunc(v); }

// The rectangle in whole pixels, squeezed by the camera's height factor
// (cut-scenes lower it for a letter-box view). Rounded to nearest, so that
// fractions meant to fall on a pixel edge (0.7 of 640) do so and are not
// truncated a pixel short.
RenderRect ClipRect(const ViewportQTask* v, float W, float H) {
    const Real_NearestRoundingScope nearest;
    // Worked case with fY0 0, fY1 1, factor 0.75 and H 480: c is 0.5, y0 = (0.5 - 0.375) × 480 =
    // 60 and y1 = 0.875 × 480 = 420. That gives a band 360 pixels high, centred; a factor of 1
    // leaves the rectangle as given.
    const float f = v->ptCamera->fViewFactor;
    const float c = (v->fY0 + v->fY1) * 0.5f;
    const float y0 = (c + (v->fY0 - c) * f) * H;
    const float y1 = (c + (v->fY1 - c) * f) * H;
    const float x0 = v->fX0 * W;
    const float x1 = v->fX1 * W;
    // Width and height are truncated from the real spans, not from the truncated corners. With x
    // from 0.25 to 0.75 of 640, x is 160 and the width is 320.
    return RenderRect{WholePixels(x0), WholePixels(y0), WholePixels(x1 - x0), WholePixels(y1 - y0)};
}

}  // namespace

void* ViewportQTask_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

// Undoes New: frees the sort list, lowers the live count (the last live viewport calls
// Viewport_DeInit), frees the render context and releases the id. ptMicrophone is not deleted
// here.
void* ViewportQTask_DeleteHandler(QTask* task) {
    ViewportQTask* v = AsViewport(task);
    SortRender_DeleteList(v->ptSortList);
    v->ptSortList = nullptr;
    if (--ViewportQTask_t.nLive == 0) Viewport_DeInit();
    RenderContext_DeAlloc(&v->tRenderContext);
    Viewport_FreeID(v->nID);
    return nullptr;
}

// The request is reset first, so a skipped lookup (cube tree off, no world, or no get-sector
// event) leaves ptSector null and nCameraSector 0.
void ViewPortQTask_FindSector(ViewportQTask* v, const Real64x3* eye) {
    GetSectorRequest& r = v->tSectorRequest;
    r = GetSectorRequest{};
    r.ptPoint = eye;
    const QTaskEvent getSector = QCube_GetGetSectorQTaskEvent();
    if (v->isCubeTree && v->ptWorld && getSector != QTASK_EVENT_NULL)
        World_TriggerQTaskEventXyzSpecificTree(v->ptWorld, getSector, &r, eye, 0xFFFFFFFFu, 0);
    // The world's draw prints the room's name into the frame statistics.
    v->nCameraSector = r.ptSector != nullptr;
    r.ptPoint = &v->ptCamera->vPosition;  // the eye lives on this Draw's stack
}

// ptDrawing and the active id are set before anything that may ask for the active viewport. The
// clip rectangle, render context and transform are made active before the callbacks, the world and
// the children draw. ptDrawing is cleared again before RenderAll, so the Active getters return
// null while the buckets render.
void* ViewportQTask_DrawHandler(QTask* task) {
    ViewportQTask* v = AsViewport(task);
    QCamera* camera = v->ptCamera;
    const DisplayMode* mode = Display_GetActiveMode();
    const float W = static_cast<float>(mode->nWidth);
    const float H = static_cast<float>(mode->nHeight);
    ViewportQTask_t.ptDrawing = v;
    Viewport_SetActiveID(v->nID);

    v->tClipRect = ClipRect(v, W, H);
    RenderContext_SetClippingRect(&v->tRenderContext, &v->tClipRect);
    RenderContext_SetActiveRenderContext(&v->tRenderContext, 1);

    // Drawing runs ahead of the logic by a part of a tick: the eye moves on
    // with the camera's velocity by that part.
    const float t = static_cast<float>(FlowClock_GetDrawDeltaTime()) * static_cast<float>(FlowClock_GetFrequency()) / 1000.0f;
    // Worked case: a draw delta of 8 with a frequency of 50 gives t = 8 × 50 / 1000 = 0.4, so the
    // eye is position + 0.4 × velocity. Only the transform and the room lookup use this eye; the
    // camera itself is not moved.
    const Real64x3 eye{camera->vPosition.x + camera->vVelocity.x * t, camera->vPosition.y + camera->vVelocity.y * t,
                       camera->vPosition.z + camera->vVelocity.z * t};
    TransContext_Create(&v->tTransContext, camera, &eye, camera->fZoom * v->fZoom);
    TransContext_SetBackFaceSign(&v->tTransContext, 1.0f);
    TransContext_SetActiveTransContext(&v->tTransContext);
    const int32_t nearPlane = TransContext_GetSetNearClippingPlaneMethod();
    if (nearPlane >= 0 && RenderMode_IsActiveMethodSet(nearPlane)) {
        float plane[2] = {camera->fDistance, 0.0f};
        RenderMode_CallActive(nearPlane, plane);
    }
    QVertex_isFog = v->isFog;
    ViewportQTask_CallDrawCallbacks(camera);
    SortRender_SetActiveList(v->ptSortList);
    ViewPortQTask_FindSector(v, &eye);
    World_Draw(v->ptWorld, v->isCubeTree, &v->tSectorRequest);
    SortRender_DrawList(v->ptSortList);
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    TransContext_RegisterTransContextInPrimitiveList(&v->tTransContext);

    // The viewport is appended only after its Draw, so during a Draw GetNumberOfViewports counts
    // only the viewports drawn before it.
    ViewportQTask_t.ptDrawing = nullptr;
    // A seventeenth viewport in one frame is drawn but not listed.
    if (ViewportQTask_t.nFrame < VIEWPORTQTASK_MAX_FRAME_VIEWPORTS)
        ViewportQTask_t.aptFrame[ViewportQTask_t.nFrame++] = v;
    RenderContext_InvalidateActiveRenderContext();
    RenderContext_RenderAll();
    return nullptr;
}

// Hooked to the display's frame start in Open, so the frame list holds only the current frame's
// viewports.
void ViewportQTask_ClearList() { ViewportQTask_t.nFrame = 0; }

void ViewportQTask_Open() {
    ViewportQTask_t.eType = QTask_NewQTaskType("ViewportQTask", sizeof(ViewportQTask), QTask_GetBaseQTaskType(), 0);
    const QTaskType type = ViewportQTask_t.eType;
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, ViewportQTask_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, ViewportQTask_DeleteHandler);
    // Without a screen draw event no draw handler is linked, and viewports then never draw.
    if (Screen_GetDrawQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(type, Screen_GetDrawQTaskEvent(), ViewportQTask_DrawHandler);
    ViewportQTask_t.isInitialised = 1;
    Display_RegisterStartFrameCallback(ViewportQTask_ClearList);
    ViewportQTask_t.nFrame = 0;
    for (ViewportQTask_DrawCallbackFn& slot : ViewportQTask_t.apfDrawCallback) slot = nullptr;
}

void ViewportQTask_Close() {
    Display_RemoveStartFrameCallback(ViewportQTask_ClearList);
    if (ViewportQTask_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ViewportQTask_t.eType);
    ViewportQTask_t.eType = QTASK_TYPE_UNDEFINED;
    ViewportQTask_t.isInitialised = 0;
}

QTaskType ViewportQTask_GetQTaskType() { return ViewportQTask_t.eType; }

// The id is allocated before Viewport_Init runs for the first live viewport. Each New needs a
// matching task delete, so that nLive returns to zero and Viewport_DeInit runs.
QTask* ViewportQTask_New(QTask* parent, float x0, float y0, float x1, float y1, World* world, QCamera* camera,
                         int32_t /*ignored*/, int32_t setting1, int32_t setting2, int32_t setting3, float zoom) {
    QTask* task = QTask_NewFn(parent, ViewportQTask_t.eType, nullptr);
    ViewportQTask* v = AsViewport(task);
    v->isCubeTree = 1;
    v->isFog = 1;
    v->ptWorld = world;
    v->ptCamera = camera;
    v->tSectorRequest = GetSectorRequest{};
    v->tSectorRequest.ptPoint = &camera->vPosition;
    v->nCameraSector = 0;
    Viewport_AllocID(&v->nID);
    if (ViewportQTask_t.nLive == 0) Viewport_Init();
    ++ViewportQTask_t.nLive;
    v->fX0 = x0;
    v->fY0 = y0;
    v->fX1 = x1;
    v->fY1 = y1;
    v->anSettings[0] = setting1;
    v->anSettings[1] = setting2;
    v->anSettings[2] = setting3;
    v->fZoom = zoom;
    v->tClipRect = RenderRect{};
    v->tRenderContext = RenderContext{};
    RenderContext_Alloc(&v->tRenderContext, VIEWPORTQTASK_BUCKETS);
    v->tTransContext = TransContext{};
    v->ptSortList = SortRender_NewList(VIEWPORTQTASK_SORT_ITEMS);
    v->ptMicrophone = nullptr;
    return task;
}

// The microphone gets the addresses of the camera's position and orientation and of nCameraSector,
// so it reads the values each Draw updates. A null viewport gives null and creates nothing.
QTask* ViewportQTask_AttachMicrophone(QTask* parent, QTask* viewport, World* world) {
    if (!viewport) return nullptr;
    ViewportQTask* v = AsViewport(viewport);
    v->ptMicrophone = Microphone_New(parent, world, &v->ptCamera->vPosition, &v->ptCamera->mOrientation,
                                     &v->nCameraSector);
    return v->ptMicrophone;
}
QTask* ViewportQTask_GetMicrophone(QTask* viewport) { return AsViewport(viewport)->ptMicrophone; }

QCamera* ViewportQTask_GetQCamera(QTask* viewport) { return AsViewport(viewport)->ptCamera; }
const RenderRect* ViewportQTask_GetClippingRect(QTask* viewport) { return &AsViewport(viewport)->tClipRect; }
int32_t ViewportQTask_GetID(QTask* viewport) { return AsViewport(viewport)->nID; }
void ViewportQTask_SetEnableCubeTree(QTask* viewport, int8_t flag) { AsViewport(viewport)->isCubeTree = flag; }
int32_t ViewportQTask_GetEnableCubeTree(QTask* viewport) { return AsViewport(viewport)->isCubeTree; }
void ViewportQTask_SetEnableFog(QTask* viewport, int32_t flag) { AsViewport(viewport)->isFog = flag; }
int32_t ViewportQTask_GetEnableFog(QTask* viewport) { return AsViewport(viewport)->isFog; }
QTask* ViewportQTask_GetCameraSector(QTask* viewport) { return AsViewport(viewport)->tSectorRequest.ptSector; }

QTask* ViewportQTask_GetActiveViewport() {
    return ViewportQTask_t.ptDrawing ? &ViewportQTask_t.ptDrawing->tQTask : nullptr;
}
World* ViewportQTask_GetActiveWorld() { return ViewportQTask_t.ptDrawing ? ViewportQTask_t.ptDrawing->ptWorld : nullptr; }
QCamera* ViewportQTask_GetActiveQCamera() {
    return ViewportQTask_t.ptDrawing ? ViewportQTask_t.ptDrawing->ptCamera : nullptr;
}
const RenderRect* ViewportQTask_GetActiveClippingRect() {
    return ViewportQTask_t.ptDrawing ? &ViewportQTask_t.ptDrawing->tClipRect : nullptr;
}

int32_t ViewportQTask_GetNumberOfViewports() { return ViewportQTask_t.nFrame; }
// n is a position in this frame's drawing order, not a viewport's nID; a value out of range gives
// null.
const RenderRect* ViewportQTask_GetClippingRectFromID(int32_t n) {
    return n >= 0 && n < ViewportQTask_t.nFrame ? &ViewportQTask_t.aptFrame[n]->tClipRect : nullptr;
}
QCamera* ViewportQTask_GetQCameraFromID(int32_t n) {
    return n >= 0 && n < ViewportQTask_t.nFrame ? ViewportQTask_t.aptFrame[n]->ptCamera : nullptr;
}
int32_t ViewportQTask_GetNumberOfLiveViewports() { return ViewportQTask_t.nLive; }

// Slots fill from the front and are never emptied, so a duplicate can only sit before the first
// empty slot. Worked case: with f and g registered, registering f again returns at slot 0, and h
// goes into slot 2.
void ViewportQTask_RegisterDrawCallback(ViewportQTask_DrawCallbackFn fn) {
    for (ViewportQTask_DrawCallbackFn& slot : ViewportQTask_t.apfDrawCallback) {
        if (slot == fn) return;
        if (!slot) {
            slot = fn;
            return;
        }
    }
}
void ViewportQTask_CallDrawCallbacks(QCamera* camera) {
    for (ViewportQTask_DrawCallbackFn fn : ViewportQTask_t.apfDrawCallback)
        if (fn) fn(camera);
}
