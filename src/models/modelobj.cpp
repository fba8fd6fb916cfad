/*
 * Implements the ModelObj task type. Open links handlers that answer a child's attach request,
 * follow the parent on update, register or remove the object together with its attach objects, and
 * report shadow extrusion. SetLODVirModel swaps the model and rebuilds the attach objects, one
 * task per attach point of the first level, placed at the point's world pose under a
 * MagicObjContainer or the object itself. An attachment is stored as a relative position and
 * orientation in the parent's frame; UpdateAttachment turns it back into a world pose, then passes
 * the update on. GetLOD, CalcDistanceSquared and Exclude use the first level's bounding sphere
 * against the active camera.
 */
#include "models/modelobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/ldebug.h"
#include "level/flowclock.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/magicobj.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "presentation/shadowvolume.h"
#include "presentation/transcontext.h"
#include "world/world.h"

// Names skipped by ModelObj_CreateAttachObject. Only the first ModelObj_nDisabledAttachObjects
// entries are compared.
const char* ModelObj_apzDisabledAttachObjects[MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS];
int32_t ModelObj_nDisabledAttachObjects = 0;
// ModelObj_SetLODBias keeps the squared factor in step with the bias. For example, bias 0.5 gives
// (4*0.5+1)^2 = 9.
float ModelObj_vLODBias = 0.0f;
float ModelObj_vActualLODBiasSquared = 0.0f;

namespace {

// Holds the registered type id. It is QTASK_TYPE_UNDEFINED before Open and after Close, and
// IsDerived treats that value as matching nothing.
struct ModelObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
};
ModelObjModule ModelObj_t;

// A row-major identity matrix; its tenth field, nOperations, is 0.
const Real32x9 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// The extrusion length a model asks the shadow side for.
constexpr double kShadowExtrudeRequest = 204800.0;

// Swaps rows and columns and keeps nOperations. For a rotation this is the inverse, so it brings
// world directions into a parent's or an attach point's frame.
Real32x9 Transposed(const Real32x9& m) {
    return {m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22, m.nOperations};
}

// Returns null when the slot, its level list, level 0 or that level's model is missing. All
// bounding-sphere and attach-point queries go through it.
const MeshHeader* FirstLevelHeader(const LODVirModel* slot) {
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return &slot->aptLevel[0]->ptModel->tHeader;
}

// Makes radii and LOD distances follow the widest axis under non-uniform scale. For example, scale
// (1,3,2) counts as 3.
float LargestScale(const ModelObj* o) { return std::max({o->vScale.x, o->vScale.y, o->vScale.z}); }

// A name as stored in a 16-byte field, cut to 15 characters.
void CutName(char (&out)[MODELOBJ_NAME_LENGTH + 1], const char* name) {
    // strncpy leaves a name of 15 or more characters unterminated, so the last byte is set by
    // hand; shorter names are zero-padded.
    std::strncpy(out, name, MODELOBJ_NAME_LENGTH);
    out[MODELOBJ_NAME_LENGTH] = '\0';
}

// A linear strcmp search against the already cut name, so a disabled entry longer than 15
// characters never matches.
bool IsDisabled(const char* name) {
    for (int32_t i = 0; i < ModelObj_nDisabledAttachObjects; ++i)
        if (std::strcmp(ModelObj_apzDisabledAttachObjects[i], name) == 0) return true;
    return false;
}

// An unregistered base type answers false instead of reaching QTask_IsQTaskTypeDerived.
bool IsDerived(QTaskType type, QTaskType base) {
    return base != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(type, base);
}

// The task type of an attach point without a magic-object type of its name.
const char* ChooseTypeName(const QTask* object, const QTask* owner, const char* name) {
    // Looks the name up as a model. With no model or header, the result is MagicObj. A model with
    // portals becomes Sector only when there is an owner and the creating object derives from
    // SectorObject. Otherwise, having bones selects BoneMagicObj.
    const MeshHeader* header = FirstLevelHeader(MTP_GetLODVirModelExists(name));
    if (!header) return "MagicObj";
    if (header->nPortals > 0)
        return owner && IsDerived(object->nType, QTask_GetQTaskTypeSafe("SectorObject")) ? "Sector" : "MagicObj";
    return header->nBones != 0 ? "BoneMagicObj" : "MagicObj";
}

