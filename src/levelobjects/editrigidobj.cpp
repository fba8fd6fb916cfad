/*
 * Implements the placed scenery object type: handlers for create, delete, update, attachment, run,
 * render start, shadow info and save, on a type derived from the sector interior object. Create
 * puts the object into the active world at the origin and resets its pose. The editable pose,
 * model name and flags live in the struct and reach the model only when the update handler copies
 * them across, looks up the model and moves the object in the world and its room. The attachment
 * handler runs the other way, copying the pose the model took from a parent back into the editable
 * fields. New relies on the type that Open creates, and Close deletes it with both parameter
 * lists.
 */
#include "levelobjects/editrigidobj.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "models/modelobjparameters.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "script/script.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Script name of the type constant; Close hands the same name to LevelObject_DeleteType.
constexpr char kTypeConstant[] = "TASKTYPE_EDITRIGIDOBJ";
// Class passed when the object is first registered in the world's cube tree; the bone-attached
// type uses the same value.
constexpr int32_t kRegistrationClass = 2;
// Identity rotation in row order, with a zero operation count as the tenth field.
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// Per-type state shared by every object of this type: the type id and the editor and save
// parameter lists, all filled by Open.
struct EditRigidObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
EditRigidObjModule EditRigidObj_t;

// The world the model object was placed in, which may be null; Delete and the update and shadow
// handlers read this rather than the active world.
World* WorldOf(QTask* task) { return ModelObj_Get(task)->ptWorld; }

