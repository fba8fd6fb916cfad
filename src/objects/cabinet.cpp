/*
 * Registers two task types, Cabinet and Drawer, and drives drawer motion through flags kept on the
 * cabinet. The searching player's calls (Cabinet_OpenDrawer, Cabinet_CloseDrawer,
 * Cabinet_ShutDrawer) only set flags. The cabinet's run then runs its drawer container while
 * isDrawerMoving is set. Each drawer's run reads its owning cabinet's flags, sets its slide and
 * places itself from its closed position. Cabinet_t is filled by Cabinet_Open and cleared by
 * Cabinet_Close, so the IsCabinet-guarded calls do nothing, or return 0 or an empty text, until
 * Open has run.
 */
#include "objects/cabinet.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "models/modelobjparameters.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/magicobjconfig.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/activation.h"
#include "objects/placedmodel.h"
#include "script/script.h"
#include "script/symbol.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

// Script constant name. Cabinet_Open binds it to the Drawer task type and adds it to the magic
// object config's task type list, and Cabinet_Close removes it by the same name.
constexpr char kDrawerConstant[] = "TASKTYPE_DRAWER";
// Script variable names of the three byte flags. Registration and removal pass a name and a Field8
// pointer by the same index, so the i-th name must stay paired with the i-th pointer.
constexpr const char* kSymbols8[] = {"isInUse", "isLastInUse", "isSearched"};

// Module-wide state. Cabinet_Close restores these defaults, so an undefined eType marks a closed
// module.
struct CabinetModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eDrawerType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
CabinetModule Cabinet_t;

// Maps index 0, 1 and 2 to isInUse, isLastInUse and isSearched of the given cabinet. Callers loop
// over exactly these three indices.
uint8_t* Field8(Cabinet* c, int32_t i) {
    uint8_t* fields[] = {&c->isInUse, &c->isLastInUse, &c->isSearched};
    return fields[i];
}

// Null while the task is in no world; callers test the result before using it.
World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }

// False for null, before Cabinet_Open, and for tasks whose type does not derive from Cabinet.
// Types derived from Cabinet pass. This lets the public calls accept any task.
bool IsCabinet(const QTask* task) {
    return task && Cabinet_t.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, Cabinet_t.eType);
}

// Clears the whole buffer, then copies at most size minus one characters, so the text ends in zero
// bytes. For example, "tba_searchcab" (13 characters) in a 32-byte buffer leaves bytes 13 to 31
// zero. Size must be at least 1.
void SetText(char* out, size_t size, const char* text) {
    std::memset(out, 0, size);
    std::strncpy(out, text, size - 1);
}

// The editor's fields: each entry names a Cabinet member by its offset and gives it a parameter
// type. The list returned by each add is the one carried into the next, so the five adds chain
// into one list.
ParameterList* NewParameterList() {
    ParameterList* l = ParameterList_New(5);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, fAngle), Level_GetParameterTypeAngle(), "Orientation", 7,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, zModel), Level_GetParameterTypeString16(), "Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, fSearchTime), Level_GetParameterTypeReal32(),
                                   "Search Time (s)", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Cabinet, zActivateSound), Level_GetParameterTypeString32(),
                                      "Activate Sound", 7, nullptr);
}

// Saved state, built on the model object's saved list when there is one: drawer requests, in-use
// flags and tick, and isSearched. The snap and moving flags are not saved;
// Cabinet_DeSerializeHandler rebuilds them from isOpenDrawer and isCloseDrawer.
ParameterList* NewSerializeList() {
    const ParameterList* base = ModelObj_GetSerializeParameterList();
    ParameterList* l = base ? ParameterList_Derive(base, 6) : ParameterList_New(6);
    const int32_t flag = Level_GetParameterTypebool8();
    l = ParameterList_AddParameter(l, offsetof(Cabinet, isOpenDrawer), flag, "isOpenDrawer", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, isCloseDrawer), flag, "isCloseDrawer", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, isInUse), flag, "isInUse", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, isLastInUse), flag, "isLastInUse", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Cabinet, nLastInUseTick), Level_GetParameterTypeint32(),
                                   "nLastInUseTick", 7, nullptr);
    return ParameterList_AddParameter(l, offsetof(Cabinet, isSearched), flag, "isSearched", 7, nullptr);
}

