/*
 * Implements the abstract vehicle task type. Open registers it under the physics object type,
 * links its handlers, an area criterion and two events on the base task type, and Close undoes
 * them. Derived types call Create, Init, Run and Delete, which build, run and remove a container
 * of parts made at the model's attach points. Parts reach the vehicle's movement of the tick
 * through a parent-velocity pointer that is set both at create and on attach. The keyframe
 * handlers write and read one fixed-layout block per vehicle. The remaining functions give parts
 * and derived types friction, line of sight and event forwarding.
 */
#include "vehicles/vehicle.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ai/aidetection.h"
#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "levelobjects/areaactivateqtask.h"
#include "models/animtask.h"
#include "models/attach.h"
#include "models/magicobjcontainer.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "physics/physicsobjtype.h"
#include "vehicles/vehicletype.h"
#include "world/dyncubeobj.h"
#include "world/gamefunctions.h"
#include "world/qobj.h"

namespace {

constexpr char kCriteria[] = "CRITERIA_VEHICLE";

// Module state shared by every function here. The default values mark what Open has not made yet,
// so Close can tell what exists.
struct VehicleModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eHitZoneDestroyed = QTASK_EVENT_NULL;
    QTaskEvent eTraceHitZone = QTASK_EVENT_NULL;
    int32_t nCriteriaBit = -1;
    QTaskList* ptList = nullptr;
};
VehicleModule Vehicle_t;

// Abstract: a derived type that forgot its own handler stops here.
void* CreateHandler(QTask*, void*) { LDebug_Fatal("Vehicle create handler must be overloaded"); }
void* DeleteHandler(QTask*) { LDebug_Fatal("Vehicle delete handler must be overloaded"); }
void* RunHandler(QTask*) { LDebug_Fatal("Vehicle run handler must be overloaded"); }

// Reports the size of the vehicle block through the int32_t the context points to: 280 bytes, by
// the header's static_assert.
void* GetTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(VehicleTypeBlock));
    return nullptr;
}

// Sets every control value and its target to 0 and releases the brake. Create and Init both call
// it.
void ClearControls(Vehicle* v) {
    for (int32_t i = 0; i < VEHICLE_CONTROLS; ++i) v->afControl[i] = v->afTarget[i] = 0.0f;
    v->isBrake = 0;
}

// Fields of the keyframe in order, each 4 or 8 bytes in the machine's order:
// the block lives only in memory with the replay that wrote it.
template <typename T>
uint8_t* Put(uint8_t* out, T value) {
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}
template <typename T>
const uint8_t* Take(const uint8_t* in, T* value) {
    std::memcpy(value, in, sizeof *value);
    return in + sizeof *value;
}

}  // namespace

// Adds one to count->nCount for each listed vehicle whose position lies in the area, without
// resetting the count first. With no list the count is left as it was.
void Vehicle_AeraActivateCB(AreaCriteriaCount* count) {
    const QTaskList* list = Vehicle_GetQTaskList();
    if (!list) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* v = QTaskList_Get(list, i);
        if (AreaActivateQTask_IsInsideArea(count->ptArea, &QObj_Get(v)->vPosition)) ++count->nCount;
    }
}

void Vehicle_Open() {
    VehicleModule& m = Vehicle_t;
    // The type is sized for a whole Vehicle and has the physics object type as its base.
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("Vehicle", sizeof(Vehicle), PhysicsObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, Vehicle_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, RigidDynCubeObj_CollisionEvalHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), Vehicle_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(),
                                  Vehicle_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(), GetTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), Vehicle_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), Vehicle_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, Attach_GetAttachEvent(), Vehicle_AttachHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), nullptr);
    // The criterion's bit is kept so Close can remove it; Vehicle_AeraActivateCB answers the
    // criterion.
    m.nCriteriaBit = AreaActivateQTask_RegisterCriteria(kCriteria, Vehicle_AeraActivateCB);
    m.eHitZoneDestroyed = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "HitZoneDestroyed");
    m.eTraceHitZone = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "TraceHitZone");
}