void* EditRigidObj_CreateHandler(QTask* task, void*) {
    EditRigidObj* e = EditRigidObj_Get(task);
    // Uses the world active at creation; without one the object is initialized but registered
    // nowhere, and later updates only store the position.
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    e->tRigid.isClipFree = 0;
    e->isProtectFromShadows = 0;
    e->tProtect = ShadowVolumeProtect{};
    if (world) {
        const Real64x3 origin = {0.0, 0.0, 0.0};
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, RigidDynCubeObj_GetRadius(task),
                                                kRegistrationClass);
        SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    }
    // The pose and model name are reset after registration, so a new object has no model and
    // stands at the origin until an update reads its parameters.
    e->vPosition = Real64x3{0.0, 0.0, 0.0};
    e->mOrientation = kIdentity;
    std::memset(e->zModel, 0, sizeof e->zModel);
    e->vRelativePosition = Real64x3{0.0, 0.0, 0.0};
    e->mRelativeOrientation = kIdentity;
    // Attaches to a null parent; the update and attachment handlers do the same.
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// Undoes Create and the updates: drops the model, frees the protection mesh, then leaves the room
// and the world, the last only if the object was placed in one.
void* EditRigidObj_DeleteHandler(QTask* task) {
    EditRigidObj* e = EditRigidObj_Get(task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    ShadowVolume_DeInitProtectMesh(&e->tProtect);
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = WorldOf(task)) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

void* EditRigidObj_UpdateInternalDataHandler(QTask* task, void*) {
    EditRigidObj* e = EditRigidObj_Get(task);
    ModelObj* o = &e->tRigid.tModelObj;
    // A reference, so raising the group writes straight into the draw-call queue, which is also
    // the "RenderGroup" parameter; a group of 3 becomes 5.
    int32_t& group = o->tDynCubeObj.nDrawCallQueue;
    // Compared unsigned: a negative group is left alone.
    if (static_cast<uint32_t>(group) < EDITRIGIDOBJ_FIRST_RENDER_GROUP)
        group = static_cast<int32_t>(EDITRIGIDOBJ_FIRST_RENDER_GROUP);
    // A note naming a wall turns protection on, but a note without one never turns it off, so the
    // flag otherwise keeps its edited value.
    if (EditRigidObj_IsWallNote(Level_GetQTaskNote(task))) e->isProtectFromShadows = 1;
    o->mOrientation = e->mOrientation;
    // The model is set before the move below, so the radius passed to the world is the new
    // model's.
    LODVirModel* slot = MTP_GetLODVirModelExists(e->zModel);
    RigidDynCubeObj_SetLODVirModel(task, slot);
    // The protection mesh is built from the same model and the editable pose, and freed when the
    // flag is off.
    if (e->isProtectFromShadows)
        ShadowVolume_InitProtectMesh(&e->tProtect, slot, &e->vPosition, &e->mOrientation);
    else
        ShadowVolume_DeInitProtectMesh(&e->tProtect);
    // A placed object moves in the cube tree and in its room; an object with no world only has its
    // model position written.
    if (World* world = WorldOf(task)) {
        World_MoveDynCubeObjRadius(world, task, &e->vPosition, RigidDynCubeObj_GetRadius(task));
        SectorObject_MoveInteriorDynCubeObj(world, task, &e->vPosition);
    } else {
        o->tDynCubeObj.tQObj.vPosition = e->vPosition;
    }
    // Attachments are updated after the move, so children see the new pose.
    RigidDynCubeObj_UpdateAttachments(task);
    ModelObj_AttachToParent(task, nullptr);
    return nullptr;
}

// After a load only the room placement is redone from the loaded position.
void* EditRigidObj_UpdateInternalDataAfterLoadHandler(QTask* task) {
    if (World* world = WorldOf(task)) SectorObject_MoveInteriorDynCubeObj(world, task, &EditRigidObj_Get(task)->vPosition);
    return nullptr;
}

// A moved parent carries the object, and the stored pose follows it, so the
// level file keeps where the object now stands.
void* EditRigidObj_UpdateAttachmentHandler(QTask* task) {
    EditRigidObj* e = EditRigidObj_Get(task);
    ModelObj* o = &e->tRigid.tModelObj;
    // Only an object placed in a world follows a parent.
    if (!o->ptWorld) return nullptr;
    // An object not yet attached first gets the null attachment that Create and the update handler
    // give it.
    if (!o->tAttach.ptParentPosition) ModelObj_AttachToParent(task, nullptr);
    ModelObj_UpdateAttachment(task);
    ModelObj_UpdateAttachments(task);
    // The model's pose is copied back after its own and its children's attachments are updated, so
    // the stored fields hold the result.
    e->mOrientation = o->mOrientation;
    e->vPosition = o->tDynCubeObj.tQObj.vPosition;
    return nullptr;
}

void* EditRigidObj_RunHandler(QTask* task) {
    // Running this object first runs its container, then its children; an object with no container
    // just runs its children.
    if (QTask* container = ModelObj_Get(task)->ptContainer) QTask_TriggerQTaskEventNoContext(container, QTASK_EVENT_RUN);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* EditRigidObj_RenderStartHandler(QTask* task, void*) {
    EditRigidObj* e = EditRigidObj_Get(task);
    // Protection happens at each render start, at the LOD being drawn, and only for protected
    // objects.
    if (e->isProtectFromShadows) ShadowVolume_ProtectModel(task, &e->tProtect, ModelObj_GetLOD(task));
    return nullptr;
}

void* EditRigidObj_GetShadowInfoHandler(QTask* task, void* context) {
    auto* info = static_cast<ShadowInfo*>(context);
    // The length is recomputed only when asked: the extrusion found from the object's centre plus
    // its radius, so a larger model gets a longer extrusion.
    if (info->isRecompute)
        info->vExtrudeLength = ShadowVolume_CalcExtrudeLength(WorldOf(task), RigidDynCubeObj_GetCenterPos(task),
                                                              EDITRIGIDOBJ_SHADOW_EXTRUDE) +
                               RigidDynCubeObj_GetRadius(task);
    // The owner is cleared on every call, whether or not the length was recomputed.
    info->ptOwner = nullptr;
    return nullptr;
}

// Static scenery comes back from the level file; only what lies under the
// dynamic branch goes into a save game.
void* EditRigidObj_SerializeHandler(QTask* task, void* writer) {
    // Walks up from the parent to the first ancestor of the dynamic type; with none, nothing is
    // written and null is returned.
    const QTaskType dynamic = Level_GetDynamicQTaskType();
    const QTask* p = task->ptParent;
    while (p && p->nType != dynamic) p = p->ptParent;
    if (!p) return nullptr;
    // Writing is delegated to the serialize handler of the base interior-object type, looked up on
    // each call; if that type has none, nothing is written.
    const QTaskEventFn base =
        QTask_GetHandler(Serialize_GetSerializeQTaskEvent(), SectorInteriorObject_GetQTaskType()).pfContext;
    return base ? base(task, writer) : nullptr;
}

// Saved with the level and derived from the sector interior object; the list pointers are passed
// by address and are filled by Open before the type is made.
const LevelObjectType EditRigidObj_tType = {
    "EditRigidObj", sizeof(EditRigidObj), SectorInteriorObject_GetQTaskType, LEVELOBJECT_SAVED,
    EditRigidObj_CreateHandler, EditRigidObj_RunHandler, EditRigidObj_DeleteHandler,
    EditRigidObj_UpdateInternalDataHandler, nullptr, nullptr,
    &EditRigidObj_t.ptParameterList, &EditRigidObj_t.ptSerializeList,
};

// Links a handler only when the event exists; the shadow, render-start and serialize events are
// looked up in Open and may be null.
void LinkIfEvent(QTaskType type, QTaskEvent event, QTaskEventFn handler) {
    if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, handler);
}

}  // namespace

QTaskType EditRigidObj_GetQTaskType() { return EditRigidObj_t.eQTaskType; }
ParameterList* EditRigidObj_GetSerializeParameterList() { return EditRigidObj_t.ptSerializeList; }