// Moves the drawer to its closed place plus its slide turned into the world.
void PlaceDrawer(QTask* task) {
    Drawer* d = Drawer_Get(task);
    const ModelObj* o = ModelObj_Get(task);
    // The slide is in the drawer's own frame. It is widened to doubles and turned by the drawer's
    // orientation before being added to the closed place. With an identity orientation and a full
    // slide, the drawer lands at vClosed plus (0, 819.2, 0).
    const Real64x3 slide = {d->vSlide.x, d->vSlide.y, d->vSlide.z};
    Real64x3 offset;
    Real32x9_MulReal64x3(&offset, &o->mOrientation, &slide);
    const Real64x3 at = {d->vClosed.x + offset.x, d->vClosed.y + offset.y, d->vClosed.z + offset.z};
    // In a world, the move goes through the world with the model's radius; without one, only the
    // stored position changes.
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, task, &at, RigidDynCubeObj_GetRadius(task));
    else
        ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition = at;
}

}  // namespace

// ---- Cabinet ----

void* Cabinet_CreateHandler(QTask* task, void*) {
    // The activatable placed-model base is set up first. The defaults below then leave a cabinet
    // with no model, drawers at rest and no search done.
    PlacedModel_InitActivatable(task);
    Cabinet* c = Cabinet_Get(task);
    c->vPosition = Real64x3{0.0, 0.0, 0.0};
    c->fAngle = 0.0f;
    std::memset(c->zModel, 0, sizeof c->zModel);
    // Default sound that Cabinet_GetActivateSound returns until the editor changes it.
    SetText(c->zActivateSound, sizeof c->zActivateSound, "tba_searchcab");
    c->isSymbolsRegistered = 0;
    c->isSnapOpen = c->isSnapShut = c->isDrawerMoving = 0;
    c->isOpenDrawer = c->isCloseDrawer = 0;
    c->isInUse = c->isLastInUse = c->isSearched = 0;
    c->nLastInUseTick = 0;
    // Seconds; Cabinet_GetActivateTime returns this value.
    c->fSearchTime = 3.0f;
    return nullptr;
}

// Runs the cabinet's children, then its drawers while a move is pending, then passes the in-use
// flags and last-use tick to ObjectActivation_EndRun.
void* Cabinet_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    Cabinet* c = Cabinet_Get(task);
    QTask* drawers = ModelObj_Get(task)->ptContainer;
    // With no move pending, this handler does not run the container, so a drawer resting at an end
    // keeps its last pose.
    if (drawers && c->isDrawerMoving) {
        QTask_TriggerQTaskEventNoContext(drawers, QTASK_EVENT_RUN);
        // Every drawer has taken the jump: a cabinet of several drawers
        // leaves none of them behind.
        c->isSnapShut = c->isSnapOpen = 0;
    }
    // Done on every run, whether or not drawers moved. The flags and tick it receives are the ones
    // Cabinet_ActivateHandler sets.
    ObjectActivation_EndRun(&c->isInUse, &c->isLastInUse, c->nLastInUseTick);
    return nullptr;
}

// Undoes the cabinet's registrations. It leaves the activation list first. Its script variables
// are removed only when it has a level id. Then its model, its interior-sector entry and its world
// entry go.
void* Cabinet_DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

// Both list handlers write the module's list into the ParameterList pointer the context points to;
// every cabinet shares the same lists.
void* Cabinet_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Cabinet_t.ptParameterList;
    return nullptr;
}

void* Cabinet_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Cabinet_t.ptSerializeList;
    return nullptr;
}

