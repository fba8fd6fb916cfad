// Viewport task: shows a world through one camera in a rectangle of the
// screen. Outside drawing it only runs its children; its Draw builds the
// frame's camera transform, draws the world and then lets its children draw.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/rendercontext.h"
#include "presentation/sortrender.h"
#include "presentation/transcontext.h"
#include "world/buildings/sectorobject.h"

struct QCamera;
struct World;

constexpr int32_t VIEWPORTQTASK_BUCKETS = 256;
constexpr int32_t VIEWPORTQTASK_SORT_ITEMS = 17500;
// Viewports listed per frame; a later one is drawn but not listed.
constexpr int32_t VIEWPORTQTASK_MAX_FRAME_VIEWPORTS = 16;

struct ViewportQTask {
    QTask tQTask;
    float fX0, fY0, fX1, fY1;  // fractions of the display's width (x) and height (y)
    float fZoom;               // factor on the camera's view tangent
    RenderRect tClipRect;      // whole pixels, from the last Draw
    World* ptWorld;
    QCamera* ptCamera;
    RenderContext tRenderContext;
    TransContext tTransContext;
    GetSectorRequest tSectorRequest;  // the camera's room, answered at each Draw
    int32_t nCameraSector;            // nonzero while the request found a room; the microphone reads it
    int32_t anSettings[3];            // kept, not read
    int32_t nID;
    int32_t isFog;
    int32_t isCubeTree;
    SortList* ptSortList;
    QTask* ptMicrophone;  // not owned
};

void ViewportQTask_Open();
void ViewportQTask_Close();
QTaskType ViewportQTask_GetQTaskType();

QTask* ViewportQTask_New(QTask* parent, float x0, float y0, float x1, float y1, World* world, QCamera* camera,
                         int32_t ignored, int32_t setting1, int32_t setting2, int32_t setting3, float zoom);
// A microphone under the parent, following the viewport's camera and its room.
QTask* ViewportQTask_AttachMicrophone(QTask* parent, QTask* viewport, World* world);
QTask* ViewportQTask_GetMicrophone(QTask* viewport);

QCamera* ViewportQTask_GetQCamera(QTask* viewport);
const RenderRect* ViewportQTask_GetClippingRect(QTask* viewport);
int32_t ViewportQTask_GetID(QTask* viewport);
void ViewportQTask_SetEnableCubeTree(QTask* viewport, int8_t flag);
int32_t ViewportQTask_GetEnableCubeTree(QTask* viewport);
void ViewportQTask_SetEnableFog(QTask* viewport, int32_t flag);
int32_t ViewportQTask_GetEnableFog(QTask* viewport);
// The room the last Draw's lookup found; null with none.
QTask* ViewportQTask_GetCameraSector(QTask* viewport);

// The viewport whose Draw runs, and its world, camera and clip rectangle;
// null outside a viewport's Draw.
QTask* ViewportQTask_GetActiveViewport();
World* ViewportQTask_GetActiveWorld();
QCamera* ViewportQTask_GetActiveQCamera();
const RenderRect* ViewportQTask_GetActiveClippingRect();

// The viewports drawn so far in this frame, in drawing order (n from 0).
int32_t ViewportQTask_GetNumberOfViewports();
const RenderRect* ViewportQTask_GetClippingRectFromID(int32_t n);
QCamera* ViewportQTask_GetQCameraFromID(int32_t n);
// Viewport tasks in existence.
int32_t ViewportQTask_GetNumberOfLiveViewports();

// Called by each viewport with its camera before it draws.
using ViewportQTask_DrawCallbackFn = void (*)(QCamera* camera);
constexpr int32_t VIEWPORTQTASK_MAX_DRAW_CALLBACKS = 15;
// A full table, or a function already registered, ignores the call.
void ViewportQTask_RegisterDrawCallback(ViewportQTask_DrawCallbackFn fn);
// Calls every registered function with the camera, in registration order.
void ViewportQTask_CallDrawCallbacks(QCamera* camera);

// The handlers and the frame-start callback, linked at open.
void* ViewportQTask_RunHandler(QTask* task);
void* ViewportQTask_DeleteHandler(QTask* task);
void* ViewportQTask_DrawHandler(QTask* task);
void ViewportQTask_ClearList();
// The camera-room lookup of a Draw at the eye position.
void ViewPortQTask_FindSector(ViewportQTask* viewport, const Real64x3* eye);
