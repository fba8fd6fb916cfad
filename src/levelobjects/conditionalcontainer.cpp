/*
 * Runs a container's children, and keeps them in the world, only while the compiled "Condition"
 * expression holds. It runs "Run at start" when the result turns on and "Run at stop" when it
 * turns off. Create sets up the three expressions and UpdateInternalData compiles them. Run
 * evaluates the condition each tick, moves the children into or out of the world through
 * RegisterChildren and RemoveChildren, and then fires the edge expression. The world's register
 * and remove events, drawing and save-game loading all read and write isChildrenRegistered, while
 * isRun is published to scripts and saved. Open derives from the container's type and parameter
 * list, so Container_Open must have run first.
 */
#include "levelobjects/conditionalcontainer.h"

#include <cstddef>

#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "presentation/uilink.h"
#include "world/dyncubeobj.h"

namespace {

// Module state: the task type, the editor parameter list and the save-game list. Open fills them
// and Close frees them.
struct ConditionalContainerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
ConditionalContainerModule ConditionalContainer_t;

ConditionalContainer* AsCC(QTask* task) { return reinterpret_cast<ConditionalContainer*>(task); }

// Sends a register request for the current world to every child. It then marks the children
// registered, so Run does not try again each tick.
void RegisterChildren(QTask* task) {
    // Without a world there is nothing to enter; the state still follows.
    if (World* world = GameState_GetWorld()) {
        DynCubeObjRegisterRequest request{0, world, DYNCUBEOBJ_REGISTRATION_CLASS};
        QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), &request);
    }
    AsCC(task)->isChildrenRegistered = 1;
}

// Mirror of RegisterChildren: sends a remove request for the current world, then clears the flag
// either way.
void RemoveChildren(QTask* task) {
    if (World* world = GameState_GetWorld()) {
        DynCubeObjRemoveRequest request{world};
        QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), &request);
    }
    AsCC(task)->isChildrenRegistered = 0;
}

void* Create(QTask* task, void*) {
    ConditionalContainer* c = AsCC(task);
    c->tContainer.isExcludeFromLightmaps = 0;
    Level_InitLevelExpression(&c->tCondition);
    Level_InitLevelExpression(&c->tRunAtStart);
    Level_InitLevelExpression(&c->tRunAtStop);
    c->isRun = 0;
    c->isSymbolsRegistered = 0;
    // Starts marked registered, so a first Run whose condition is false removes the children
    // instead of skipping them.
    c->isChildrenRegistered = 1;
    return nullptr;
}

// With no condition defined, isRun keeps its value: zero from Create, or the value restored from a
// save game.
void* Run(QTask* task) {
    ConditionalContainer* c = AsCC(task);
    const uint8_t previous = c->isRun;
    if (Level_LevelExpressionDefined(&c->tCondition))
        c->isRun = static_cast<uint8_t>(Level_TruncateToInt16(Level_RunLevelExpression(&c->tCondition, task)));
    if (c->isRun) {
        // Children enter the world only when the condition holds and they are not already
        // registered. After that they get RUN on every tick the condition holds.
        if (!c->isChildrenRegistered) RegisterChildren(task);
        QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    } else if (c->isChildrenRegistered) {
        RemoveChildren(task);
    }
    // Uses the value from before this Run. A change from 0 to nonzero fires "Run at start", a
    // change from nonzero to 0 fires "Run at stop", and an unchanged result fires neither.
    if (!previous && c->isRun) {
        if (Level_LevelExpressionDefined(&c->tRunAtStart)) Level_RunLevelExpression(&c->tRunAtStart, task);
    } else if (previous && !c->isRun) {
        if (Level_LevelExpressionDefined(&c->tRunAtStop)) Level_RunLevelExpression(&c->tRunAtStop, task);
    }
    return nullptr;
}

// Only a task that has a level ID gets the event that removes its script symbols.
void* Delete(QTask* task) {
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    ConditionalContainer* c = AsCC(task);
    Level_DeinitLevelExpression(&c->tCondition);
    Level_DeinitLevelExpression(&c->tRunAtStart);
    Level_DeinitLevelExpression(&c->tRunAtStop);
    return nullptr;
}

// The world's register event reaches the children only while the container runs and they are out,
// so the children of a false container stay out of the world.
void* Register(QTask* task, void* context) {
    ConditionalContainer* c = AsCC(task);
    if (!c->isRun || c->isChildrenRegistered) return nullptr;
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    c->isChildrenRegistered = 1;
    return nullptr;
}

// Also clears isRun, so the next Run that finds the condition true counts as a rising edge and
// runs "Run at start" again.
void* Remove(QTask* task, void* context) {
    ConditionalContainer* c = AsCC(task);
    if (c->isChildrenRegistered) {
        QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
        c->isChildrenRegistered = 0;
    }
    c->isRun = 0;
    return nullptr;
}