// Releases in the reverse of Open's order, each item only if Open made it, and then restores the
// defaults. A second Close therefore releases nothing.
void Vehicle_Close() {
    VehicleModule& m = Vehicle_t;
    if (m.eTraceHitZone != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eTraceHitZone);
    if (m.eHitZoneDestroyed != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eHitZoneDestroyed);
    if (m.nCriteriaBit >= 0) AreaActivateQTask_RemoveCriteria(m.nCriteriaBit);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // A list set by hand outlives the type.
    QTaskList* list = m.ptList;
    m = VehicleModule{};
    m.ptList = list;
}

QTaskType Vehicle_GetQTaskType() { return Vehicle_t.eQTaskType; }
QTaskEvent Vehicle_GetHitZoneDestroyedQTaskEvent() { return Vehicle_t.eHitZoneDestroyed; }
QTaskEvent Vehicle_GetTraceHitZoneQTaskEvent() { return Vehicle_t.eTraceHitZone; }

void Vehicle_SetQTaskList(QTaskList* list) { Vehicle_t.ptList = list; }
// A list set with Vehicle_SetQTaskList takes precedence. Until one is set, or after it is set to
// null, the game functions' list is used.
QTaskList* Vehicle_GetQTaskList() { return Vehicle_t.ptList ? Vehicle_t.ptList : GameFunctions_GetVehicleQTaskList(); }

// The physics object is built first. The model's parent-velocity pointer is aimed at this
// vehicle's last movement before the parts are created, and the controls start at zero.
void Vehicle_Create(QTask* vehicle) {
    PhysicsObj_Create(vehicle);
    Vehicle* v = Vehicle_Get(vehicle);
    // Parts and riders read the vehicle's movement of the tick.
    ModelObj_Get(vehicle)->tAttach.ptParentVelocity = &v->tPhysicsObj.vLastMovement;
    Vehicle_CreateAttachObjects(vehicle);
    ClearControls(v);
}

// Clears the controls again, so Init may follow Create or a run and still leave every control at
// 0.
void Vehicle_Init(QTask* vehicle) {
    DynCubeObj_Get(vehicle)->nDrawCallQueue = 7;
    ClearControls(Vehicle_Get(vehicle));
}

// Runs the parts by sending the run event to the container. A vehicle without a container runs
// nothing here.
void Vehicle_Run(QTask* vehicle) {
    if (QTask* container = ModelObj_Get(vehicle)->ptContainer) QTask_TriggerQTaskEventNoContext(container, QTASK_EVENT_RUN);
}

// Parts are removed before the physics object, the reverse of Create's order.
void Vehicle_Delete(QTask* vehicle) {
    Vehicle_DeleteAttachObjects(vehicle);
    PhysicsObj_Delete(vehicle);
}

// Always leaves a fresh container owned by this vehicle; calling it again drops the earlier
// container.
void Vehicle_CreateAttachObjects(QTask* vehicle) {
    ModelObj* o = ModelObj_Get(vehicle);
    // A container the model made when it was set goes: the parts are made here.
    if (o->ptContainer) QTask_Delete(o->ptContainer);
    o->ptContainer = MagicObjContainer_New(nullptr, vehicle);
    ModelObj_CreateAttachObjects(vehicle, o->ptContainer, vehicle, 0, 1);
}

// Clearing the pointer lets a later call, or Create, see that there is no container left to
// delete.
void Vehicle_DeleteAttachObjects(QTask* vehicle) {
    ModelObj* o = ModelObj_Get(vehicle);
    if (o->ptContainer) QTask_Delete(o->ptContainer);
    o->ptContainer = nullptr;
}

