/*
 * A pickup level object derived from the sector interior object type. It holds a position, an
 * orientation and a model, and while registered it sits in the world, in its room and in the
 * game's pickup task list. The game's pickup event checks whether a view position is within reach
 * and sets isPickedUp; the next Run plays a pickup sound and unregisters the object, and later
 * register events leave a picked-up object out. isPickedUp and the model name are also serialized
 * on top of the model object's list, and isPickedUp is exposed to level scripts.
 */
#include "objects/genericpickup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "models/modelobjparameters.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/soundsys.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr int32_t kParameters = 3;
constexpr int32_t kSaveFields = 2;
constexpr int32_t kRegistrationClass = 2;
// The lowest reach radius, so even a small model can be picked up from within 4096 units
// horizontally.
constexpr float kMinRadius = 4096.0f;
constexpr const char* kSymbol = "isPickedUp";

struct GenericPickupModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
GenericPickupModule GenericPickup_t;

// May be null; every caller checks before using the world.
World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }
const Real64x3& WorldPosition(QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

void UseModel(QTask* task) {
    // Called after parameter edits and after deserialization, because zModel is in both lists.
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(GenericPickup_Get(task)->zModel));
}

void* CreateHandler(QTask* task, void*) {
    GenericPickup* g = GenericPickup_Get(task);
    g->vPosition = Real64x3{0.0, 0.0, 0.0};
    // Set up in the active world without a model; UpdateInternalData sets the model and moves the
    // object into place.
    RigidDynCubeObj_Init(World_ptActiveWorld, task, nullptr);
    g->isSymbolsRegistered = g->isPickedUp = 0;
    std::memset(g->zModel, 0, sizeof g->zModel);
    // Registered at once at the origin; a later UpdateInternalData moves it to vPosition.
    GenericPickup_Register(task);
    return nullptr;
}

void* RunHandler(QTask* task) {
    // Acts once: after unregistering, the registered check fails, so later ticks return early.
    if (!GenericPickup_Get(task)->isPickedUp || !DynCubeObj_IsRegistered(task)) return nullptr;
    // The sound is made under the level's dynamic task; without one there is no sound, but the
    // object is still unregistered.
    if (QTask* parent = Level_GetDynamicQTask()) SoundSys_NewSoundFn(parent, "pickup");
    GenericPickup_Unregister(task);
    return nullptr;
}

void* RemoveSymbolsHandler(QTask* task) {
    GenericPickup* g = GenericPickup_Get(task);
    if (!g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, kSymbol, &g->isPickedUp);
    return nullptr;
}

void* RegisterSymbolsHandler(QTask* task) {
    GenericPickup* g = GenericPickup_Get(task);
    if (g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, kSymbol, LEVEL_VARIABLE_INT8, &g->isPickedUp);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    GenericPickup_Unregister(task);
    // Symbols are removed only for a task with a level ID, meaning a result of 0 or more.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) RemoveSymbolsHandler(task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

void* UpdateInternalDataHandler(QTask* task, void*) {
    GenericPickup* g = GenericPickup_Get(task);
    UseModel(task);
    // In a world, the move goes through the world's radius index and the room is updated; without
    // a world, only the stored position is written.
    if (World* world = WorldOf(task)) {
        World_MoveDynCubeObjRadius(world, task, &g->vPosition, RigidDynCubeObj_GetRadius(task));
        SectorObject_MoveInteriorDynCubeObj(world, task, &g->vPosition);
    } else {
        ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition = g->vPosition;
    }
    // Detached from any parent before the attachments are refreshed.
    ModelObj_AttachToParent(task, nullptr);
    RigidDynCubeObj_UpdateAttachments(task);
    return nullptr;
}

void* PickupHandler(QTask* task, void* context) {
    const auto* request = static_cast<const PickupRequest*>(context);
    if (!request) return nullptr;
    // Worked example: a radius of 1000 is raised to 4096, so the view must be within 4096
    // horizontally, with the object at most 4096 + 4096 = 8192 above it and at most 4096 + 6144 =
    // 10240 below it.
    const double r = std::max(RigidDynCubeObj_GetRadius(task), kMinRadius);
    const Real64x3& at = WorldPosition(task);
    const double dx = at.x - request->vViewPosition.x, dy = at.y - request->vViewPosition.y;
    const double dz = at.z - request->vViewPosition.z;
    // This only sets the flag; Run does the unregistering and plays the sound.
    if (std::sqrt(dx * dx + dy * dy) < r && -r - GENERICPICKUP_BELOW_REACH < dz && dz < r + GENERICPICKUP_ABOVE_REACH)
        GenericPickup_Get(task)->isPickedUp = 1;
    return nullptr;
}

void* RegisterHandler(QTask* task, void* context) {
    // The object itself re-registers only if it has not been picked up, but its children always
    // get the event.
    if (!DynCubeObj_IsRegistered(task) && !GenericPickup_Get(task)->isPickedUp) GenericPickup_Register(task);
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void* RemoveHandler(QTask* task, void*) {
    if (DynCubeObj_IsRegistered(task)) GenericPickup_Unregister(task);
    return nullptr;
}

void* UpdateAttachmentHandler(QTask* task) {
    // The base handler moves the object first; copying its world position back keeps the Position
    // parameter in step with the attached pose.
    QTask_TriggerBaseHandlerNoContext(task, GenericPickup_t.eType, Attach_GetUpdateAttachmentEvent());
    GenericPickup_Get(task)->vPosition = WorldPosition(task);
    return nullptr;
}


void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GenericPickup_t.ptParameterList;
    return nullptr;
}

// The context is a ParameterList** out-parameter that receives the serialize list.
void* GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = GenericPickup_t.ptSerializeList;
    return nullptr;
}

