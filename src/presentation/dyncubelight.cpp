/*
 * Point and spot lights as world objects: each is a task of a type derived from the cube-object
 * type, registered with the world at a position and radius, and listed in its kind's collection.
 * When the world triggers a light's enter event, the light is pushed onto the light-source stack,
 * and the leave event removes a light, so a light applies to what is drawn between the two. Open
 * must run before any light is made, since it creates both types and both collections, and Close
 * deletes them in reverse order. Each light keeps the address of its collection slot, so deleting
 * it needs no search.
 */
#include "presentation/dyncubelight.h"

#include <cstring>

#include "foundation/objectvector.h"
#include "presentation/lightsource.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

// Room for the lights one draw takes; more may exist, the draw refuses the rest.
constexpr uint32_t kCollectionSize = 10;

// Shared by both kinds of light; the types are undefined and the collections null outside Open to
// Close.
struct DynCubeLightModule {
    QTaskType eTypePoint = QTASK_TYPE_UNDEFINED;
    QTaskType eTypeSpot = QTASK_TYPE_UNDEFINED;
    QObjectVector* ptPointlightCollection = nullptr;
    QObjectVector* ptSpotlightCollection = nullptr;
};
DynCubeLightModule DynCubeLight_t;

// The light object is read straight from the task's memory, which holds a whole light struct
// because NewType passes that struct's size for the type.
PointlightDynCubeObj* Point(QTask* task) { return reinterpret_cast<PointlightDynCubeObj*>(task); }
SpotlightDynCubeObj* Spot(QTask* task) { return reinterpret_cast<SpotlightDynCubeObj*>(task); }

void* DynCubeLight_PointlightEnterHandler(QTask* task, void* /*context*/) {
    const PointlightDynCubeObj* p = Point(task);
    // Reads the position held in the embedded object rather than a copy in the light, so a move
    // made through the world is seen here.
    Lightsource_NewPointlight(&p->tDynCubeObj.tQObj.vPosition, &p->vColour, p->fRadius);
    return nullptr;
}

void* DynCubeLight_SpotlightEnterHandler(QTask* task, void* /*context*/) {
    const SpotlightDynCubeObj* s = Spot(task);
    Lightsource_NewSpotlight(&s->tDynCubeObj.tQObj.vPosition, &s->vColour, s->fRadius, &s->vDirection,
                             s->fConeAngle);
    return nullptr;
}

// Shared by both kinds of light; Lightsource_DeleteLight takes no argument, so which light goes is
// up to the light-source stack's own order.
void* DynCubeLight_LeaveHandler(QTask* /*task*/, void* /*context*/) {
    Lightsource_DeleteLight();
    return nullptr;
}

// Fills the camera target from the object's stored position and bounding radius, with zero
// velocity and identity orientation; the name is copied only when the caller supplied a buffer.
void FillCameraTarget(QTask* task, void* context, const char* name) {
    auto* info = static_cast<CameraTargetInfo*>(context);
    const QObj* o = QObj_Get(task);
    info->vPosition = o->vPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    info->fDistance = o->fRadius;
    if (info->zName) std::strcpy(info->zName, name);
}

void* DynCubeLight_PointlightGetCameraTargetHandler(QTask* task, void* context) {
    FillCameraTarget(task, context, "Pointlight");
    return nullptr;
}
void* DynCubeLight_SpotlightGetCameraTargetHandler(QTask* task, void* context) {
    FillCameraTarget(task, context, "Spotlight");
    return nullptr;
}

// Each type derives from the cube-object type with room for size bytes; only the enter and
// camera-target handlers differ between point and spot lights.
QTaskType NewType(const char* name, uint32_t size, QTaskEventFn enter, QTaskEventFn cameraTarget) {
    const QTaskType type = QTask_NewQTaskType(name, size, DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, enter);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_LEAVE, DynCubeLight_LeaveHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, cameraTarget);
    return type;
}

// Appends a slot to the collection, stores the task in it and returns the slot's address for the
// light's pptEntry.
QTask** NewEntry(QObjectVector* collection, QTask* task) {
    auto* entry = static_cast<QTask**>(QObjectVector_NewElement(collection));
    *entry = task;
    return entry;
}

// The world drops the object before the task is freed; the collection slot goes in between, found
// through the address saved at creation.
void DeleteLight(World* world, QTask* light, QObjectVector* collection, QTask** entry) {
    World_RemoveDynCubeObj(world, light);
    QObjectVector_DeleteElement(collection, entry);
    QTask_Delete(light);
}

// Null for a null collection, a negative index or one at or past the size, e.g. index 3 when three
// lights exist.
QTask* Element(const QObjectVector* collection, int32_t index) {
    if (!collection || index < 0 || static_cast<uint32_t>(index) >= QObjectVector_GetSize(collection)) return nullptr;
    return *static_cast<QTask**>(QObjectVector_GetElement(collection, static_cast<uint32_t>(index)));
}

}  // namespace

