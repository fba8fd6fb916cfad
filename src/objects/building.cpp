/*
 * Defines the Building level object on top of the sector object type. Open builds the four-field
 * parameter list and a type from Building_tType, then links handlers for after-load shadow setup,
 * next-Z tests, world register and remove requests and attachment updates, and publishes the type
 * as a script constant. Creation registers the building in the active world and resets its fields;
 * the update-internal-data event loads the named model and moves the building to its edited
 * position and orientation. Register passes from the building to its children and remove goes the
 * other way, so a building is in the world before its children and leaves after them.
 */
#include "objects/building.h"

#include <cstddef>
#include <cstring>

#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "objects/placedmodel.h"
#include "presentation/shadowvolume.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_BUILDING";
// The identity orientation that Building_CreateHandler gives a new building.
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

struct BuildingModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
BuildingModule Building_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, Building_t.eType, event, context);
}

// Removes only when there is a world and the task is registered, so removing twice does nothing.
void RemoveFromWorld(QTask* task, World* world) {
    if (world && DynCubeObj_IsRegistered(task)) World_RemoveDynCubeObj(world, task);
}

// The world is read from the cube the task sits in, so an unregistered building yields null.
World* RegisteredWorld(QTask* task) {
    const DynCube* cube = DynCubeObj_Get(task)->ptCube;
    return cube ? cube->ptWorld : nullptr;
}

ParameterList* NewParameterList() {
    ParameterList* l = ParameterList_New(BUILDING_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(Building, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(Building, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Building, zModel), Level_GetParameterTypeString16(), "Model", 7,
                                   nullptr);
    // Flag 1: not shown for editing, still written to task files.
    return ParameterList_AddParameter(l, offsetof(Building, tSectorObject.vInsideAmbient),
                                      Level_GetParameterTypeRGB(), "Inside ambient", 1, nullptr);
}

// Only the create, delete and update-internal-data handlers are given here; the register, remove,
// after-load and attachment handlers are linked in Building_Open.
const LevelObjectType Building_tType = {
    "Building", sizeof(Building), SectorObject_GetQTaskType, LEVELOBJECT_SAVED,
    Building_CreateHandler, nullptr, Building_DeleteHandler,
    Building_UpdateInternalDataHandler, nullptr, nullptr,
    nullptr, nullptr,
};

}  // namespace

// The base create runs first; the building is then registered at the origin with radius 1 and its
// fields cleared, and UpdateInternalData later moves it to its edited pose with the model's real
// radius.
void* Building_CreateHandler(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    if (World* world = World_ptActiveWorld) {
        const Real64x3 origin = {0.0, 0.0, 0.0};
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, 1.0f, BUILDING_REGISTRATION_CLASS);
    }
    ModelObj_AttachToParent(task, nullptr);
    Building* b = Building_Get(task);
    std::memset(b->zModel, 0, sizeof b->zModel);
    b->mOrientation = kIdentity;
    b->vPosition = Real64x3{0.0, 0.0, 0.0};
    return nullptr;
}

// The building leaves the world before the base delete runs.
void* Building_DeleteHandler(QTask* task) {
    RemoveFromWorld(task, RegisteredWorld(task));
    return QTask_TriggerBaseHandlerNoContext(task, Building_t.eType, QTASK_EVENT_DELETE);
}

void* Building_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Building_t.ptParameterList;
    return nullptr;
}

void* Building_UpdateInternalDataHandler(QTask* task, void*) {
    Building* b = Building_Get(task);
    // Forces a terminator in the last byte, since the 16-byte Model parameter can be filled to its
    // end.
    b->zModel[BUILDING_NAME_SIZE - 1] = '\0';
    SectorObject_SetModel(task, MTP_GetLODVirModelExists(b->zModel));
    ModelObj* o = ModelObj_Get(task);
    // A registered building is moved through the world with its new model's radius, which is why
    // the model is set first; otherwise only the stored position changes.
    if (World* world = o->ptWorld; world && DynCubeObj_IsRegistered(task))
        World_MoveDynCubeObjRadius(world, task, &b->vPosition, RigidDynCubeObj_GetRadius(task));
    else
        o->tDynCubeObj.tQObj.vPosition = b->vPosition;
    // Orientation and attach objects are refreshed after the position, so the attached objects
    // follow the final pose.
    SectorObject_SetOrientation(task, &b->mOrientation);
    ModelObj_AttachToParent(task, nullptr);
    SectorObject_UpdateAttachObjects(task);
    return nullptr;
}

void* Building_UpdateInternalDataAfterLoadHandler(QTask* task) {
    Building* b = Building_Get(task);
    // Runs after a level loads, once the model and pose are set, to build the shadow-volume
    // protect mesh from them.
    ShadowVolume_InitProtectMesh(&b->tSectorObject.tProtect, ModelObj_Get(task)->ptLODVirModel, &b->vPosition,
                                 &b->mOrientation);
    return nullptr;
}

void* Building_RegisterHandler(QTask* task, void* context) {
    const auto* request = static_cast<const DynCubeObjRegisterRequest*>(context);
    World* world = request ? request->ptWorld : nullptr;
    // Registers only when the request names a world and the building is not yet registered, at
    // vPosition with the model radius; a repeated request is only passed on.
    if (world && !DynCubeObj_IsRegistered(task)) {
        ModelObj_Get(task)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &Building_Get(task)->vPosition, RigidDynCubeObj_GetRadius(task),
                                                BUILDING_REGISTRATION_CLASS);
    }
    Base(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    // Children get the request after the building, so they register into a world that already
    // holds their parent.
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void* Building_RemoveHandler(QTask* task, void* context) {
    // Children go first, then the base, then the building itself, the reverse of
    // Building_RegisterHandler.
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    Base(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    const auto* request = static_cast<const DynCubeObjRemoveRequest*>(context);
    RemoveFromWorld(task, request ? request->ptWorld : nullptr);
    return nullptr;
}

void* Building_UpdateAttachmentHandler(QTask* task) {
    QTask_TriggerBaseHandlerNoContext(task, Building_t.eType, Attach_GetUpdateAttachmentEvent());
    Building* b = Building_Get(task);
    PlacedModel_KeepPose(task, &b->vPosition, &b->mOrientation);
    return nullptr;
}

QTaskType Building_GetQTaskType() { return Building_t.eType; }

void Building_Open() {
    BuildingModule& m = Building_t;
    m.ptParameterList = NewParameterList();
    const QTaskType t = m.eType = LevelObject_NewType(Building_tType, Building_GetParameterListHandler, nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           Building_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetNextZEvaluateQTaskEvent(),
                                  GameFunctions_GetNextZEvaluateHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), Building_RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), Building_RegisterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), Building_UpdateAttachmentHandler);
    // The type ID is published to scripts under TASKTYPE_BUILDING; Building_Close passes the same
    // name to LevelObject_DeleteType.
    Script_RegisterConst(kTypeConstant, t);
}

void Building_Close() {
    BuildingModule& m = Building_t;
    LevelObject_DeleteType(&m.eType, &m.ptParameterList, kTypeConstant);
}
