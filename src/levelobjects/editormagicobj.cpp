/*
 * Registers EditorMagicObj, a rigid magic object configured by three tag items. UpdateTagItems
 * builds one EditorMagicObjParameters block per configuration, ParseParameters fills a block from
 * script arguments, and Create keeps the block pointer from the creation record. On each
 * magic-object enter, the orientation is rebuilt from the attach point's orientation times a Z
 * rotation of the chosen frame multiplied by the rotation speed. The type links null handlers for
 * traces, ground, material and closest-vertex queries, and publishes its type number as a script
 * constant and as an entry in the configuration's task-type enum.
 */
#include "levelobjects/editormagicobj.h"

#include <algorithm>

#include "foundation/memory.h"
#include "levelobjects/container.h"
#include "level/parameterenumlist.h"
#include "level/tagitem.h"
#include "models/magicobj.h"
#include "models/magicobjconfig.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/qcube.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

constexpr char kTypeConstant[] = "TASKTYPE_EDITORMAGICOBJ";
constexpr char kFirstFrame[] = "EDITORMAGICOBJ - First Frame";
constexpr char kLastFrame[] = "EDITORMAGICOBJ - Last Frame";
constexpr char kRotationSpeed[] = "EDITORMAGICOBJ - Rotation Speed";

QTaskType EditorMagicObj_eQTaskType = QTASK_TYPE_UNDEFINED;

void* EditorMagicObj_CreateHandler(QTask* task, void* context) {
    EditorMagicObj* e = EditorMagicObj_Get(task);
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    e->ptParameters = nullptr;
    // With no record, the rigid part is set up with no world and no model, and ptParameters stays
    // null.
    if (!record) {
        RigidDynCubeObj_Init(nullptr, task, nullptr);
        return nullptr;
    }
    // A null model name is looked up as an empty string.
    LODVirModel* slot = MTP_GetLODVirModelExists(record->zModelName ? record->zModelName : "");
    RigidDynCubeObj_Init(record->ptWorld, task, slot);
    ModelObj* o = &e->tMagic.tRigid.tModelObj;
    if (record->ptWorld) {
        // The model radius is scaled by the largest scale component. For example, scale (1, 2,
        // 0.5) and radius 3 register a radius of 6.
        const float scale = std::max({o->vScale.x, o->vScale.y, o->vScale.z});
        World_RegisterDynCubeObjFirstTimeRadius(record->ptWorld, task, &record->vPosition,
                                                Mesh3D_GetLODVirModelRadius(slot) * scale,
                                                e->tMagic.tRigid.nTreeCategory);
    }
    o->mOrientation = record->mOrientation;
    e->tMagic.ptOwner = record->ptOwner;
    ModelObj_AttachToParent(task, record);
    if (slot) RigidDynCubeObj_SetLODVirModel(task, slot);
    // Stores a pointer to the configuration's block, which all objects of that configuration
    // share.
    e->ptParameters = static_cast<const EditorMagicObjParameters*>(record->pParameters);
    return nullptr;
}

// Dropping the model too frees the container of the model's own attach
// objects, which is no child of the object and would be lost otherwise.
void* EditorMagicObj_DeleteHandler(QTask* task) {
    // Leaves the world first when the object is in one.
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveDynCubeObj(world, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

void* EditorMagicObj_GetParameterSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = static_cast<int32_t>(sizeof(EditorMagicObjParameters));
    return nullptr;
}

void* EditorMagicObj_ParseParametersHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjParseRequest*>(context);
    auto* block = static_cast<EditorMagicObjParameters*>(request->pParameters);
    if (!block) return nullptr;
    // Reads three arguments in order from nFirstArg: rotation speed, first frame, last frame.
    // Nothing happens when no block was supplied.
    const int32_t i = request->nFirstArg;
    block->fRotationSpeed = static_cast<float>(Script_EvalArgFloat(request->ptArgs, i));
    block->nFirstFrame = Script_EvalArgInt(request->ptArgs, i + 1);
    block->nLastFrame = Script_EvalArgInt(request->ptArgs, i + 2);
    return nullptr;
}

