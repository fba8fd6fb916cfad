/*
 * Registers the AmmoPickup task type on top of the sector interior type and handles its events.
 * Creation places the box in the active world and in the shared pickup list. The
 * update-internal-data event turns the edited ammo name and respawn text into a type ID, a model
 * and a position. The pickup event hands the rounds to the picker. Open must run before any box is
 * created, since the handlers read the type and event IDs kept in AmmoPickup_t, and Close deletes
 * them and resets the module. isAvailable gates both drawing (enter) and taking (pickup).
 */
#include "objects/ammopickup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "level/netgame.h"
#include "script/script.h"
#include "presentation/uilink.h"
#include "weapons/ammotype.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

// Must equal the number of ParameterList_AddParameter calls in NewParameterList, which adds five.
constexpr int32_t kParameters = 5;
constexpr int32_t kRegistrationClass = 2;
// Lower bound on the pickup reach: PickupHandler uses the larger of this and the model radius, so
// a box with a small model can still be taken from this far.
constexpr float kMinRadius = 4096.0f;
// Script expression text, not a number; UpdateInternalDataHandler parses it with
// Script_ParseLineInt32 into nRespawnTime.
constexpr const char* kDefaultRespawn = "10 * GAME_FREQUENCY";

// The IDs start undefined so Close can tell what Open created, and resetting to these defaults
// lets Open run again after Close.
struct AmmoPickupModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eAmmoPickup = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
};
AmmoPickupModule AmmoPickup_t;

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }
const Real64x3& WorldPosition(QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// The rigid object is initialised before the memset, which clears only the AmmoPickup fields from
// vPosition to the end and so leaves tRigid as RigidDynCubeObj_Init set it; this relies on
// vPosition directly following tRigid. The box is registered at the origin with the model radius,
// and UpdateInternalDataHandler moves it to vPosition later.
void* CreateHandler(QTask* task, void*) {
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    if (world) {
        const Real64x3 origin = {0.0, 0.0, 0.0};
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, RigidDynCubeObj_GetRadius(task),
                                                kRegistrationClass);
        SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    }
    AmmoPickup* a = AmmoPickup_Get(task);
    std::memset(reinterpret_cast<char*>(a) + offsetof(AmmoPickup, vPosition), 0,
                sizeof(AmmoPickup) - offsetof(AmmoPickup, vPosition));
    // The memset already zeroed the buffer, so copying at most 31 characters leaves it terminated.
    std::strncpy(a->zRespawnTime, kDefaultRespawn, AMMOPICKUP_NAME_SIZE - 1);
    // Only single player and the server keep boxes; a client never shows one.
    const uint8_t isLocal = !IsNetworkGame() || NetGame_GetLocalNetworkID() == 0 ? 1 : 0;
    // When no pickup list exists the box stays available but is marked unlisted, so DeleteHandler
    // will not try to remove it from a list.
    a->isListed = a->isAvailable = isLocal;
    if (a->isListed) {
        if (QTaskList* list = GameFunctions_GetPickupQTaskList())
            QTaskList_Register(list, task);
        else
            a->isListed = 0;
    }
    return nullptr;
}

void* UpdateInternalDataHandler(QTask* task, void*) {
    AmmoPickup* a = AmmoPickup_Get(task);
    // The ID lookup and the respawn parse run between a push and a pop of the allocation state.
    Mem_PushAllocationState(0);
    a->iAmmoTypeID = AmmoType_GetIDFromScriptID(a->zAmmoID);  // a name that is no constant is no type
    a->nRespawnTime = Script_ParseLineInt32(a->zRespawnTime);
    Mem_PopAllocationState();
    const AmmoType* type = AmmoType_GetAmmoTypeFromID(a->iAmmoTypeID);
    // An unknown ammo name leaves the model and position as they were; only the ID and respawn
    // time change.
    if (!type) return nullptr;
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(type->zPickupModel));
    // Inside a world the move goes through the cube registry and the sector interiors so both find
    // the box at its new place; without one only the stored position is set.
    if (World* world = WorldOf(task)) {
        World_MoveDynCubeObjRadius(world, task, &a->vPosition, RigidDynCubeObj_GetRadius(task));
        SectorObject_MoveInteriorDynCubeObj(world, task, &a->vPosition);
    } else {
        ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition = a->vPosition;
    }
    ModelObj_AttachToParent(task, nullptr);
    RigidDynCubeObj_UpdateAttachments(task);
    return nullptr;
}

// A taken box skips the base enter handler, which is how isAvailable also hides it.
void* EnterHandler(QTask* task, void* context) {
    if (AmmoPickup_Get(task)->isAvailable)
        QTask_TriggerBaseHandler(task, AmmoPickup_t.eType, QTASK_EVENT_ENTER, context);
    return nullptr;
}

void* RunHandler(QTask* task) {
    AmmoPickup* a = AmmoPickup_Get(task);
    // Counts down only on the server of a network game and only while the box is taken.
    if (IsNetworkGame() && NetGame_GetLocalNetworkID() == 0 && !a->isAvailable && a->nTicksToRespawn > 0)
        --a->nTicksToRespawn;
    return nullptr;
}