// The position carried forward to the moment being drawn.
Real32x3 DrawOffset(const ModelObj* o, const Real64x3* point) {
    // The subtraction is done in double before narrowing to float, so large world coordinates keep
    // their precision in the offset.
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    Real32x3 v = {static_cast<float>(p.x - point->x), static_cast<float>(p.y - point->y),
                  static_cast<float>(p.z - point->z)};
    if (const Real32x3* velocity = o->tAttach.ptParentVelocity) {
        // The velocity is per logic tick, so it is scaled by draw delta times frequency over 1000.
        // For example, delta 25 and frequency 40 move it exactly one tick ahead.
        const float ahead = static_cast<float>(FlowClock_GetDrawDeltaTime()) * static_cast<float>(FlowClock_GetFrequency()) / 1000.0f;
        v.x += velocity->x * ahead;
        v.y += velocity->y * ahead;
        v.z += velocity->z * ahead;
    }
    return v;
}

// Attach objects live under the container when one exists, so the event is sent there and not only
// to direct children.
void SendToAttachObjects(QTask* task, QTaskEvent event, void* request) {
    if (QTask* container = ModelObj_Get(task)->ptContainer) QTask_TriggerQTaskEventChildren(container, event, request);
}

// ---- Handlers ----

void* ParentChanged(QTask* task, void* /*oldParent*/) {
    ModelObj* o = ModelObj_Get(task);
    // Remembered to tell whether the new answer comes from a different parent pose.
    const Real64x3* before = o->tAttach.ptParentPosition;
    void* keyframes = o->tAttach.ptKeyframes;
    // The whole link is cleared except ptKeyframes, so the new ancestor fills every pose pointer
    // afresh.
    o->tAttach = AttachLink{};
    o->tAttach.ptKeyframes = keyframes;
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &o->tAttach);
    // A different parent keeps the object's current world pose by dropping the attach index and
    // bone and recomputing the relative pose. The same parent position keeps the old relative
    // pose.
    if (o->tAttach.ptParentPosition != before) {
        o->tAttach.nAttachIndex = -1;
        o->tAttach.nBone = 0;
        ModelObj_CalcRelativePosAndOrientation(task);
    }
    return nullptr;
}

void* Attach(QTask* task, void* context) {
    ModelObj* o = ModelObj_Get(task);
    auto* link = static_cast<AttachLink*>(context);
    // The child gets pointers into this object's live pose, so it reads the current values on
    // every update. Velocity is handed on from this object's own parent link, and the bone fields
    // are cleared because a plain ModelObj offers none.
    link->ptParentPosition = &o->tDynCubeObj.tQObj.vPosition;
    link->ptParentVelocity = o->tAttach.ptParentVelocity;
    link->ptParentOrientation = &o->mOrientation;
    link->ptParentBone = nullptr;
    link->ptParentBoneOrientation = nullptr;
    return task;
}

void* UpdateAttachmentHandler(QTask* task) {
    ModelObj* o = ModelObj_Get(task);
    // Without a world nothing moves. An object with no parent yet first attaches without a record.
    // It then follows its parent before passing the update down, because children read this pose
    // through the pointers Attach gave them.
    if (!o->ptWorld) return nullptr;
    if (!o->tAttach.ptParentPosition) ModelObj_AttachToParent(task, nullptr);
    ModelObj_UpdateAttachment(task);
    ModelObj_UpdateAttachments(task);
    return nullptr;
}

void* Register(QTask* task, void* context) {
    // An already registered object ignores the request. Otherwise the object enters the world
    // first, then its attach objects, then its direct children, each with the same request.
    if (DynCubeObj_IsRegistered(task)) return nullptr;
    auto* request = static_cast<DynCubeObjRegisterRequest*>(context);
    const QObj* q = QObj_Get(task);
    World_RegisterDynCubeObjFirstTimeRadius(request->ptWorld, task, &q->vPosition, q->fRadius,
                                            request->nRegistrationClass);
    SendToAttachObjects(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRegisterQTaskEvent(), context);
    return nullptr;
}