void* DeSerializeHandler(QTask* task, void* context) {
    // The base restores the saved fields, then the model is reloaded from the restored zModel.
    QTask_TriggerBaseHandler(task, GenericPickup_t.eType, Serialize_GetDeSerializeQTaskEvent(), context);
    UseModel(task);
    return nullptr;
}

void* SerializeInfoHandler(QTask*, void* context) {
    auto* info = static_cast<SerializeInfo*>(context);
    info->isSaveWithParent = 1;
    info->isCreateable = 1;
    return nullptr;
}

ParameterList* NewParameterList() {
    ParameterList* l = ParameterList_New(kParameters);
    l = ParameterList_AddParameter(l, offsetof(GenericPickup, vPosition), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    // Orientation edits the model object's matrix inside tRigid directly, so unlike Position it
    // has no separate stored value.
    l = ParameterList_AddParameter(l, offsetof(GenericPickup, tRigid) + offsetof(ModelObj, mOrientation),
                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(GenericPickup, zModel), Level_GetParameterTypeString16(), "Model", 7,
                                      nullptr);
}

ParameterList* NewSerializeList() {
    const ParameterList* base = ModelObj_GetSerializeParameterList();
    // Derived from the model object's serialize list when one exists, so its fields are saved
    // first; otherwise a fresh list is used.
    ParameterList* l = base ? ParameterList_Derive(base, kSaveFields) : ParameterList_New(kSaveFields);
    l = ParameterList_AddParameter(l, offsetof(GenericPickup, isPickedUp), Level_GetParameterTypebool8(), "isPickedUp",
                                   7, nullptr);
    return ParameterList_AddParameter(l, offsetof(GenericPickup, zModel), Level_GetParameterTypeString16(), "zModel",
                                      7, nullptr);
}

}  // namespace

void GenericPickup_Register(QTask* object) {
    if (DynCubeObj_IsRegistered(object)) return;
    // Added to the pickup list even without a world; the world and room registration need a world.
    if (QTaskList* list = GameFunctions_GetPickupQTaskList()) QTaskList_RegisterSafe(list, object);
    World* world = WorldOf(object);
    if (!world) return;
    World_RegisterDynCubeObjFirstTimeRadius(world, object, &WorldPosition(object), RigidDynCubeObj_GetRadius(object),
                                            kRegistrationClass);
    SectorObject_RegisterInteriorDynCubeObj(world, object, RigidDynCubeObj_GetCenterPos(object));
}

void GenericPickup_Unregister(QTask* object) {
    if (!DynCubeObj_IsRegistered(object)) return;
    World* world = WorldOf(object);
    // The room removal runs even without a world. The children get a remove event that carries the
    // world, so they leave it too.
    SectorObject_RemoveInteriorDynCubeObj(object);
    if (world) World_RemoveDynCubeObj(world, object);
    if (QTaskList* list = GameFunctions_GetPickupQTaskList()) QTaskList_RemoveSafe(list, object);
    DynCubeObjRemoveRequest request{world};
    QTask_TriggerQTaskEventChildren(object, DynCubeObj_GetRemoveQTaskEvent(), &request);
}

QTaskType GenericPickup_GetQTaskType() { return GenericPickup_t.eType; }

void GenericPickup_Open() {
    GenericPickupModule& m = GenericPickup_t;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    const QTaskType t = m.eType =
        QTask_NewQTaskType("GenericPickup", sizeof(GenericPickup), SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(), RegisterSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(), RemoveSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetPickupQTaskEvent(), PickupHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), RegisterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), DeSerializeHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeInfoQTaskEvent(), SerializeInfoHandler);
    // Marked to be saved without its children.
    Level_SetQTaskTypeSavedNoChildren(t);
}

void GenericPickup_Close() {
    GenericPickupModule& m = GenericPickup_t;
    // The type is deleted before the lists, and the module is reset so a later Open starts fresh.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    m = GenericPickupModule{};
}