// Applies edited fields: model, then position and orientation, then attachments.
void* Cabinet_UpdateInternalDataHandler(QTask* task, void*) {
    Cabinet* c = Cabinet_Get(task);
    // zModel reserves no byte for a terminator, and a 16-character name fills it. It is therefore
    // copied into a zeroed 17-byte buffer before the lookup.
    char name[CABINET_MODEL_SIZE + 1] = {};
    std::memcpy(name, c->zModel, CABINET_MODEL_SIZE);
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(name));
    ModelObj* o = ModelObj_Get(task);
    // In a world, the cabinet moves with its activatable radius and its interior-sector entry
    // follows. Otherwise only the stored position is set.
    if (World* world = WorldOf(task)) {
        World_MoveDynCubeObjRadius(world, task, &c->vPosition, PlacedModel_ActivatableRadius(task));
        SectorObject_MoveInteriorDynCubeObj(world, task, &c->vPosition);
    } else {
        o->tDynCubeObj.tQObj.vPosition = c->vPosition;
    }
    // A non-finite angle from the editor or a task file becomes 0, so the orientation built about
    // the vertical axis stays finite.
    Real32x9_CreateGamma(&o->mOrientation, std::isfinite(c->fAngle) ? c->fAngle : 0.0f);
    // Attachments are updated after the pose is set, so children follow the new pose. The parent
    // link is then rebuilt with no create record.
    RigidDynCubeObj_UpdateAttachments(task);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// Offers the cabinet for activation at magic vertex 0 of its model. The offer goes only to a
// viewer that ObjectActivation_IsInFront places in front of it, given the cabinet's orientation.
void* Cabinet_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    Real64x3 point;
    GameFunctions_GetMagicVertex(&point, task, 0);
    if (!ObjectActivation_IsInFront(&point, &ModelObj_Get(task)->mOrientation, &request->vViewPosition))
        return nullptr;
    GameFunctions_ResolveEvaluateActivate(request, task, &point);
    return nullptr;
}

// Writes the cabinet's activation kind into the int32 the context points to.
void* Cabinet_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_CABINET;
    return nullptr;
}

// Marks the cabinet in use and stamps the tick; the run handler passes both to
// ObjectActivation_EndRun.
void* Cabinet_ActivateHandler(QTask* task, void*) {
    Cabinet* c = Cabinet_Get(task);
    ObjectActivation_Use(&c->isInUse, &c->nLastInUseTick);
    return nullptr;
}

// Cabinets take no harm.
void* Cabinet_WeaponHitHandler(QTask*, void*) { return nullptr; }

// The flag keeps a second register event from adding the three variables again. Each variable
// points into this cabinet, so scripts read and write the live bytes.
void* Cabinet_RegisterScriptSymbolsHandler(QTask* task) {
    Cabinet* c = Cabinet_Get(task);
    if (c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 1;
    for (int32_t i = 0; i < 3; ++i) Level_RegisterLevelScriptVariable(task, kSymbols8[i], LEVEL_VARIABLE_INT8, Field8(c, i));
    return nullptr;
}

// Only a registered cabinet removes its variables, passing the same names and pointers it
// registered with.
void* Cabinet_RemoveScriptSymbolsHandler(QTask* task) {
    Cabinet* c = Cabinet_Get(task);
    if (!c->isSymbolsRegistered) return nullptr;
    c->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < 3; ++i) Level_RemoveLevelScriptVariable(task, kSymbols8[i], Field8(c, i));
    return nullptr;
}

// A drawer saved on its way jumps to that end on the next run.
void* Cabinet_DeSerializeHandler(QTask* task, void* context) {
    // The base handler loads the saved fields first, so the flags read below are the saved ones. A
    // cabinet saved with isOpenDrawer set has its drawers at 819.2 after the next run; one saved
    // with isCloseDrawer set has them at 0.
    QTask_TriggerBaseHandler(task, Cabinet_t.eType, Serialize_GetDeSerializeQTaskEvent(), context);
    Cabinet* c = Cabinet_Get(task);
    if (c->isOpenDrawer) c->isSnapOpen = c->isDrawerMoving = 1;
    if (c->isCloseDrawer) c->isSnapShut = c->isDrawerMoving = 1;
    return nullptr;
}

// The player stands at magic vertex 0 of the cabinet, facing along the cabinet's orientation.
void Cabinet_GetActivatePosAndOrientation(QTask* cabinet, Real64x3* position, Real32x9* orientation) {
    *orientation = ModelObj_Get(cabinet)->mOrientation;
    GameFunctions_GetMagicVertex(position, cabinet, 0);
}

// Non-cabinets give 0 seconds and an empty sound.
float Cabinet_GetActivateTime(QTask* cabinet) { return IsCabinet(cabinet) ? Cabinet_Get(cabinet)->fSearchTime : 0.0f; }
const char* Cabinet_GetActivateSound(QTask* cabinet) {
    return IsCabinet(cabinet) ? Cabinet_Get(cabinet)->zActivateSound : "";
}

