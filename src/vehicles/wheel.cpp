/*
 * Implements the wheel part, a rigid magic object made in a vehicle's part container. On a car,
 * each wheel binds at create the next of the car type's wheel entries and, through that entry,
 * finds its collision point. The run handler turns ground or engine speed into a smoothed spin,
 * sets steering and sinks the point of a damaged wheel. The attachment handler then places and
 * turns the wheel from that point, its spin and its steering. On other vehicles a wheel spins with
 * the first control.
 */
#include "vehicles/wheel.h"

#include <cmath>

#include "ai/aidetection.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "models/attach.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "physics/physicsobjtype.h"
#include "vehicles/car.h"
#include "script/symbol.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_WHEEL";
// Below one centimetre a tick a wheel on the ground does not turn.
constexpr float kLeastGroundSpeed = 40.96f;
// The driven wheel's free spin: thrust x g x engine force / driven wheels x 0.6.
constexpr float kFreeSpinFactor = 44.600887f;

QTaskType Wheel_eQTaskType = QTASK_TYPE_UNDEFINED;

// Gives false for a null task or an undefined base type.
bool IsDerived(const QTask* task, QTaskType base) {
    return task && base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, base);
}

QTask* OwnerOf(QTask* wheel) { return Wheel_Get(wheel)->tMagicObj.ptOwner; }

// The car whose wheel entry the part shows; null on other vehicles and for
// a part bound to no entry.
QTask* BoundCar(QTask* wheel, const CarTypeWheel** entry) {
    QTask* owner = OwnerOf(wheel);
    if (!Car_IsCar(owner)) return nullptr;
    const CarTypeBlock* type = Car_GetCarType(owner);
    const int32_t i = Wheel_Get(wheel)->nIndex;
    // Entries beyond the type's wheel count, or the -1 of an unbound part, give null and leave
    // *entry untouched.
    if (!type || i < 0 || i >= type->nWheels) return nullptr;
    *entry = &type->atWheel[i];
    return owner;
}

// The collision point a wheel entry names: -1 none, -10 and below the
// display points 0, 1, ...; -9 to -1 address nothing.
int32_t PointOf(const CarTypeWheel& e) {
    if (e.nCollPoint >= 0) return e.nCollPoint;
    if (e.nCollPoint <= CAR_DISPLAY_POINT_BASE) return CAR_DISPLAY_POINT_BASE - e.nCollPoint;
    return -1;
}

// The wheel's own block, held in its physics type's extension; null when no type was found by
// model name.
const WheelTypeBlock* TypeBlock(const Wheel* w) {
    return w->ptType ? static_cast<const WheelTypeBlock*>(w->ptType->pExtension) : nullptr;
}

}  // namespace

QTaskType Wheel_GetQTaskType() { return Wheel_eQTaskType; }