void* PickupHandler(QTask* task, void* context) {
    AmmoPickup* a = AmmoPickup_Get(task);
    const auto* request = static_cast<const PickupRequest*>(context);
    // Taking works in single player only: any network game returns here.
    if (!a->isAvailable || !request || !request->ptPicker || IsNetworkGame()) return nullptr;
    // With a model radius of 1000, r is 4096; a box 3000 away horizontally and 9000 above the view
    // position is taken, since 9000 < 4096 + 7372.8, while one 5000 below is not, because dz must
    // exceed -4096.
    const double r = std::max(RigidDynCubeObj_GetRadius(task), kMinRadius);
    const Real64x3& at = WorldPosition(task);
    const double dx = at.x - request->vViewPosition.x, dy = at.y - request->vViewPosition.y;
    const double dz = at.z - request->vViewPosition.z;
    if (!(std::sqrt(dx * dx + dy * dy) < r && -r < dz && dz < r + AMMOPICKUP_HEIGHT_REACH)) return nullptr;
    // isForce is 0, so a dead picker takes no rounds; the box is still marked taken whatever the
    // picker's handler does.
    AmmoPickupEventData data{a->iAmmoTypeID, a->nAmmo, 0};
    QTask_TriggerQTaskEvent(request->ptPicker, AmmoPickup_t.eAmmoPickup, &data);
    a->isAvailable = 0;
    // The status message is made only when a dynamic task exists to parent it.
    if (QTask* parent = Level_GetDynamicQTask()) StatusMessage_New(parent, "PICKEDUPAMMO", "STATUSSCREEN:ammo.spr", "", 1);
    return nullptr;
}

// Clears the model first, then leaves the pickup list, the sector interiors and the world, undoing
// what CreateHandler and UpdateInternalDataHandler added.
void* DeleteHandler(QTask* task) {
    AmmoPickup* a = AmmoPickup_Get(task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    // Only a listed box was registered in the list, so only a listed one is removed.
    if (a->isListed)
        if (QTaskList* list = GameFunctions_GetPickupQTaskList()) QTaskList_RemoveSafe(list, task);
    a->isListed = 0;
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

// The base handler moves the box with its attachment first; copying the resulting world position
// back into vPosition keeps the saved "Position" in step.
void* UpdateAttachmentHandler(QTask* task) {
    QTask_TriggerBaseHandlerNoContext(task, AmmoPickup_t.eType, Attach_GetUpdateAttachmentEvent());
    AmmoPickup_Get(task)->vPosition = WorldPosition(task);
    return nullptr;
}


void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AmmoPickup_t.ptParameterList;
    return nullptr;
}

// Boxes never register as game items, so this and the item-data event are never asked.
void* GameItemUpdateHandler(QTask* task, void* context) {
    // The context, when given, is a single byte holding the new availability.
    if (context) AmmoPickup_Get(task)->isAvailable = *static_cast<const uint8_t*>(context);
    return nullptr;
}

ParameterList* NewParameterList() {
    ParameterList* l = ParameterList_New(kParameters);
    l = ParameterList_AddParameter(l, offsetof(AmmoPickup, vPosition), Level_GetParameterTypeObjectPos(), "Position",
                                   7, nullptr);
    // Orientation edits the model object's own matrix inside tRigid, addressed as the offset of
    // tRigid plus the ModelObj field offset.
    l = ParameterList_AddParameter(l, offsetof(AmmoPickup, tRigid) + offsetof(ModelObj, mOrientation),
                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    // The ID is chosen from the ammunition enum list and stored as a 32-character string.
    l = ParameterList_AddParameter(l, offsetof(AmmoPickup, zAmmoID),
                                   ParameterEnumList_GetParameterTypeEnumListString32(), "ID", 7,
                                   AmmoType_GetAmmoEnumList());
    l = ParameterList_AddParameter(l, offsetof(AmmoPickup, nAmmo), Level_GetParameterTypeint16(), "Ammo", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(AmmoPickup, zRespawnTime), Level_GetParameterTypeString32(),
                                      "Respawn Time", 7, nullptr);
}

}  // namespace

QTaskType AmmoPickup_GetQTaskType() { return AmmoPickup_t.eType; }
QTaskEvent AmmoPickup_GetAmmoPickupQTaskEvent() { return AmmoPickup_t.eAmmoPickup; }

void AmmoPickup_Open() {
    AmmoPickupModule& m = AmmoPickup_t;
    // The pickup event is created on the base type so any task, not only boxes, can receive it.
    m.eAmmoPickup = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "AmmoPickup");
    m.ptParameterList = NewParameterList();
    const QTaskType t = m.eType =
        QTask_NewQTaskType("AmmoPickup", sizeof(AmmoPickup), SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, EnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(), GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetPickupQTaskEvent(), PickupHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), UpdateAttachmentHandler);
    // The network events may not exist; each is linked only when defined.
    if (NetGame_GetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemDataQTaskEvent(), QTask_NullHandler);
    if (NetGame_GetGameItemUpdateQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, NetGame_GetGameItemUpdateQTaskEvent(), GameItemUpdateHandler);
    Level_SetQTaskTypeSavedNoChildren(t);
}

void AmmoPickup_Close() {
    AmmoPickupModule& m = AmmoPickup_t;
    // Each ID is deleted only if Open created it; the module is then reset so a second Close does
    // nothing and Open can run again.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.eAmmoPickup != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eAmmoPickup);
    ParameterList_Delete(m.ptParameterList);
    m = AmmoPickupModule{};
}