// The close request is cleared so that a drawer run does not apply both steps. The moving flag
// makes the next cabinet run run the drawers. Because CABINET_DRAWER_STEP exceeds the travel, one
// drawer run clamps the slide at 819.2 and clears the moving flag.
void Cabinet_OpenDrawer(QTask* cabinet) {
    if (!IsCabinet(cabinet)) return;
    Cabinet* c = Cabinet_Get(cabinet);
    c->isOpenDrawer = 1;
    c->isCloseDrawer = 0;
    c->isDrawerMoving = 1;
}

// Mirror of Cabinet_OpenDrawer: one drawer run takes the slide from 819.2 below 0, and it clamps
// to 0.
void Cabinet_CloseDrawer(QTask* cabinet) {
    if (!IsCabinet(cabinet)) return;
    Cabinet* c = Cabinet_Get(cabinet);
    c->isCloseDrawer = 1;
    c->isOpenDrawer = 0;
    c->isDrawerMoving = 1;
}

// isCloseDrawer is left as it was. The snap flag alone puts the slide at 0 on the next drawer run,
// after any step.
void Cabinet_ShutDrawer(QTask* cabinet) {
    if (!IsCabinet(cabinet)) return;
    Cabinet* c = Cabinet_Get(cabinet);
    c->isSnapShut = 1;
    c->isDrawerMoving = 1;
    // The opening is over: a save made now must not open the drawers again.
    c->isOpenDrawer = 0;
}

// Nothing in this file clears the flag once it is set; it is saved and exposed to scripts.
void Cabinet_Searched(QTask* cabinet) {
    if (IsCabinet(cabinet)) Cabinet_Get(cabinet)->isSearched = 1;
}

// ---- Drawer ----

void* Drawer_CreateHandler(QTask* task, void* context) {
    // With no create record, the drawer has no world and no model and stays at the origin. With
    // one, the named model must exist, and the create position becomes the closed place.
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    Drawer* d = Drawer_Get(task);
    d->tMagicObj.ptOwner = d->ptCabinet = nullptr;
    d->vSlide = Real32x3{0.0f, 0.0f, 0.0f};
    if (!record) {
        RigidDynCubeObj_Init(nullptr, task, nullptr);
        d->vClosed = Real64x3{0.0, 0.0, 0.0};
        return nullptr;
    }
    // A null model name is looked up as an empty one.
    const char* name = record->zModelName ? record->zModelName : "";
    LODVirModel* model = MTP_GetLODVirModelExists(name);
    // A missing model is reported as fatal.
    if (!model) LDebug_Fatal("VirModel \"%s\" not available", name);
    RigidDynCubeObj_Init(record->ptWorld, task, model);
    // A drawer in a world is registered there with its model's radius and the tree category of its
    // rigid part; otherwise only the position is stored.
    if (record->ptWorld)
        World_RegisterDynCubeObjFirstTimeRadius(record->ptWorld, task, &record->vPosition, RigidDynCubeObj_GetRadius(task),
                                                d->tMagicObj.tRigid.nTreeCategory);
    else
        ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition = record->vPosition;
    ModelObj_Get(task)->mOrientation = record->mOrientation;
    d->tMagicObj.ptOwner = record->ptOwner;
    // An owner that is not a cabinet leaves ptCabinet null, so Drawer_RunHandler never moves that
    // drawer.
    if (IsCabinet(record->ptOwner)) d->ptCabinet = record->ptOwner;
    // The creation position is the closed place that PlaceDrawer adds the slide to.
    d->vClosed = record->vPosition;
    ModelObj_AttachToParent(task, record);
    return nullptr;
}