void* Remove(QTask* task, void* context) {
    // The reverse order of Register: children and attach objects leave before the object itself.
    if (!DynCubeObj_IsRegistered(task)) return nullptr;
    QTask_TriggerQTaskEventChildren(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    SendToAttachObjects(task, DynCubeObj_GetRemoveQTaskEvent(), context);
    World_RemoveDynCubeObj(static_cast<DynCubeObjRemoveRequest*>(context)->ptWorld, task);
    return nullptr;
}

void* GetShadowInfo(QTask* task, void* context) {
    const ModelObj* o = ModelObj_Get(task);
    auto* info = static_cast<ShadowInfo*>(context);
    // On recompute, the length is ShadowVolume's answer for the requested length at the object's
    // position, plus the model radius. ptOwner is cleared in every case.
    if (info->isRecompute)
        info->vExtrudeLength =
            ShadowVolume_CalcExtrudeLength(o->ptWorld, &o->tDynCubeObj.tQObj.vPosition,
                                           static_cast<float>(kShadowExtrudeRequest)) +
            Mesh3D_GetLODVirModelRadius(o->ptLODVirModel);
    info->ptOwner = nullptr;
    return nullptr;
}

}  // namespace

void ModelObj_Open() {
    // DynCubeObj's type and Attach's events are read once here, so those modules must be open
    // first.
    const QTaskType type = ModelObj_t.eQTaskType =
        QTask_NewQTaskType("ModelObj", sizeof(ModelObj), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_PARENT_CHANGED, ParentChanged);
    QTask_LinkQTaskEventHandlerFn(type, Attach_GetAttachEvent(), Attach);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), Register);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), Remove);
    // The shadow side may not have its event yet.
    if (ShadowVolume_GetGetShadowInfoQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(type, ShadowVolume_GetGetShadowInfoQTaskEvent(), GetShadowInfo);
    // Resets the disabled-name list and both LOD bias values.
    ModelObj_nDisabledAttachObjects = 0;
    ModelObj_vLODBias = 0.0f;
    ModelObj_vActualLODBiasSquared = 0.0f;
}

void ModelObj_Close() {
    // Deletes the type and clears the disabled list; the LOD bias values stay as they are.
    QTask_DeleteQTaskType(ModelObj_t.eQTaskType);
    ModelObj_t.eQTaskType = QTASK_TYPE_UNDEFINED;
    ModelObj_nDisabledAttachObjects = 0;
}

QTaskType ModelObj_GetQTaskType() { return ModelObj_t.eQTaskType; }

void ModelObj_Init(QTask* object, World* world) {
    // The base DynCubeObj part is initialised first. The defaults are identity orientations, unit
    // scale, and no model, container or parent link, with the object visible and not registered.
    World_InitDynCubeObj(object);
    ModelObj* o = ModelObj_Get(object);
    o->ptWorld = world;
    o->ptContainer = nullptr;
    o->ptLODVirModel = nullptr;
    o->mOrientation = kIdentity;
    o->mRelativeOrientation = kIdentity;
    o->vRelativePosition = {0, 0, 0};
    o->tAttach = AttachLink{};
    o->vScale = {1, 1, 1};
    for (int32_t& w : o->anLevelWord) w = 0;
    o->nRenderWord1 = 1;
    o->nRenderWord0 = 0;
    o->isVisible = 1;
    o->isRegisteredInWorld = 0;
}

void ModelObj_SetLODVirModel(QTask* object, LODVirModel* slot, int32_t isNoContainer) {
    ModelObj* o = ModelObj_Get(object);
    if (o->ptLODVirModel == slot) return;
    // Read before anything changes, so new attach objects register only if the object already was
    // registered.
    const int32_t isRegistered = DynCubeObj_IsRegistered(object);
    o->ptLODVirModel = slot;
    // The previous container is deleted before the new model's points are read.
    if (o->ptContainer) {
        QTask_Delete(o->ptContainer);
        o->ptContainer = nullptr;
    }
    const MeshHeader* header = FirstLevelHeader(slot);
    // A model without a header or without attach points gets no container; a null slot leaves the
    // object without a model.
    if (!header || header->nAttachPoints < 1) return;
    if (!isNoContainer) o->ptContainer = MagicObjContainer_New(nullptr, object);
    // Skinned objects give their parts no collision; rigid objects without a
    // collision level will say so through their own type.
    const int32_t isNoCollision = IsDerived(object->nType, BoneDynCubeObj_GetQTaskType()) ? 1 : 0;
    // The parent is the container if there is one, else the object itself; the object is always
    // the owner.
    ModelObj_CreateAttachObjects(object, o->ptContainer ? o->ptContainer : object, object, isNoCollision,
                                 isRegistered);
}