void* Wheel_CreateHandler(QTask* wheel, void* context) {
    // The base create runs first. The wheel then takes its physics type by the record's model name
    // and starts unspun, unsteered, undamaged and unbound (-1).
    QTask_TriggerBaseHandler(wheel, Wheel_eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    Wheel* w = Wheel_Get(wheel);
    w->ptType = record && record->zModelName ? PhysicsObjType_FindType(record->zModelName) : nullptr;
    w->fSpinRate = w->fDamage = w->fSpinAngle = w->fSteering = 0.0f;
    w->tMagicObj.ptOwner = record ? record->ptOwner : nullptr;
    w->nIndex = -1;
    QTask* owner = w->tMagicObj.ptOwner;
    if (Car_IsCar(owner)) {
        // Parts bind the entries in creation order from 0.
        Car* car = Car_Get(owner);
        w->nIndex = car->nNextWheelPart++;
        const CarTypeBlock* type = Car_GetCarType(owner);
        // The entry is enabled only for an index within both the type's wheels and CAR_MAX_WHEELS,
        // and never for a type with rigid wheels. The index counts up even when nothing is
        // enabled, so a ninth part on a car type of eight wheels gets index 8 and binds nothing.
        if (type && w->nIndex < type->nWheels && w->nIndex < CAR_MAX_WHEELS && !type->isRigidWheels)
            car->atWheel[w->nIndex].isEnabled = 1;
    }
    w->isDeleteRequest = 0;
    return nullptr;
}

void* Wheel_DeleteHandler(QTask* wheel) {
    Wheel* w = Wheel_Get(wheel);
    QTask* owner = w->tMagicObj.ptOwner;
    // For an index the type still covers, the car's wheel count drops by one, never below 0, and
    // the entry is disabled. The part then leaves its world if it is in one.
    if (Car_IsCar(owner) && w->nIndex >= 0 && w->nIndex < CAR_MAX_WHEELS) {
        Car* car = Car_Get(owner);
        const CarTypeBlock* type = Car_GetCarType(owner);
        if (type && w->nIndex < type->nWheels) {
            if (car->nWheels > 0) --car->nWheels;
            car->atWheel[w->nIndex].isEnabled = 0;
        }
    }
    if (World* world = ModelObj_Get(wheel)->ptWorld) World_RemoveDynCubeObj(world, wheel);
    return nullptr;
}

void* Wheel_RunHandler(QTask* wheel) {
    Wheel* w = Wheel_Get(wheel);
    QTask* owner = OwnerOf(wheel);
    // A wheel whose owner is not a vehicle returns before its delete request is checked.
    if (!IsDerived(owner, Vehicle_GetQTaskType())) return nullptr;
    if (w->isDeleteRequest) {
        QTask_Delete(wheel);
        return nullptr;
    }
    const Vehicle* v = Vehicle_Get(owner);
    const CarTypeWheel* e = nullptr;
    const WheelTypeBlock* wt = TypeBlock(w);
    if (QTask* carTask = BoundCar(wheel, &e)) {
        Car* car = Car_Get(carTask);
        PhysicsObj& po = car->tVehicle.tPhysicsObj;
        const CarTypeBlock* type = Car_GetCarType(carTask);
        const int32_t p = PointOf(*e);
        float s = 0.0f;
        if (p >= 0 && p < PHYSICSOBJ_MAX_COLL_POINTS && po.atCollPoint[p].isInContact) {
            Real32x3 velocity;
            Physics_GetPointVelocity(&velocity, &po.tPhysics, &po.atCollPoint[p].vLocalPosition);
            s = Real32x3_Len(&velocity);
            if (s < kLeastGroundSpeed) s = 0.0f;
        } else if (e->isDriven && car->nDrivenWheels > 0) {
            s = v->afControl[0] * kFreeSpinFactor * type->tVehicle.afValue[7] /
                static_cast<float>(car->nDrivenWheels) * 0.6f;
        }
        if (type->isCrawler && p >= 0) s *= Wheel_GetCrawlerSpeedScale(carTask, p);
        const float radius = wt && wt->fRadius != 0.0f ? wt->fRadius : 1.0f;
        // Spin eases toward speed over radius and keeps 70% of the old rate: from 0, with speed
        // 100 and radius 50, the rate goes to 0.6 and then 1.02. A missing or zero radius counts
        // as 1.
        w->fSpinRate = w->fSpinRate * 0.7f + s / radius * 0.3f;
        // Control 3, times the entry's maximum in degrees, gives the negated steering in radians:
        // 0.5 with a 30-degree maximum gives about -0.262.
        if (e->isSteering) w->fSteering = -(v->afControl[3] * e->fMaxSteering * REAL32_PI / 180.0f);
        // Each tick, a damaged wheel's collision point steps toward the sink depth by damage times
        // that depth.
        if (w->fDamage != 0.0f && e->nCollPoint >= 0 && wt)
            Wheel_MoveCollPoint(carTask, e->nCollPoint, w->fDamage * wt->fSinkDepth, wt->fSinkDepth);
    } else {
        w->fSpinRate = v->afControl[0];
    }
    // Brake and damage override the rate after it is computed. Damage also resets the angle, so a
    // damaged wheel holds still.
    if (v->isBrake) w->fSpinRate = 0.0f;
    if (w->fDamage != 0.0f) w->fSpinRate = w->fSpinAngle = 0.0f;
    // The angle falls by the rate each tick, and the children run only after the wheel's own state
    // is set.
    w->fSpinAngle -= w->fSpinRate;
    QTask_TriggerQTaskEventChildrenNoContext(wheel, QTASK_EVENT_RUN);
    return nullptr;
}

// Moves the point's local z one step toward vertex z plus depth minus the type's wheel drop, but
// only while z is nearer the vertex than depth plus drop. With vertex z 0, drop 100, depth 50, z
// -100 and step 20: 100.001 < 150, the target is -50, and z becomes -80.
void Wheel_MoveCollPoint(QTask* car, int32_t point, float step, float depth) {
    if (!Car_IsCar(car) || point < 0 || point >= PHYSICSOBJ_MAX_COLL_POINTS) return;
    const CarTypeBlock* type = Car_GetCarType(car);
    PhysicsObj& po = Car_Get(car)->tVehicle.tPhysicsObj;
    if (!type || !po.ptType || point >= po.ptType->nPoints) return;
    float& z = po.atCollPoint[point].vLocalPosition.z;
    Real64x3 vertex;
    GameFunctions_GetMagicVertexLocal(&vertex, car, po.ptType->atPoint[point].nMagicVertex);
    const float m = static_cast<float>(vertex.z);
    const float drop = type->fWheelDrop;
    if (!(std::fabs(m - z) + 0.001f < depth + drop)) return;
    const float target = depth + m - drop;
    if (z < target)
        z = z + step > target ? target : z + step;
    else if (z > target)
        z = z - step < target ? target : z - step;
    // Set whenever the range test passes, even when z already equals the target.
    po.isKicked = 1;
}

void* Wheel_UpdateAttachmentHandler(QTask* wheel) {
    ModelObj* o = ModelObj_Get(wheel);
    Wheel* w = Wheel_Get(wheel);
    // Binds to the parent on first use. If there is still no parent position or orientation, the
    // wheel is not moved.
    if (!o->tAttach.ptParentPosition) ModelObj_AttachToParent(wheel, nullptr);
    const AttachLink& link = o->tAttach;
    if (!link.ptParentPosition || !link.ptParentOrientation) return nullptr;
    Real32x3 local = o->vRelativePosition;
    const CarTypeWheel* e = nullptr;
    // A bound car wheel sits at its collision point, raised by the shown compression and the
    // wheel's radius and lowered by the type's wheel drop. Other wheels keep their relative
    // position.
    if (QTask* carTask = BoundCar(wheel, &e)) {
        const int32_t p = PointOf(*e);
        if (p >= 0 && p < PHYSICSOBJ_MAX_COLL_POINTS) {
            const PhysicsObjCollPoint& c = Car_Get(carTask)->tVehicle.tPhysicsObj.atCollPoint[p];
            const WheelTypeBlock* wt = TypeBlock(w);
            local = c.vLocalPosition;
            local.z += c.fShownCompression + (wt ? wt->fRadius : 0.0f) - Car_GetCarType(carTask)->fWheelDrop;
        }
    }
    const Real32x9& parent = *link.ptParentOrientation;
    Real32x3 offset;
    // The local offset is turned by the parent's orientation before it is added to the parent's
    // position.
    Real32x9_MulReal32x3(&offset, &parent, &local);
    const Real64x3 at{link.ptParentPosition->x + offset.x, link.ptParentPosition->y + offset.y,
                      link.ptParentPosition->z + offset.z};
    // In a world, the move goes through the world with the wheel's radius; outside one, only the
    // position is set.
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, wheel, &at, RigidDynCubeObj_GetRadius(wheel));
    else
        QObj_Get(wheel)->vPosition = at;
    Real32x9 turned;
    // The relative orientation is turned by the spin angle and the steering and then placed under
    // the parent's orientation; the wheel's own attachments follow.
    Real32x9_Rotate(&turned, &o->mRelativeOrientation, w->fSpinAngle, 0.0f, w->fSteering);
    Real32x9_Multiply(&o->mOrientation, &parent, &turned);
    ModelObj_UpdateAttachments(wheel);
    return nullptr;
}

