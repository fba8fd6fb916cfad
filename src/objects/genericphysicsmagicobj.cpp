/*
 * A physics prop type derived from the physics magic-object type, with a plain PhysicsObj as its
 * record. It reuses the generic physics prop's step, delete and explosion code, but supplies its
 * own damping pair and its own weapon push. Open registers the type, a script constant naming it,
 * and an entry in the magic-object configuration's task-type list; Close removes the constant and
 * the type.
 */
#include "objects/genericphysicsmagicobj.h"

#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "models/magicobjconfig.h"
#include "objects/genericphysicsobj.h"
#include "physics/physicsmagicobj.h"
#include "physics/physicsobj.h"
#include "script/symbol.h"
#include "world/worldquery.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_GENERICPHYSICSMAGICOBJ";

struct GenericPhysicsMagicObjModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
GenericPhysicsMagicObjModule GenericPhysicsMagicObj_t;

void* GenericPhysicsMagicObj_RunHandler(QTask* object) {
    // The prop steps first, then its child tasks receive the run event.
    GenericPhysicsMagicObj_Move(object);
    QTask_TriggerQTaskEventChildrenNoContext(object, QTASK_EVENT_RUN);
    return nullptr;
}

// Along the shot, by the type's mass alone, at the point hit.
void* GenericPhysicsMagicObj_WeaponHitHandler(QTask* object, void* context) {
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    // A hit without hit details pushes at the object's origin.
    const Real32x3 point = hit->ptHit ? hit->ptHit->vModelHitPoint : Real32x3{0.0f, 0.0f, 0.0f};
    // The push magnitude is mass × 100 whatever the shot vector's length, so a type of mass 2 gets
    // a push of 200.
    GenericPhysicsObj_AddMassPush(object, &hit->vLine, GENERICPHYSICSMAGICOBJ_WEAPON_FORCE, &point);
    return nullptr;
}

}  // namespace

void GenericPhysicsMagicObj_Move(QTask* object) {
    GenericPhysicsObj_Step(object, GENERICPHYSICSMAGICOBJ_DAMPING_LINEAR, GENERICPHYSICSMAGICOBJ_DAMPING_ANGULAR);
}

QTaskType GenericPhysicsMagicObj_GetQTaskType() { return GenericPhysicsMagicObj_t.eType; }

void GenericPhysicsMagicObj_Open() {
    GenericPhysicsMagicObjModule& m = GenericPhysicsMagicObj_t;
    const QTaskType t = m.eType =
        QTask_NewQTaskType("GenericPhysicsMagicObj", sizeof(PhysicsObj), PhysicsMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, GenericPhysicsMagicObj_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, GenericPhysicsObj_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), GenericPhysicsMagicObj_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetExplosionHitQTaskEvent(), GenericPhysicsObj_ExplosionHitHandler);
    Script_RegisterConst(kTypeConstant, t);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void GenericPhysicsMagicObj_Close() {
    GenericPhysicsMagicObjModule& m = GenericPhysicsMagicObj_t;
    Symbol* symbol = nullptr;
    // The constant is removed only if it is found, so a Close without a successful Open, or a
    // second Close, does not remove a missing symbol.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Resetting the module leaves eType undefined for the guard above.
    m = GenericPhysicsMagicObjModule{};
}