// Vehicle_RestoreKeyframeHandler reads back exactly this order and these widths, so the two must
// change together. Velocity 12 bytes, position 24, matrix 36, controls 16 and targets 16 make 104,
// which with a 4-byte counter gives VEHICLE_KEYFRAME_SIZE, 108.
void* Vehicle_SaveKeyframeHandler(QTask* vehicle, void* context) {
    const auto* record = static_cast<const AnimKeyframeSave*>(context);
    const Vehicle* v = Vehicle_Get(vehicle);
    const Real32x3& velocity = v->tPhysicsObj.tPhysics.vVelocity;
    const Real64x3& at = QObj_Get(vehicle)->vPosition;
    const Real32x9& m = ModelObj_Get(vehicle)->mOrientation;
    uint8_t* out = record->pCursor;
    for (float f : {velocity.x, velocity.y, velocity.z}) out = Put(out, f);
    for (double d : {at.x, at.y, at.z}) out = Put(out, d);
    for (float f : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22}) out = Put(out, f);
    out = Put(out, m.nOperations);
    for (float f : v->afControl) out = Put(out, f);
    for (float f : v->afTarget) out = Put(out, f);
    // The caller may also ask for the saved position; a null pvPosition skips it.
    if (record->pvPosition) *record->pvPosition = at;
    return nullptr;
}

// Reads the block in Save's layout. The restored orientation and controls replace the current ones
// outright.
void* Vehicle_RestoreKeyframeHandler(QTask* vehicle, void* context) {
    const auto* record = static_cast<const AnimKeyframeRestore*>(context);
    Vehicle* v = Vehicle_Get(vehicle);
    Physics& p = v->tPhysicsObj.tPhysics;
    Real32x9& m = ModelObj_Get(vehicle)->mOrientation;
    const uint8_t* in = record->pCursor;
    for (float* f : {&p.vVelocity.x, &p.vVelocity.y, &p.vVelocity.z}) in = Take(in, f);
    in += 3 * sizeof(double);  // the replay places the vehicle itself
    for (float* f : {&m.m00, &m.m01, &m.m02, &m.m10, &m.m11, &m.m12, &m.m20, &m.m21, &m.m22}) in = Take(in, f);
    in = Take(in, &m.nOperations);
    for (float& f : v->afControl) in = Take(in, &f);
    for (float& f : v->afTarget) in = Take(in, &f);
    // Called after the velocity is written, so it works from the restored value.
    Physics_UpdateSpeedApproximation(&p);
    return nullptr;
}

// Hands the argument list and the read position to the vehicle-type reader, which advances
// nNextArg past what it consumed.
void* Vehicle_ParsePhysicsObjTypeHandler(QTask*, void* context) {
    auto* request = static_cast<PhysicsObjTypeParseRequest*>(context);
    VehicleType_DefineVehicleType(static_cast<VehicleTypeBlock*>(request->pExtension), &request->nNextArg,
                                  request->ptArgs);
    return nullptr;
}

// The rigid answer passes registration on to the parts in the container.
void* Vehicle_RegisterHandler(QTask* vehicle, void* context) {
    // Registering an already registered vehicle, or removing one that is not registered, returns
    // null without calling the rigid handler. A repeated call therefore reaches the rigid handler
    // only once.
    if (DynCubeObj_IsRegistered(vehicle)) return nullptr;
    return RigidDynCubeObj_RegisterHandler(vehicle, context);
}

void* Vehicle_RemoveHandler(QTask* vehicle, void* context) {
    if (!DynCubeObj_IsRegistered(vehicle)) return nullptr;
    return RigidDynCubeObj_RemoveHandler(vehicle, context);
}

void* Vehicle_AttachHandler(QTask* vehicle, void* context) {
    // The base handler runs first and its answer is returned. Any parent velocity it set is then
    // replaced with this vehicle's last movement, matching what Create sets.
    void* answer = QTask_TriggerBaseHandler(vehicle, Vehicle_t.eQTaskType, Attach_GetAttachEvent(), context);
    static_cast<AttachLink*>(context)->ptParentVelocity = &Vehicle_Get(vehicle)->tPhysicsObj.vLastMovement;
    return answer;
}