void* Wheel_WeaponHitHandler(QTask*, void*) { return nullptr; }
void* Wheel_ExplosionHitHandler(QTask*, void*) { return nullptr; }

// Frees the wheel block and clears the pointer, so a repeated delete frees nothing.
void* Wheel_PhysicsObjTypeDeleteHandler(QTask*, void* context) {
    auto* entry = static_cast<PhysicsObjType*>(context);
    if (entry->pExtension) Mem_DeAlloc(entry->pExtension);
    entry->pExtension = nullptr;
    return nullptr;
}

// The wheel does not block a line of sight that it looks along or is the target of, nor one its
// owner looks along. It blocks every other line of sight.
void* Wheel_AILineOfSightHandler(QTask* wheel, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    const bool own = filter->ptLooker == wheel || filter->ptTarget == wheel || filter->ptLooker == OwnerOf(wheel);
    filter->isBlocking = own ? 0 : 1;
    return nullptr;
}

void Wheel_SetDamageModel(QTask* wheel) {
    const WheelTypeBlock* wt = TypeBlock(Wheel_Get(wheel));
    const char* name = wt ? wt->zDamageModel : "";
    LODVirModel* model = MTP_GetLODVirModelExists(name);
    // Failing to find a model by the type block's damage model name is fatal.
    if (!model) LDebug_Fatal("VirModel \"%s\" not available", name);
    RigidDynCubeObj_SetLODVirModel(wheel, model);
}

void Wheel_Open() {
    // Registers the type under the rigid magic object type and publishes it as a script constant
    // and in the magic object task-type list.
    const QTaskType type = Wheel_eQTaskType =
        QTask_NewQTaskType("Wheel", sizeof(Wheel), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Wheel_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Wheel_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Wheel_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), Wheel_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), Wheel_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), Wheel_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(),
                                  Wheel_PhysicsObjTypeDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, AIDetection_GetLineOfSightQTaskEvent(), Wheel_AILineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_NEXT_Z, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_TRACE_LINES, nullptr);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

// Removes the script symbol only if it exists, then removes the type. The undefined value left
// behind means a second Close removes nothing.
void Wheel_Close() {
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (Wheel_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Wheel_eQTaskType);
    Wheel_eQTaskType = QTASK_TYPE_UNDEFINED;
}