void ModelObj_CreateAttachObjects(QTask* object, QTask* parent, QTask* owner, int32_t isNoCollision,
                                  int32_t isRegister) {
    // Only the first level's attach points are used. A null slot or one without levels does
    // nothing, and each point is created on its own, so a skipped point does not affect the rest.
    const LODVirModel* slot = ModelObj_Get(object)->ptLODVirModel;
    if (!slot || slot->nLevels < 1) return;
    const VirModel* first = slot->aptLevel[0];
    const int32_t count = Mesh3D_GetNumberOfAttachObject(first);
    for (int32_t i = 0; i < count; ++i)
        ModelObj_CreateAttachObject(object, parent, owner, Mesh3D_GetAttachObject(first, i), isNoCollision,
                                    isRegister);
}

QTask* ModelObj_CreateAttachObject(QTask* object, QTask* parent, QTask* owner, const AttachObject* point,
                                   int32_t isNoCollision, int32_t isRegister) {
    // The name is cut to 15 characters before the disabled check and the type lookup, so both
    // compare the stored form.
    char name[MODELOBJ_NAME_LENGTH + 1];
    CutName(name, point->zName);
    if (IsDisabled(name)) return nullptr;
    const ModelObj* o = ModelObj_Get(object);

    // The point's orientation turned into the object's frame; its third row is
    // made exact.
    Real32x9 local = Transposed(point->tOrientation);
    // The third row is rebuilt as row0 × row1, giving a right-handed basis whatever was stored.
    // For example, rows (1,0,0) and (0,1,0) give (0,0,1).
    Real32x3 row0 = {local.m00, local.m01, local.m02};
    Real32x3 row1 = {local.m10, local.m11, local.m12};
    Real32x3 row2;
    Real32x3_CrossProduct(&row2, &row0, &row1);
    local.m20 = row2.x;
    local.m21 = row2.y;
    local.m22 = row2.z;

    // The point's model-space position is turned by the object's orientation and added to its
    // world position; scale is not applied here.
    const Real64x3 at = {point->vPosition[0], point->vPosition[1], point->vPosition[2]};
    Real64x3 offset;
    Real32x9_MulReal64x3(&offset, &o->mOrientation, &at);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    ModelObjCreateRecord record{};
    record.vPosition = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
    // World orientation = object orientation × local. mRelativeOrientation below keeps local
    // alone.
    Real32x9_Multiply(&record.mOrientation, &o->mOrientation, &local);

    MagicObjType temporary{};
    // A named magic-object type wins, and an invalid task type in it creates nothing. Otherwise a
    // temporary entry carries the cut name as both type name and model name, and the type is
    // chosen from the model.
    const MagicObjType* entry = MagicObj_GetMagicObjType(name);
    QTaskType type = QTASK_TYPE_UNDEFINED;
    if (entry) {
        if (QTask_IsQTaskTypeValid(entry->nQTaskType)) type = entry->nQTaskType;
    } else {
        // Copies all 16 bytes, the terminator included. record.zModelName then points into
        // temporary, which lasts only for this call.
        std::memcpy(temporary.zName, name, sizeof name);
        std::memcpy(temporary.zModel, name, sizeof name);
        type = QTask_GetQTaskTypeSafe(ChooseTypeName(object, owner, name));
        entry = &temporary;
    }
    // Part types not registered yet create nothing.
    if (type == QTASK_TYPE_UNDEFINED) return nullptr;

    record.zModelName = entry->zModel;
    record.ptWorld = o->ptWorld;
    // The relative pose is the point's own, in the object's frame, so UpdateAttachment can rebuild
    // the world pose from the parent later.
    record.vRelativePosition = {point->vPosition[0], point->vPosition[1], point->vPosition[2]};
    record.mRelativeOrientation = local;
    record.ptOwner = owner;
    record.nAttachIndex = -1;
    record.nBone = point->nBone;
    record.nDrawCallQueue = o->tDynCubeObj.nDrawCallQueue;
    record.isVisible = o->isVisible;
    record.isRegister = isRegister;
    record.isNoCollision = isNoCollision;
    record.pParameters = entry->pParameters;
    // The type's create handler receives the record. A null task ends the call before parameters
    // are sent.
    QTask* task = QTask_NewFn(parent, type, &record);
    if (!task) return nullptr;

    const QTaskEvent setParameters = MagicObj_GetSetMagicObjParametersEvent();
    // Parameters are sent only to types that link a handler for this event.
    if (QTask_GetHandler(setParameters, type).pfContext) {
        MagicObjSetParametersRequest request{entry->zModel, o->ptWorld, owner, entry->pParameters};
        QTask_TriggerQTaskEvent(task, setParameters, &request);
    }
    // Written again after the create handler ran, so a ModelObj-derived part holds the point's
    // bone and no attach index whatever the handler left.
    if (IsDerived(type, ModelObj_t.eQTaskType)) {
        ModelObj_Get(task)->tAttach.nBone = point->nBone;
        ModelObj_Get(task)->tAttach.nAttachIndex = -1;
    }
    return task;
}