// The camera distance is the rigid radius. A name buffer, when one is given, is cleared to an
// empty string.
void* Vehicle_GetCameraTargetInfoHandler(QTask* vehicle, void* context) {
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = QObj_Get(vehicle)->vPosition;
    info->vVelocity = Vehicle_Get(vehicle)->tPhysicsObj.tPhysics.vVelocity;
    info->mOrientation = ModelObj_Get(vehicle)->mOrientation;
    info->fDistance = RigidDynCubeObj_GetRadius(vehicle);
    if (info->zName) info->zName[0] = 0;
    return nullptr;
}

void Vehicle_AddCollPointFriction(QTask* vehicle, int32_t slot, float steering, float load, float factor) {
    // Slots out of range, and points that are not both in use and in contact, add nothing.
    if (slot < 0 || slot >= PHYSICSOBJ_MAX_COLL_POINTS) return;
    PhysicsObj* p = &Vehicle_Get(vehicle)->tPhysicsObj;
    const PhysicsObjCollPoint& c = p->atCollPoint[slot];
    if (!c.isInUse || !c.isInContact) return;
    Physics& ph = p->tPhysics;
    const Real32x9& m = p->tRigid.tModelObj.mOrientation;
    // The point's velocity in the body frame, against the steered axes.
    Real32x3 r;
    Real32x9_MulReal32x3(&r, &m, &c.vLocalPosition);
    Real32x3 world, local;
    Physics_GetPointVelocity(&world, &ph, &r);
    // Multiplying by the transposed orientation takes the world velocity back into the body frame.
    Real32x9_MulTransposedReal32x3(&local, &m, &world);
    const float cs = std::cos(steering), sn = std::sin(steering);
    // The steered axes are the body's x and y turned by the steering angle about z; at steering 0
    // they are (1,0,0) and (0,1,0).
    const Real32x3 x = {cs, sn, 0.0f}, y = {-sn, cs, 0.0f};
    const float scale = load * factor * ph.fMass;
    // Each force opposes the velocity along its axis, x with fFrictionX and y with fFriction. With
    // steering 0, body velocity (2,0,0), fFrictionX 0.5, load 1, factor 1 and mass 100, fx is -100
    // and fy is 0.
    const float fx = -Real32x3_DotProduct(&local, &x) * c.fFrictionX * scale;
    const float fy = -Real32x3_DotProduct(&local, &y) * c.fFriction * scale;
    PhysicsPointForce f;
    // The two axis forces are summed back into body x and y. Force and point both have z 0, so
    // this friction acts only in the body's horizontal plane.
    f.vForce = {x.x * fx + y.x * fy, x.y * fx + y.y * fy, 0.0f};
    f.vPoint = {c.vLocalPosition.x, c.vLocalPosition.y, 0.0f};
    Physics_AddPointForce(&ph, &f);
}

void Vehicle_PassToOwner(QTask* owner, QTaskEvent event, void* context) {
    // Nothing is sent to a null owner, or to one whose type has no context handler for the event.
    if (owner && QTask_GetHandler(event, owner->nType).pfContext) QTask_TriggerQTaskEvent(owner, event, context);
}

// A null filter is left alone. Otherwise isBlocking becomes 0 when the part or its owner is the
// filter's owner or looker, or when the part is the target, and 1 in every other case.
void Vehicle_PartLineOfSight(QTask* part, QTask* owner, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    if (!filter) return;
    const bool isLooking = filter->ptOwner == part || filter->ptLooker == part ||
                           (owner && (filter->ptOwner == owner || filter->ptLooker == owner));
    filter->isBlocking = isLooking || filter->ptTarget == part ? 0 : 1;
}