// Reads the owning cabinet's flags, moves the slide along y, places the drawer, and clears the
// cabinet's moving flag when an end is reached.
void* Drawer_RunHandler(QTask* task) {
    Drawer* d = Drawer_Get(task);
    if (!d->ptCabinet) return nullptr;
    Cabinet* c = Cabinet_Get(d->ptCabinet);
    float& y = d->vSlide.y;
    // Worked example: opening from 0, 0 + 671088.625 exceeds 819.2, so y becomes 819.2 in this run
    // and the cabinet's moving flag is cleared.
    if (c->isOpenDrawer) {
        y += CABINET_DRAWER_STEP;
        if (y > CABINET_DRAWER_TRAVEL) {
            y = CABINET_DRAWER_TRAVEL;
            c->isDrawerMoving = 0;
        }
    }
    // Closing from 819.2 goes below 0 and clamps to 0 in one run.
    if (c->isCloseDrawer) {
        y -= CABINET_DRAWER_STEP;
        if (y < 0.0f) {
            y = 0.0f;
            c->isDrawerMoving = 0;
        }
    }
    // The cabinet clears the jump requests once all its drawers have run.
    if (c->isSnapShut) {
        // Snap checks come after the steps, so a snap overrides a step made in the same run.
        y = 0.0f;
        c->isDrawerMoving = 0;
    }
    // Checked after the shut snap, so with both snaps set the drawer ends open.
    if (c->isSnapOpen) {
        y = CABINET_DRAWER_TRAVEL;
        c->isDrawerMoving = 0;
    }
    // The drawer is placed on every run that gets this far, including runs where the slide did not
    // change.
    PlaceDrawer(task);
    return nullptr;
}

// Leaves no model or world entry behind.
void* Drawer_DeleteHandler(QTask* task) {
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

// Only an attached drawer that is in a world follows its parent.
void* Drawer_UpdateAttachmentHandler(QTask* task) {
    ModelObj* o = ModelObj_Get(task);
    if (!o->ptWorld || !o->tAttach.ptParentPosition) return nullptr;
    ModelObj_UpdateAttachment(task);
    // The attached pose becomes the new closed place, so a cabinet that moves carries its drawers'
    // closed place with it. PlaceDrawer adds the slide back the next time the drawer runs.
    Drawer_Get(task)->vClosed = o->tDynCubeObj.tQObj.vPosition;
    ModelObj_UpdateAttachments(task);
    return nullptr;
}

// These return an undefined type or a null list until Cabinet_Open has run.
QTaskType Cabinet_GetQTaskType() { return Cabinet_t.eType; }
QTaskType Drawer_GetQTaskType() { return Cabinet_t.eDrawerType; }
ParameterList* Cabinet_GetParameterList() { return Cabinet_t.ptParameterList; }
ParameterList* Cabinet_GetSerializeParameterList() { return Cabinet_t.ptSerializeList; }

// Builds the lists before the types. Cabinet becomes a child type of the sector interior object
// and Drawer of the rigid magic object. Each type's handlers are linked, the cabinet type is
// marked as saved, and the drawer type is published under TASKTYPE_DRAWER.
void Cabinet_Open() {
    CabinetModule& m = Cabinet_t;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    const QTaskType t = m.eType =
        QTask_NewQTaskType("Cabinet", sizeof(Cabinet), SectorInteriorObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Cabinet_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Cabinet_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Cabinet_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Cabinet_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Cabinet_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Cabinet_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Cabinet_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Cabinet_ActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetWeaponHitQTaskEvent(), Cabinet_WeaponHitHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Cabinet_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           Cabinet_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), Cabinet_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), Cabinet_DeSerializeHandler);
    Level_SetQTaskTypeSaved(t);

    const QTaskType d = m.eDrawerType =
        QTask_NewQTaskType("Drawer", sizeof(Drawer), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(d, QTASK_EVENT_CREATE, Drawer_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(d, QTASK_EVENT_RUN, Drawer_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(d, QTASK_EVENT_DELETE, Drawer_DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(d, Attach_GetUpdateAttachmentEvent(), Drawer_UpdateAttachmentHandler);
    // The script constant's value is the drawer task type.
    Script_RegisterConst(kDrawerConstant, d);
    // The enum list may be absent; then the name is not offered there.
    if (ParameterEnumList* types = MagicObjConfig_GetTaskTypeEnumList()) ParameterEnumList_AddItem(types, kDrawerConstant);
}

// Undoes Cabinet_Open in reverse. The symbol is removed only when found, then the lists are
// deleted and the drawer type goes before the cabinet type. The module is then reset, so IsCabinet
// fails afterwards.
void Cabinet_Close() {
    CabinetModule& m = Cabinet_t;
    Symbol* symbol = nullptr;
    if (Symbol_Find(kDrawerConstant, &symbol)) Script_RemoveSymbol(kDrawerConstant);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eDrawerType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eDrawerType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = CabinetModule{};
}