// Drawing reaches the children only while they are in the world.
void* DrawComputerObject(QTask* task, void* context) {
    if (AsCC(task)->isChildrenRegistered)
        QTask_TriggerQTaskEventChildren(task, ComputerObject_GetDrawComputerObjectQTaskEvent(), context);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    ConditionalContainer* c = AsCC(task);
    Level_CompileLevelExpression(&c->tCondition, task);
    Level_CompileLevelExpression(&c->tRunAtStart, task);
    Level_CompileLevelExpression(&c->tRunAtStop, task);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ConditionalContainer* c = AsCC(task);
    // Stores the result of the register call, so a registration that returns 0 is tried again on
    // the next call.
    if (c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "isRun", LEVEL_VARIABLE_INT8, &c->isRun);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    ConditionalContainer* c = AsCC(task);
    // Only a variable that was registered is removed, so repeated calls do nothing.
    if (!c->isSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(task, "isRun", &c->isRun);
    c->isSymbolsRegistered = 0;
    return nullptr;
}

// After a save game was read the world registration follows the saved state.
void* DeSerializeDone(QTask* task, void*) {
    // Registers unconditionally, then removes if the saved flag was clear. The flag therefore ends
    // equal to the saved value. For example, a saved 0 gives register, then remove, then 0.
    const uint8_t saved = AsCC(task)->isChildrenRegistered;
    RegisterChildren(task);
    if (!saved) RemoveChildren(task);
    return nullptr;
}

// Forwarded always, as by a plain container.
void* MagicObjEnter(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MagicObj_GetMagicObjEnterEvent(), context);
    return nullptr;
}
void* UpdateAttachment(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}
void* ParentChanged(QTask* task, void*) {
    QTask_TriggerQTaskEventChildren(task, QTASK_EVENT_PARENT_CHANGED, nullptr);
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType ConditionalContainer_tType = {
    "ConditionalContainer", sizeof(ConditionalContainer), Container_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &ConditionalContainer_t.ptParameterList, &ConditionalContainer_t.ptSerializeList,
};

}  // namespace

QTaskType ConditionalContainer_GetQTaskType() { return ConditionalContainer_t.eQTaskType; }

void ConditionalContainer_Open() {
    ConditionalContainerModule& t = ConditionalContainer_t;
    const QTaskType type = t.eQTaskType = LevelObject_NewType<ConditionalContainer_tType>();
    // These handlers are linked on this type. Register, Remove and DrawComputerObject check
    // isChildrenRegistered before reaching the children, while the others forward as a plain
    // container does.
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_PARENT_CHANGED, ParentChanged);
    Container_LinkIfEvent(type, MagicObj_GetMagicObjEnterEvent(), MagicObjEnter);
    Container_LinkIfEvent(type, DynCubeObj_GetRegisterQTaskEvent(), Register);
    Container_LinkIfEvent(type, DynCubeObj_GetRemoveQTaskEvent(), Remove);
    Container_LinkIfEventNoContext(type, Attach_GetUpdateAttachmentEvent(), UpdateAttachment);
    Container_LinkIfEvent(type, ComputerObject_GetDrawComputerObjectQTaskEvent(), DrawComputerObject);
    // Save games are read by the generic serializer over ptSerializeList, and DeSerializeDone then
    // brings the world state in line with the restored flag.
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), Serialize_DeSerializeHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeDoneQTaskEvent(), DeSerializeDone);

    const int32_t text = Level_GetParameterTypeVarString();
    // Starts from the container's list, so the editor also shows "Exclude from lightmaps". The
    // count matches the three entries added below.
    ParameterList* list = ParameterList_Derive(Container_GetParameterList(), 3);
    list = ParameterList_AddParameter(list, offsetof(ConditionalContainer, tCondition), text, "Condition", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ConditionalContainer, tRunAtStart), text, "Run at start", 7,
                                      nullptr);
    t.ptParameterList = ParameterList_AddParameter(list, offsetof(ConditionalContainer, tRunAtStop), text,
                                                   "Run at stop", 7, nullptr);
    const int32_t flag = Level_GetParameterTypebool8();
    // Only the two flags are saved. DeSerializeDone acts on isChildrenRegistered after loading.
    ParameterList* save = ParameterList_New(2);
    save = ParameterList_AddParameter(save, offsetof(ConditionalContainer, isRun), flag, "isRun", 7, nullptr);
    t.ptSerializeList = ParameterList_AddParameter(save, offsetof(ConditionalContainer, isChildrenRegistered), flag,
                                                   "isChildrenRegistered", 7, nullptr);
}

// Frees both lists and the type and resets the module to its undefined state.
void ConditionalContainer_Close() {
    ConditionalContainerModule& t = ConditionalContainer_t;
    ParameterList_Delete(t.ptParameterList);
    ParameterList_Delete(t.ptSerializeList);
    t.ptParameterList = t.ptSerializeList = nullptr;
    QTask_DeleteQTaskType(t.eQTaskType);
    t.eQTaskType = QTASK_TYPE_UNDEFINED;
}