void* EditorMagicObj_UpdateTagItemsHandler(QTask*, void* context) {
    auto* request = static_cast<MagicObjUpdateTagItemsRequest*>(context);
    MagicObjConfig* config = request->ptConfig;
    // Frees the configuration's previous block before allocating a new one, so each configuration
    // holds a single block.
    if (config->pParameters) Mem_DeAlloc(config->pParameters);
    config->pParameters = nullptr;
    QTask* owner = request->ptTagItemOwner;
    auto* block = static_cast<EditorMagicObjParameters*>(Mem_Alloc(sizeof(EditorMagicObjParameters)));
    block->nFirstFrame = TagItem_FindInt32Value(owner, kFirstFrame, 1, 0, 0, 0, 0);
    block->nLastFrame = TagItem_FindInt32Value(owner, kLastFrame, 1, 0, 0, 0, 0);
    block->fRotationSpeed = TagItem_FindReal32Value(owner, kRotationSpeed, 1, 0.0f, 0, 0.0f, 0.0f);
    config->pParameters = block;
    return nullptr;
}

// The turn is made afresh from the attach point's pose at every pass, so
// passes do not add up.
void* EditorMagicObj_MagicObjEnterHandler(QTask* task, void*) {
    EditorMagicObj* e = EditorMagicObj_Get(task);
    ModelObj* o = &e->tMagic.tRigid.tModelObj;
    float angle = 0.0f;
    if (const EditorMagicObjParameters* p = e->ptParameters) {
        // The angle is first frame times speed when the range is non-empty, and zero otherwise.
        // First 4, last 10 and speed 0.5 give 2.0, while first and last both 4 give 0.
        const int32_t k = p->nLastFrame != p->nFirstFrame ? p->nFirstFrame : 0;
        angle = static_cast<float>(k) * p->fRotationSpeed;
    }
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, angle);
    Real32x9 attachPoint = o->mOrientation;
    ModelObj_GetAttachPointOrientation(task, &attachPoint);
    // Orientation is attach point times turn, so the turn is applied in the attach point's frame.
    Real32x9_Multiply(&o->mOrientation, &attachPoint, &turn);
    // The rigid magic object's own enter handler then runs, with no context.
    return RigidDynCubeObj_EnterHandler(task, nullptr);
}

}  // namespace

QTaskType EditorMagicObj_GetQTaskType() { return EditorMagicObj_eQTaskType; }

void EditorMagicObj_Open() {
    // Derives from RigidMagicObj, whose type must already exist.
    const QTaskType type = EditorMagicObj_eQTaskType =
        QTask_NewQTaskType("EditorMagicObj", sizeof(EditorMagicObj), RigidMagicObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, EditorMagicObj_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, EditorMagicObj_DeleteHandler);
    Container_LinkIfEvent(type, MagicObj_GetParseMagicObjParametersEvent(), EditorMagicObj_ParseParametersHandler);
    Container_LinkIfEvent(type, MagicObj_GetGetMagicObjParameterSizeEvent(), EditorMagicObj_GetParameterSizeHandler);
    Container_LinkIfEvent(type, MagicObj_GetMagicObjEnterEvent(), EditorMagicObj_MagicObjEnterHandler);
    Container_LinkIfEvent(type, MagicObjConfig_GetUpdateTagItemsQTaskEvent(), EditorMagicObj_UpdateTagItemsHandler);
    // Invisible to traces, ground and material queries and the closest-vertex pass.
    for (QTaskEvent event : {QCube_GetGetClosestVertexQTaskEvent(), QTaskEvent(QTASK_EVENT_TRACE_LINES),
                             QTaskEvent(QTASK_EVENT_GET_NEXT_Z), QTaskEvent(QTASK_EVENT_GET_MATERIAL)})
        Container_LinkIfEvent(type, event, nullptr);
    Script_RegisterConst(kTypeConstant, type);
    ParameterEnumList_AddItem(MagicObjConfig_GetTaskTypeEnumList(), kTypeConstant);
}

void EditorMagicObj_Close() {
    Symbol* symbol = nullptr;
    // The constant is removed only if it is found, and the type is deleted only if it was defined,
    // so Close without a prior Open deletes nothing.
    if (Symbol_Find(kTypeConstant, &symbol)) Script_RemoveSymbol(kTypeConstant);
    if (EditorMagicObj_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(EditorMagicObj_eQTaskType);
    EditorMagicObj_eQTaskType = QTASK_TYPE_UNDEFINED;
}