void ModelObj_AttachToParent(QTask* object, const ModelObjCreateRecord* record) {
    ModelObj* o = ModelObj_Get(object);
    AttachLink& link = o->tAttach;
    // What the answering parent fills.
    link.ptParentPosition = nullptr;
    link.ptParentVelocity = nullptr;
    link.ptParentOrientation = nullptr;
    link.ptParentBone = nullptr;
    link.ptParentBoneOrientation = nullptr;
    // With a record, the relative pose is taken from it and the world pose waits for the next
    // UpdateAttachment. Without one, the current world pose is kept by deriving the relative pose
    // from whichever parent answered.
    if (record) {
        link.nAttachIndex = record->nAttachIndex;
        link.nBone = record->nBone;
        o->vRelativePosition = record->vRelativePosition;
        o->mRelativeOrientation = record->mRelativeOrientation;
        QTask_TriggerQTaskEventParent(object, Attach_GetAttachEvent(), &link);
        return;
    }
    link.nAttachIndex = -1;
    link.nBone = 0;
    QTask_TriggerQTaskEventParent(object, Attach_GetAttachEvent(), &link);
    ModelObj_CalcRelativePosAndOrientation(object);
}

void ModelObj_CalcRelativePosAndOrientation(QTask* object) {
    ModelObj* o = ModelObj_Get(object);
    const AttachLink& link = o->tAttach;
    // Without a parent pose nothing changes.
    if (!link.ptParentPosition || !link.ptParentOrientation) return;
    // Relative orientation = parentᵀ × world, and relative position = parentᵀ × (position − parent
    // position), the inverse of UpdateAttachment. For example, a parent at (10,0,0) with identity
    // orientation and an object at (12,1,0) give (2,1,0).
    const Real32x9 back = Transposed(*link.ptParentOrientation);
    Real32x9_Multiply(&o->mRelativeOrientation, &back, &o->mOrientation);
    const Real64x3& p = o->tDynCubeObj.tQObj.vPosition;
    const Real64x3 d = {p.x - link.ptParentPosition->x, p.y - link.ptParentPosition->y,
                        p.z - link.ptParentPosition->z};
    Real64x3 r;
    Real32x9_MulReal64x3(&r, &back, &d);
    o->vRelativePosition = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z)};
}