void DynCubeLight_Open() {
    DynCubeLight_t.eTypePoint = NewType("PointlightDynCubeObj", sizeof(PointlightDynCubeObj),
                                        DynCubeLight_PointlightEnterHandler,
                                        DynCubeLight_PointlightGetCameraTargetHandler);
    DynCubeLight_t.eTypeSpot = NewType("SpotlightDynCubeObj", sizeof(SpotlightDynCubeObj),
                                       DynCubeLight_SpotlightEnterHandler,
                                       DynCubeLight_SpotlightGetCameraTargetHandler);
    // A fixed size would make the eleventh light of a kind fatal; the draw
    // already refuses lights beyond what it takes.
    DynCubeLight_t.ptPointlightCollection =
        QObjectVector_New(sizeof(QTask*), alignof(QTask*), kCollectionSize, kCollectionSize, 0);
    DynCubeLight_t.ptSpotlightCollection =
        QObjectVector_New(sizeof(QTask*), alignof(QTask*), kCollectionSize, kCollectionSize, 0);
}

void DynCubeLight_Close() {
    QObjectVector_Delete(DynCubeLight_t.ptSpotlightCollection);
    QObjectVector_Delete(DynCubeLight_t.ptPointlightCollection);
    // Null and undefined after Close, so the type getters answer QTASK_TYPE_UNDEFINED until the
    // next Open.
    DynCubeLight_t.ptSpotlightCollection = DynCubeLight_t.ptPointlightCollection = nullptr;
    QTask_DeleteQTaskType(DynCubeLight_t.eTypeSpot);
    QTask_DeleteQTaskType(DynCubeLight_t.eTypePoint);
    DynCubeLight_t.eTypeSpot = DynCubeLight_t.eTypePoint = QTASK_TYPE_UNDEFINED;
}

QTaskType DynCubeLight_GetQTaskTypePointlight() { return DynCubeLight_t.eTypePoint; }
QTaskType DynCubeLight_GetQTaskTypeSpotlight() { return DynCubeLight_t.eTypeSpot; }

// The position is not kept in the light fields; it goes to the world registration with the radius,
// which serves both as the light radius and as the first bounding radius.
QTask* DynCubeLight_NewPointlight(World* world, const Real64x3* position, const Real32x3* colour, float radius) {
    QTask* task = QTask_NewFn(nullptr, DynCubeLight_t.eTypePoint, nullptr);
    // The cube-object part is set up before the light fields are written and before the world
    // registration.
    World_InitDynCubeObj(task);
    PointlightDynCubeObj* p = Point(task);
    p->pptEntry = NewEntry(DynCubeLight_t.ptPointlightCollection, task);
    p->vColour = *colour;
    p->fRadius = radius;
    World_RegisterDynCubeObjFirstTimeRadius(world, task, position, radius, DYNCUBEOBJ_REGISTRATION_CLASS);
    return task;
}

QTask* DynCubeLight_NewSpotlight(World* world, const Real64x3* position, const Real32x3* colour, float radius,
                                 const Real32x3* direction, float coneAngle) {
    QTask* task = QTask_NewFn(nullptr, DynCubeLight_t.eTypeSpot, nullptr);
    World_InitDynCubeObj(task);
    SpotlightDynCubeObj* s = Spot(task);
    s->pptEntry = NewEntry(DynCubeLight_t.ptSpotlightCollection, task);
    s->vColour = *colour;
    s->fRadius = radius;
    s->vDirection = *direction;
    s->fConeAngle = coneAngle;
    World_RegisterDynCubeObjFirstTimeRadius(world, task, position, radius, DYNCUBEOBJ_REGISTRATION_CLASS);
    return task;
}

void DynCubeLight_DeletePointlight(World* world, QTask* light) {
    DeleteLight(world, light, DynCubeLight_t.ptPointlightCollection, Point(light)->pptEntry);
}
void DynCubeLight_DeleteSpotlight(World* world, QTask* light) {
    DeleteLight(world, light, DynCubeLight_t.ptSpotlightCollection, Spot(light)->pptEntry);
}

// The radius lives in two places, the light's field read by the enter handler and the world
// object's radius, and this call updates both together.
void DynCubeLight_SetPointlightPosAndRadius(World* world, QTask* light, const Real64x3* position, float radius) {
    Point(light)->fRadius = radius;
    World_MoveDynCubeObjRadius(world, light, position, radius);
}
void DynCubeLight_SetSpotlightPosAndRadius(World* world, QTask* light, const Real64x3* position, float radius) {
    Spot(light)->fRadius = radius;
    World_MoveDynCubeObjRadius(world, light, position, radius);
}

// Counts every light of the kind in the collection, which may exceed kCollectionSize; the draw
// takes only what it has room for.
int32_t DynCubeLight_GetNumPointlights() {
    return static_cast<int32_t>(QObjectVector_GetSize(DynCubeLight_t.ptPointlightCollection));
}
int32_t DynCubeLight_GetNumSpotlights() {
    return static_cast<int32_t>(QObjectVector_GetSize(DynCubeLight_t.ptSpotlightCollection));
}
QTask* DynCubeLight_GetPointlight(int32_t index) { return Element(DynCubeLight_t.ptPointlightCollection, index); }
QTask* DynCubeLight_GetSpotlight(int32_t index) { return Element(DynCubeLight_t.ptSpotlightCollection, index); }
