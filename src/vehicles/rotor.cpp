/*
 * Rotors are rigid magic parts of a vehicle that turn the vehicle's first control, its thrust,
 * into forces. Each rotor's settings come from a physics-object type made for this task type, read
 * from six script arguments into an extension block. Each run, a main rotor adds lift scaled by
 * weight. While the vehicle touches nothing, a main or tail rotor adds a sideways push. The spin
 * angle also advances. Entering registers a draw primitive naming the rotor. Open and Close create
 * and remove the task type, the primitive type and the script constant together.
 */
#include "vehicles/rotor.h"

#include <cmath>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "objects/bullethole.h"
#include "physics/physicsobj.h"
#include "physics/physicsobjtype.h"
#include "vehicles/vehicle.h"
#include "presentation/primitive.h"
#include "presentation/screen.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_ROTOR";

struct RotorModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    // -1 marks a primitive type not yet created; Close restores it.
    int32_t ePrimType = -1;
};
RotorModule Rotor_t;

// What a rotor draws with: a primitive naming it.
struct RotorPrimitive {
    Primitive tHeader;
    QTask* ptRotor;
    const int32_t* pnLights;
    int32_t nLights;
};

const RotorBlock* BlockOf(const Rotor* r) {
    // The extension block exists only for types that pass the task-type check in the create
    // handler.
    return r->ptType ? static_cast<const RotorBlock*>(r->ptType->pExtension) : nullptr;
}

// The owner as a vehicle with a physics type, or null.
Vehicle* VehicleOf(QTask* rotor) {
    QTask* owner = RigidMagicObj_Get(rotor)->ptOwner;
    if (!owner || !QTask_IsQTaskTypeDerived(QTaskType(owner->nType), Vehicle_GetQTaskType())) return nullptr;
    Vehicle* v = Vehicle_Get(owner);
    // A vehicle without a physics type has no mass to scale forces by, so it counts as no vehicle.
    return v->tPhysicsObj.ptType ? v : nullptr;
}

}  // namespace

QTaskType Rotor_GetQTaskType() { return Rotor_t.eQTaskType; }
int32_t Rotor_GetPrimType() { return Rotor_t.ePrimType; }

float Rotor_GetTilt(const RotorBlock* block, float thrust, float climb, float referenceKmh) {
    const float a = block->fTiltLimit;
    // A thrust below 1 tilts the rotor, a share clamped to -0.1..1.
    float share = 1.0f - thrust;
    share = share < -0.1f ? -0.1f : share > 1.0f ? 1.0f : share;
    // The climb is taken as units per tick: 30 ticks per second, 3600 seconds per hour and 4096000
    // units per kilometre. A climb of 4096 per tick gives 108 km/h.
    const float kmh = climb * 3600.0f * 30.0f / 4096000.0f;
    const float divisor = referenceKmh * 0.4f;
    // With fTiltLimit 0.2, thrust 0.5 and no climb, the tilt is -0.1. Climbing at 108 km/h against
    // a reference of 270 (divisor 108) subtracts a further 0.2, and the result is clamped to -0.2.
    // A reference of 0 leaves the climb term out.
    float tilt = -a * share - (divisor != 0.0f ? a * kmh / divisor : 0.0f);
    if (tilt < -a) tilt = -a;
    if (tilt > a) tilt = a;
    return tilt;
}

