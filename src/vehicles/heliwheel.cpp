/*
 * Registers the HeliWheel task type, derived from RigidMagicObj, whose instances hold only a
 * pointer to a block with two radii; running does nothing and weapon and explosion hits are
 * swallowed. The block reaches a wheel in one of three ways: the size handler tells the
 * magic-object code how many bytes to reserve, the parse handler fills a reserved block from two
 * script arguments, and the tag-item handler replaces a config's block with one built from tagged
 * values. The create handler then points the wheel at the block in its create record.
 * HeliWheel_Open must run before any wheel is made, and HeliWheel_Close undoes the registration.
 */
#include "vehicles/heliwheel.h"

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/modelobj.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_HELIWHEEL";
constexpr char kSpringTag[] = "HELIWHEEL - Spring radius (m)";
constexpr char kWheelTag[] = "HELIWHEEL - Wheel radius (m)";

// Stays QTASK_TYPE_UNDEFINED until HeliWheel_Open runs; HeliWheel_Close checks it to decide
// whether there is a type to delete.
QTaskType HeliWheel_eQTaskType = QTASK_TYPE_UNDEFINED;

void Fill(HeliWheelParameters* block, float springMetres, float wheelMetres) {
    block->fSpringRadius = springMetres * 4096.0f;
    block->fWheelRadius = wheelMetres * 4096.0f;
}

}  // namespace

QTaskType HeliWheel_GetQTaskType() { return HeliWheel_eQTaskType; }

void* HeliWheel_CreateHandler(QTask* wheel, void* context) {
    // Passes the create event on through the base handler before setting the wheel's own field.
    QTask_TriggerBaseHandler(wheel, HeliWheel_eQTaskType, QTASK_EVENT_CREATE, context);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    // The wheel points into the record's block and keeps no copy, so the block must outlive the
    // wheel. A null record leaves the wheel with no parameters.
    HeliWheel_Get(wheel)->ptParameters = record ? static_cast<HeliWheelParameters*>(record->pParameters) : nullptr;
    return nullptr;
}

void* HeliWheel_RunHandler(QTask*) { return nullptr; }

void* HeliWheel_DeleteHandler(QTask* wheel) {
    // Removes the wheel from its world's dynamic cube objects only if it was placed in a world.
    if (World* world = ModelObj_Get(wheel)->ptWorld) World_RemoveDynCubeObj(world, wheel);
    return nullptr;
}

// Hits on a wheel do not reach the helicopter.
void* HeliWheel_WeaponHitHandler(QTask*, void*) { return nullptr; }
void* HeliWheel_ExplosionHitHandler(QTask*, void*) { return nullptr; }

void* HeliWheel_ParseMagicObjParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<HeliWheelParameters*>(request->pParameters);
    // A missing reserved block means nothing is read. Otherwise argument nFirstArg is the spring
    // radius and the next is the wheel radius, which is the reverse of the struct's field order.
    if (!block) return nullptr;
    const int32_t i = request->nFirstArg;
    Fill(block, static_cast<float>(Script_EvalArgFloat(request->ptArgs, i)),
         static_cast<float>(Script_EvalArgFloat(request->ptArgs, i + 1)));
    return nullptr;
}

void* HeliWheel_GetMagicObjParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(HeliWheelParameters));
    return nullptr;
}

void* HeliWheel_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // Frees the config's earlier block before replacing it, so repeated updates do not leave
    // blocks behind.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<HeliWheelParameters*>(Mem_Alloc(sizeof(HeliWheelParameters)));
    // The literals here are in the metres the tag names state; Fill scales the values afterwards.
    Fill(block, TagItem_FindReal32Value(owner, kSpringTag, 1, 0.15f, 1, 0.0f, 20.0f),
         TagItem_FindReal32Value(owner, kWheelTag, 1, 0.3f, 1, 0.0f, 20.0f));
    config->pParameters = block;
    return nullptr;
}

void HeliWheel_Open() {
    // Creates the type with room for a whole HeliWheel, based on RigidMagicObj, and then links
    // each handler to it.
    const QTaskType type = HeliWheel_eQTaskType =
        QTask_NewQTaskType("HeliWheel", sizeof(HeliWheel), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, HeliWheel_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, HeliWheel_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, HeliWheel_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetWeaponHitQTaskEvent(), HeliWheel_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, GameFunctions_GetExplosionHitQTaskEvent(), HeliWheel_ExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetParseMagicObjParametersEvent(),
                                  HeliWheel_ParseMagicObjParametersHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetGetMagicObjParameterSizeEvent(),
                                  HeliWheel_GetMagicObjParameterSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(),
                                  HeliWheel_UpdateTagItemsHandler);
    // Exposes the type to scripts and adds it to the task types that a magic-object config may
    // pick.
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void HeliWheel_Close() {
    Symbol* symbol = nullptr;
    // The constant is removed only if it is found, so Close also works when Open never registered
    // it.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (HeliWheel_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(HeliWheel_eQTaskType);
    HeliWheel_eQTaskType = QTASK_TYPE_UNDEFINED;
}