// Case matters past the first letter: "Stonewall" and "WallA" match, "WALL" does not; a null note
// gives 0.
int32_t EditRigidObj_IsWallNote(const char* note) {
    return note && (std::strstr(note, "Wall") || std::strstr(note, "wall")) ? 1 : 0;
}

// Returns null when the task cannot be made. Position and orientation must not be null. The model
// name is cut to 15 characters plus terminator, so a 20-character name keeps its first 15, and a
// null name gives an empty one. The update handler then runs at once to load the model and place
// the object.
QTask* EditRigidObj_New(QTask* parent, const char* model, const Real64x3* position, const Real32x9* orientation) {
    QTask* task = QTask_NewFn(parent, EditRigidObj_t.eQTaskType, nullptr);
    if (!task) return nullptr;
    EditRigidObj* e = EditRigidObj_Get(task);
    e->vPosition = *position;
    e->mOrientation = *orientation;
    std::strncpy(e->zModel, model ? model : "", sizeof e->zModel - 1);
    e->zModel[sizeof e->zModel - 1] = '\0';
    EditRigidObj_UpdateInternalDataHandler(task, nullptr);
    return task;
}

// Takes the nearest ancestor derived from the rigid model type, turns the offset from it into its
// local axes and multiplies the orientation by the transpose of its rotation. Example: an ancestor
// at (10,0,0) with the identity orientation and the object at (12,3,0) give a relative position of
// (2,3,0) and a relative orientation equal to the object's own.
void EditRigidObj_SetRelativeOrientation(QTask* object) {
    EditRigidObj* e = EditRigidObj_Get(object);
    const QTask* ancestor = QTask_GetFirstParentDerivedOfType(object, RigidDynCubeObj_GetQTaskType());
    if (!ancestor) {
        e->vRelativePosition = Real64x3{0.0, 0.0, 0.0};
        e->mRelativeOrientation = kIdentity;
        return;
    }
    const ModelObj* a = ModelObj_Get(ancestor);
    const Real64x3& at = a->tDynCubeObj.tQObj.vPosition;
    const Real64x3 d = {e->vPosition.x - at.x, e->vPosition.y - at.y, e->vPosition.z - at.z};
    // Dot products with the ancestor's local axes (the columns).
    Real32x9_MulTransposedReal64x3(&e->vRelativePosition, &a->mOrientation, &d);
    const Real32x9& m = a->mOrientation;
    // The transpose of the ancestor's matrix, with its operation count carried over; for a
    // rotation this is its inverse.
    const Real32x9 back = {m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
    Real32x9_Multiply(&e->mRelativeOrientation, &e->mOrientation, &back);
}

// Builds the six editor parameters and the save list, then the type, then links the extra events;
// each AddParameter result is passed to the next call.
void EditRigidObj_Open() {
    EditRigidObjModule& m = EditRigidObj_t;
    ParameterList* list = ParameterList_New(6);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObj, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObj, mOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObj, zModel), Level_GetParameterTypeString16(), "Model",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObj, tRigid.tModelObj.tDynCubeObj.nDrawCallQueue),
                                      Level_GetParameterTypeint32(), "RenderGroup", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObj, isProtectFromShadows),
                                      Level_GetParameterTypebool8(), "Protect from shadows", 7, nullptr);
    // The interior object's flag is a 32-bit word; the flag type reads and
    // writes its low byte, which is where the value lives.
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(EditRigidObj, tRigid.isClipFree),
                                                   Level_GetParameterTypebool8(),
                                                   "Excluded from clipping against portals", 7, nullptr);
    // The interior objects' save list is the model objects' one.
    if (const ParameterList* base = ModelObj_GetSerializeParameterList()) m.ptSerializeList = ParameterList_Derive(base, 0);

    // The type is made only after both lists are filled.
    const QTaskType type = m.eQTaskType = LevelObject_NewType<EditRigidObj_tType>();
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), EditRigidObj_UpdateAttachmentHandler);
    // Placed scenery keeps its place whatever the engine asks.
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_SET_POSITION, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           EditRigidObj_UpdateInternalDataAfterLoadHandler);
    LinkIfEvent(type, ShadowVolume_GetGetShadowInfoQTaskEvent(), EditRigidObj_GetShadowInfoHandler);
    LinkIfEvent(type, RigidDynCubeObj_GetRenderStartEvent(), EditRigidObj_RenderStartHandler);
    LinkIfEvent(type, Serialize_GetSerializeQTaskEvent(), EditRigidObj_SerializeHandler);
    // Scripts can name the type through this constant.
    Script_RegisterConst(kTypeConstant, type);
}

// Deletes the save list here; the editor list, the type and the script constant go through
// LevelObject_DeleteType.
void EditRigidObj_Close() {
    EditRigidObjModule& m = EditRigidObj_t;
    ParameterList_Delete(m.ptSerializeList);
    m.ptSerializeList = nullptr;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, kTypeConstant);
}
