/*
 * Registers a task type derived from the physics object for model parts that a magic-object
 * configuration names, and creates each such part with a rigid body sized by a physics type looked
 * up from its model's name. Open makes the type, links its run, create, collision and delete
 * handlers, and publishes the type constant both to scripts and to the configuration's task-type
 * list. Close removes the script symbol and the type and resets the module record. Run only
 * forwards to the children, and Delete releases the body before the rigid base deletes the part.
 */
#include "physics/physicsmagicobj.h"

#include "level/parameterenumlist.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "script/symbol.h"

namespace {

// The same string is registered, listed and removed, so Open and Close must keep using this one
// constant.
constexpr char kTypeConstant[] = "TASKTYPE_PHYSICSMAGICOBJ";

struct PhysicsMagicObjModule {
    // Stays undefined until Open, so a Close without an Open deletes no type.
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
PhysicsMagicObjModule PhysicsMagicObj_t;

// The part only carries its children; derived types update the body.
void* RunHandler(QTask* object) {
    QTask_TriggerQTaskEventChildrenNoContext(object, QTASK_EVENT_RUN);
    return nullptr;
}

// Not in the inherited abstract form: a part a configuration made of this
// type itself is deleted with its owner, and must not stop the program then.
void* DeleteHandler(QTask* object) {
    // The physics data is released first, then the rigid base handler runs and its result is
    // returned.
    PhysicsObj_Delete(object);
    return RigidDynCubeObj_DeleteHandler(object);
}

}  // namespace

void* PhysicsMagicObj_CreateHandler(QTask* object, void* context) {
    // The rigid base must be created first, because PhysicsObj_Create copies its current position
    // and orientation as the previous pose.
    RigidDynCubeObj_CreateHandler(object, context);
    PhysicsObj_Create(object);
    // A null context passes a null model name to the type lookup.
    const char* model = context ? static_cast<const ModelObjCreateRecord*>(context)->zModelName : nullptr;
    PhysicsObj_Init(object, PhysicsObjType_FindType(model));
    return nullptr;
}

void PhysicsMagicObj_Open() {
    PhysicsMagicObjModule& m = PhysicsMagicObj_t;
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("PhysicsMagicObj", sizeof(PhysicsObj), PhysicsObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, PhysicsMagicObj_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, RigidDynCubeObj_CollisionEvalHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void PhysicsMagicObj_Close() {
    PhysicsMagicObjModule& m = PhysicsMagicObj_t;
    Symbol* symbol = nullptr;
    // The symbol is removed only when it is found.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // After the reset, GetQTaskType reports the undefined type again.
    m = PhysicsMagicObjModule{};
}

QTaskType PhysicsMagicObj_GetQTaskType() { return PhysicsMagicObj_t.eQTaskType; }