int32_t ModelObj_GetAttachPointOrientation(const QTask* object, Real32x9* out) {
    const ModelObj* o = ModelObj_Get(object);
    const AttachLink& link = o->tAttach;
    if (!link.ptParentPosition || !link.ptParentOrientation) return 0;
    const Real32x9& parent = *link.ptParentOrientation;
    // The bone is used only when both bone pointers are set; then the result is parent × bone ×
    // relative.
    if (link.ptParentBone && link.ptParentBoneOrientation) {
        Real32x9 onBone;
        Real32x9_Multiply(&onBone, &parent, link.ptParentBoneOrientation);
        Real32x9_Multiply(out, &onBone, &o->mRelativeOrientation);
    } else {
        Real32x9_Multiply(out, &parent, &o->mRelativeOrientation);
    }
    return 1;
}

void ModelObj_UpdateAttachment(QTask* object) {
    ModelObj* o = ModelObj_Get(object);
    const AttachLink& link = o->tAttach;
    Real32x9 orientation;
    // Returns early without a parent pose; passing this check also means ptParentOrientation is
    // non-null below.
    if (!ModelObj_GetAttachPointOrientation(object, &orientation)) return;
    const Real32x9& parent = *link.ptParentOrientation;
    Real32x3 local = o->vRelativePosition;
    // On a bone, the relative position is first turned by the bone orientation and moved by the
    // bone position. For example, relative (1,0,0) on an identity bone at (0,2,0) gives (1,2,0).
    if (link.ptParentBone && link.ptParentBoneOrientation) {
        const Real32x9& bone = *link.ptParentBoneOrientation;
        Real32x9_MulReal32x3(&local, &bone, &local);
        local.x += link.ptParentBone->x;
        local.y += link.ptParentBone->y;
        local.z += link.ptParentBone->z;
    }
    Real32x3 offset;
    Real32x9_MulReal32x3(&offset, &parent, &local);
    const Real64x3 position = {link.ptParentPosition->x + offset.x, link.ptParentPosition->y + offset.y,
                               link.ptParentPosition->z + offset.z};
    o->mOrientation = orientation;
    // In a world, the move goes through World_MoveDynCubeObjRadius so the world's record follows;
    // without a world only the position field is set.
    if (o->ptWorld)
        World_MoveDynCubeObjRadius(o->ptWorld, object, &position, o->tDynCubeObj.tQObj.fRadius);
    else
        o->tDynCubeObj.tQObj.vPosition = position;
}

void ModelObj_UpdateAttachments(QTask* object) {
    const QTaskEvent event = Attach_GetUpdateAttachmentEvent();
    // The container is reached first, so attach objects move before direct children.
    if (QTask* container = ModelObj_Get(object)->ptContainer) QTask_TriggerQTaskEventChildrenNoContext(container, event);
    QTask_TriggerQTaskEventChildrenNoContext(object, event);
}

void ModelObj_DisableAttachObject(const char* name) {
    if (ModelObj_nDisabledAttachObjects >= MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS)
        LDebug_Fatal("ModelObj_DisableAttachObject: more than %d disabled attach objects (\"%s\")",
                     MODELOBJ_MAX_DISABLED_ATTACH_OBJECTS, name ? name : "");
    ModelObj_apzDisabledAttachObjects[ModelObj_nDisabledAttachObjects++] = name ? name : "";
}

// Only the count is reset; the old pointers remain but are no longer compared.
void ModelObj_ClearDisabledAttachObjects() { ModelObj_nDisabledAttachObjects = 0; }

void ModelObj_SetLODBias(float bias) {
    // For example, bias 0.25 gives factor 2 and a squared value of 4; bias 0 gives 1.
    ModelObj_vLODBias = bias;
    const float factor = 4.0f * bias + 1.0f;
    ModelObj_vActualLODBiasSquared = factor * factor;
}

float ModelObj_GetLODBias() { return ModelObj_vLODBias; }

