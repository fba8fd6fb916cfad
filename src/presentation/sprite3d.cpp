/*
 * Registers a task type for 3D sprites built on the dynamic cube object type. On each enter event
 * a sprite projects its world position and half size to the screen and registers a quad of its
 * frame at full colour, with a log depth. A live count, raised in Sprite3D_New and lowered by the
 * delete handler, keeps allocations within the fixed pool. Sprite3D_Open must run before
 * Sprite3D_New, which returns null once the type is closed.
 */
#include "presentation/sprite3d.h"

#include <algorithm>

#include "presentation/qsprite.h"
#include "presentation/transcontext.h"
#include "presentation/viewport.h"
#include "world/world.h"

namespace {

struct Sprite3DModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    uint32_t nLive = 0;
};
Sprite3DModule Sprite3D_t;

void* Sprite3D_EnterHandler(QTask* task, void*) {
    const Sprite3D* s = Sprite3D_Get(task);
    Real32x2 screen{};
    float depth = 0.0f;
    TransContext_ProjectWorldPos(&screen, &depth, &s->tDynCubeObj.tQObj.vPosition);
    // The negated test also rejects zero and NaN depths, so nothing at or behind the eye plane is
    // drawn.
    if (!(depth > 0.0f)) return nullptr;  // behind the camera
    Real32x2 half{};
    const Real32x2 world{s->fHalfWidth, s->fHalfHeight};
    TransContext_ProjectSize(&half, &world, depth);
    // Corners run left-top, right-top, left-bottom, right-bottom; screen (100,50) with half (10,5)
    // gives 90,45 110,45 90,55 110,55.
    const QSpriteCorners corners{screen.x - half.x, screen.y - half.y, screen.x + half.x, screen.y - half.y,
                                 screen.x - half.x, screen.y + half.y, screen.x + half.x, screen.y + half.y};
    QSprite_Register4(s->ptSprite, corners, 255.0f, 255.0f, 255.0f, s->nFrame, s->nRenderFlags,
                      Viewport_GetLogZ(depth));
    return nullptr;
}

void* Sprite3D_DeleteHandler(QTask*) {
    --Sprite3D_t.nLive;
    return nullptr;
}

}  // namespace

void Sprite3D_Open() {
    Sprite3D_t.eType = QTask_NewQTaskType("Sprite3D", sizeof(Sprite3D), DynCubeObj_GetQTaskType(), SPRITE3D_POOL_SIZE);
    QTask_LinkQTaskEventHandlerFn(Sprite3D_t.eType, QTASK_EVENT_ENTER, Sprite3D_EnterHandler);
    // Counts the records given back, however the task goes.
    QTask_LinkQTaskEventHandlerNoContextFn(Sprite3D_t.eType, QTASK_EVENT_DELETE, Sprite3D_DeleteHandler);
    // The count restarts at zero with each open of the type.
    Sprite3D_t.nLive = 0;
}

void Sprite3D_Close() {
    if (Sprite3D_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Sprite3D_t.eType);
    Sprite3D_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType Sprite3D_GetQTaskType() { return Sprite3D_t.eType; }

QTask* Sprite3D_New(World* world, const Real64x3* position, float halfWidth, float halfHeight,
                    const uint32_t colours[3], const QSprite* sprite, uint32_t renderFlags) {
    if (Sprite3D_t.eType == QTASK_TYPE_UNDEFINED || Sprite3D_t.nLive >= SPRITE3D_POOL_SIZE) return nullptr;
    QTask* task = QTask_NewFn(nullptr, Sprite3D_t.eType, nullptr);
    if (!task) return nullptr;
    // The count rises only after a task exists, so a failed allocation leaves it unchanged.
    ++Sprite3D_t.nLive;
    Sprite3D* s = Sprite3D_Get(task);
    s->fHalfWidth = halfWidth;
    s->fHalfHeight = halfHeight;
    for (int32_t i = 0; i < 3; ++i) s->anColour[i] = colours ? colours[i] : 0;
    s->nFrame = 0;
    s->ptSprite = sprite;
    s->nRenderFlags = renderFlags;
    s->tDynCubeObj.tQObj.vPosition = *position;
    // The world radius is the larger half size: halves 3 and 5 give 5.
    if (world) World_RegisterDynCubeObjFirstTimeRadius(world, task, position, std::max(halfWidth, halfHeight), 2);
    return task;
}

void Sprite3D_Delete(World* world, QTask* sprite) {
    if (!sprite) return;
    // The sprite leaves the world before its record goes back to the pool.
    if (world) World_RemoveDynCubeObj(world, sprite);
    QTask_Delete(sprite);
}