void* Rotor_CreateHandler(QTask* rotor, void* context) {
    QTask_TriggerBaseHandler(rotor, Rotor_t.eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    Rotor* r = Rotor_Get(rotor);
    r->ptType = record && record->zModelName ? PhysicsObjType_FindType(record->zModelName) : nullptr;
    // A type made for another kind of body has no rotor block.
    if (r->ptType && r->ptType->nTaskType != Rotor_t.eQTaskType) r->ptType = nullptr;
    // The spin restarts at 0 on each create.
    r->fSpin = 0.0f;
    return nullptr;
}

void* Rotor_RunHandler(QTask* rotor) {
    Rotor* r = Rotor_Get(rotor);
    const RotorBlock* block = BlockOf(r);
    Vehicle* v = VehicleOf(rotor);
    if (block && v) {
        const float thrust = v->afControl[0];
        const float mass = v->tPhysicsObj.ptType->fMass;
        Physics* p = &v->tPhysicsObj.tPhysics;
        const Real32x9& m = v->tPhysicsObj.tRigid.tModelObj.mOrientation;
        if (block->isMain) {
            // The lift is thrust times the vehicle's weight, so a thrust of 1 balances gravity.
            const float lift = thrust * PHYSICSOBJ_GRAVITY * mass;
            if (lift != 0.0f) {
                const Real32x3 y = {m.m01, m.m11, 0.0f};
                const Real32x3 z = {m.m02, m.m12, m.m22};
                // Theta is the angle between the body y axis flattened onto the horizontal and the
                // body z axis. When y points straight up it has no horizontal part, the angle is
                // undefined, and 0 is used.
                const float theta = y.x != 0.0f || y.y != 0.0f ? Real32x3_Angle(&y, &z) : 0.0f;
                const PhysicsPointForce f{{0.0f, lift * std::cos(theta), lift}, {0.0f, 0.0f, 0.0f}};
                Physics_AddPointForce(p, &f);
            }
        }
        // The push is only added while the vehicle has no contacts, so a grounded vehicle is not
        // pushed this way.
        if (thrust != 0.0f && (block->isMain || block->isTail) && v->tPhysicsObj.nContacts == 0) {
            const float push = thrust * mass * 2.5f;
            // The force acts 8192 units along the body y axis, away from the centre, so it turns
            // the body. Tail rotors push the opposite way to main rotors.
            const PhysicsPointForce f{{block->isTail ? -push : push, 0.0f, 0.0f}, {0.0f, 8192.0f, 0.0f}};
            Physics_AddPointForce(p, &f);
        }
        // The spin grows without bound by copies times thrust times spin speed each tick; a
        // negative thrust turns it back.
        r->fSpin += static_cast<float>(block->nCopies) * thrust * block->fSpinSpeed;
    }
    // Child parts run every tick, even when the rotor has no block or vehicle.
    QTask_TriggerQTaskEventChildrenNoContext(rotor, QTASK_EVENT_RUN);
    return nullptr;
}

void* Rotor_DeleteHandler(QTask* rotor) {
    if (World* world = ModelObj_Get(rotor)->ptWorld) World_RemoveDynCubeObj(world, rotor);
    return nullptr;
}

void* Rotor_WeaponHitHandler(QTask* rotor, void* context) {
    Vehicle_PassToOwner(RigidMagicObj_Get(rotor)->ptOwner, GameFunctions_GetWeaponHitQTaskEvent(), context);
    return nullptr;
}

// The index is left where it was: nothing follows the rotor's arguments.
void* Rotor_ParsePhysicsObjTypeHandler(QTask*, void* context) {
    auto* request = static_cast<PhysicsObjTypeParseRequest*>(context);
    auto* block = static_cast<RotorBlock*>(request->pExtension);
    ScriptArgs* args = request->ptArgs;
    const int32_t i = request->nNextArg;
    block->isMain = static_cast<uint8_t>(Script_EvalArgInt(args, i));
    block->isTail = static_cast<uint8_t>(Script_EvalArgInt(args, i + 1));
    block->nCopies = Script_EvalArgInt(args, i + 2);
    // The tilt limit is read in degrees and stored in radians, the unit Rotor_GetTilt clamps with.
    block->fTiltLimit = static_cast<float>(Script_EvalArgFloat(args, i + 3)) * REAL32_PI / 180.0f;
    block->fSpinSpeed = static_cast<float>(Script_EvalArgFloat(args, i + 4));
    // The name is bounded by the size of zName.
    Script_EvalArgString(args, i + 5, block->zName, sizeof block->zName);
    return nullptr;
}

void* Rotor_GetGetPhysicsObjTypeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(RotorBlock));
    return nullptr;
}

void* Rotor_EnterHandler(QTask* rotor, void* context) {
    // When no primitive is free, nothing is queued, but children are still entered.
    auto* p = static_cast<RotorPrimitive*>(Primitive_GetNextFreePrimitive(static_cast<int32_t>(sizeof(RotorPrimitive))));
    if (p) {
        p->tHeader.eType = Rotor_t.ePrimType;
        p->ptRotor = rotor;
        p->pnLights = nullptr;
        p->nLights = 0;
        Primitive_Draw(&p->tHeader);
    }
    QTask_TriggerQTaskEventChildren(rotor, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}

void* Rotor_PhysicsObjTypeDeleteHandler(QTask*, void* context) {
    auto* entry = static_cast<PhysicsObjType*>(context);
    // The extension is freed and its pointer cleared, so a second delete of the same entry frees
    // nothing.
    if (entry && entry->pExtension) Mem_DeAlloc(entry->pExtension);
    if (entry) entry->pExtension = nullptr;
    return nullptr;
}

// Nothing is drawn on the server: the draw checks what it would need and ends.
void* Rotor_DrawHandler(void* primitive) {
    const auto* p = static_cast<const RotorPrimitive*>(primitive);
    if (!p || !p->ptRotor) return nullptr;
    const Rotor* r = Rotor_Get(p->ptRotor);
    if (!BlockOf(r) || !VehicleOf(p->ptRotor) || !ModelObj_Get(p->ptRotor)->ptLODVirModel) return nullptr;
    return nullptr;
}

void Rotor_Open() {
    RotorModule& m = Rotor_t;
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("Rotor", sizeof(Rotor), RigidMagicObj_GetQTaskType(), 0);
    // The primitive type is created with the task type and bound to the draw handler, so every
    // RotorPrimitive queued by Enter reaches Rotor_DrawHandler.
    m.ePrimType = Primitive_NewPrimType("RotorPrimitive");
    Primitive_SetGeneralPrimitiveDraw(m.ePrimType, Rotor_DrawHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Rotor_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Rotor_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Rotor_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), Rotor_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetParsePhysicsObjTypeEvent(), Rotor_ParsePhysicsObjTypeHandler);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetGetPhysicsObjTypeSizeEvent(),
                                  Rotor_GetGetPhysicsObjTypeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, Rotor_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(type, Screen_GetDrawQTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(type, PhysicsObjType_GetPhysicsObjTypeDeleteEvent(),
                                  Rotor_PhysicsObjTypeDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, BulletHole_GetCreateBulletHoleTaskEvent(), nullptr);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void Rotor_Close() {
    RotorModule& m = Rotor_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    Primitive_DeletePrimType(m.ePrimType);
    // Resetting the module puts the type back to undefined and the primitive type to -1, so Open
    // can run again.
    m = RotorModule{};
}