int32_t ModelObj_GetLOD(QTask* object) {
    const ModelObj* o = ModelObj_Get(object);
    const LODVirModel* slot = o->ptLODVirModel;
    // An object without a model reports level 0.
    if (!slot) return 0;
    const int32_t n = slot->nLevels;
    // Nothing to draw: no level, or a first level without its model.
    const MeshHeader* header = FirstLevelHeader(slot);
    if (n < 1 || !header) return -1;
    // The squared distance is scaled by the zoom, capped at 1, squared; for example, zoom 0.5
    // quarters it.
    const double zoom = std::min(TransContext_tActiveTransContext.fZoom, 1.0f);
    // Lightmap meshes ignore the LOD bias.
    const double f = header->nKind == MESH_KIND_LIGHTMAP ? 1.0 : ModelObj_vActualLODBiasSquared;
    const double s = LargestScale(o);
    LODVirModel* unused = nullptr;
    const double d2 =
        ModelObj_CalcDistanceSquared(object, &unused, &TransContext_tActiveTransContext.vCamera) * zoom * zoom;
    // Level i is the first whose avDistance[i]·scale exceeds the biased distance. Past all of
    // them, the last level draws while the unbiased distance is inside the cutoff entry, else -1.
    // For example, distances 10 and 20, n 3, factor 1, distance 15: 10² < 15² and 20² > 15², so
    // level 1.
    if (slot->isExplicitDistance) {
        for (int32_t i = 0; i < n - 1; ++i) {
            const double limit = slot->avDistance[i] * s;
            if (limit * limit > f * d2) return i;
        }
        const double cutoff = slot->avDistance[MTP_MAX_LOD_LEVELS - 1] * s;
        return cutoff * cutoff > d2 ? n - 1 : -1;
    }
    // c = Mesh3D_vRigidObjCutoff × sphere radius × scale, split into n bands. Beyond c (unbiased)
    // nothing draws; otherwise level k is chosen when the biased distance exceeds c·k/n. For
    // example, c 300 and n 3: 250 gives 2, 150 gives 1, 50 gives 0.
    const double c = Mesh3D_vRigidObjCutoff * (header->vSphereRadius * s);
    if (d2 > c * c) return -1;
    const double step = c / n;
    double t = c;
    for (int32_t k = n - 1; k >= 1; --k) {
        t -= step;
        if (f * d2 > t * t) return k;
    }
    return 0;
}

double ModelObj_CalcDistanceSquared(QTask* object, LODVirModel** slot, const Real64x3* point) {
    const ModelObj* o = ModelObj_Get(object);
    *slot = o->ptLODVirModel;
    // slot receives the model pointer even when it is null and 0 is returned.
    if (!o->ptLODVirModel) return 0.0;
    // The offset is turned into model space by the transposed orientation, then the sphere centre
    // is added, giving the point's distance to the unscaled sphere centre.
    Real32x3 v = DrawOffset(o, point);
    Real32x9_MulTransposedReal32x3(&v, &o->mOrientation, &v);
    if (const MeshHeader* header = FirstLevelHeader(o->ptLODVirModel)) {
        v.x += header->vSphereCentre[0];
        v.y += header->vSphereCentre[1];
        v.z += header->vSphereCentre[2];
    }
    return Real32x3_SquaredLen(&v);
}

double ModelObj_CalcDistance(QTask* object, const Real64x3* point) {
    LODVirModel* slot = nullptr;
    return std::sqrt(ModelObj_CalcDistanceSquared(object, &slot, point));
}

int32_t ModelObj_Exclude(QTask* object, int32_t flags) {
    const ModelObj* o = ModelObj_Get(object);
    const TransContext& camera = TransContext_tActiveTransContext;
    Real32x3 centre = DrawOffset(o, &camera.vCamera);
    // Without a header, the object's position with radius 1 is tested.
    float radius = 1.0f;
    if (const MeshHeader* header = FirstLevelHeader(o->ptLODVirModel)) {
        // The scaled header centre is rotated into world axes and added to the camera-relative
        // offset; the radius grows by the widest scale axis.
        const Real32x3 scaled = {header->vSphereCentre[0] * o->vScale.x, header->vSphereCentre[1] * o->vScale.y,
                                 header->vSphereCentre[2] * o->vScale.z};
        Real32x3 turned;
        Real32x9_MulReal32x3(&turned, &o->mOrientation, &scaled);
        centre.x += turned.x;
        centre.y += turned.y;
        centre.z += turned.z;
        radius = header->vSphereRadius * LargestScale(o);
    }
    // Brought into camera space before Mesh3D_ExcludeObject tests the sphere with the given flags.
    Real32x9_MulReal32x3(&centre, &camera.mCamera, &centre);
    return Mesh3D_ExcludeObject(&centre, radius, flags);
}
