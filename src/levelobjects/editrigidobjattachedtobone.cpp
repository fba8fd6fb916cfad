/*
 * Implements a model object that carries a relative pose, a magic-vertex index and a model name,
 * none of which this code applies to the pose. Create places it in the active world at the origin
 * with no model, and the update handler is the only place the name becomes a model. Objects are
 * not saved, run nothing and have one editor parameter list; Open makes the type and Close deletes
 * it.
 */
#include "levelobjects/editrigidobjattachedtobone.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "world/world.h"

namespace {

// Same registration class as the placed scenery object.
constexpr int32_t kRegistrationClass = 2;
// What of a missing name fits behind the "*" with the terminator.
constexpr int32_t kKeptNameLength = EDITRIGIDOBJATTACHEDTOBONE_MODEL_SIZE - 2;

struct EditRigidObjAttachedToBoneModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
EditRigidObjAttachedToBoneModule EditRigidObjAttachedToBone_t;

EditRigidObjAttachedToBone* AsAttached(QTask* task) { return reinterpret_cast<EditRigidObjAttachedToBone*>(task); }

// Starts at the identity relative pose, vertex 0 and the name "*", so no model is looked up until
// a name is set. Unlike the placed scenery object it is registered in the cube tree only, not in a
// room.
void* EditRigidObjAttachedToBone_CreateHandler(QTask* task, void*) {
    EditRigidObjAttachedToBone* a = AsAttached(task);
    a->vRelativePosition = Real32x3{0.0f, 0.0f, 0.0f};
    a->mRelativeOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    a->nMagicVertex = 0;
    std::memset(a->zModel, 0, sizeof a->zModel);
    a->zModel[0] = '*';
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    a->tRigid.isClipFree = 0;
    if (world) {
        const Real64x3 origin = {0.0, 0.0, 0.0};
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &origin, RigidDynCubeObj_GetRadius(task),
                                                kRegistrationClass);
    }
    return nullptr;
}

// The model goes too: a model with attach points owns a container of them.
void* EditRigidObjAttachedToBone_DeleteHandler(QTask* task) {
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    // Removed only from the world it was placed in; an object made without a world skips this.
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveDynCubeObj(world, task);
    return nullptr;
}

void* EditRigidObjAttachedToBone_UpdateInternalDataHandler(QTask* task, void*) {
    EditRigidObjAttachedToBone* a = AsAttached(task);
    // Works on a copy terminated at its last byte, so a full 16-byte field without a terminator is
    // read as 15 characters.
    char name[EDITRIGIDOBJATTACHEDTOBONE_MODEL_SIZE];
    std::memcpy(name, a->zModel, sizeof name);
    name[sizeof name - 1] = '\0';
    if (name[0] == '\0' || name[0] == '*') return nullptr;
    // A found model replaces the current one; a missing name leaves any current model set and only
    // rewrites the field.
    if (LODVirModel* slot = MTP_GetLODVirModelExists(name)) {
        RigidDynCubeObj_SetLODVirModel(task, slot);
        return nullptr;
    }
    // Example: a missing "ab12" becomes "*ab12"; a 15-character name keeps its first 14 characters
    // behind the "*", filling all 16 bytes with the terminator.
    std::snprintf(a->zModel, sizeof a->zModel, "*%.*s", kKeptNameLength, name);
    return nullptr;
}

// Not saved, based on the rigid model type, with a run handler that does nothing and no symbol or
// save handlers.
const LevelObjectType EditRigidObjAttachedToBone_tType = {
    "EditRigidObjAttachedToBone", sizeof(EditRigidObjAttachedToBone), RigidDynCubeObj_GetQTaskType,
    LEVELOBJECT_NOT_SAVED, EditRigidObjAttachedToBone_CreateHandler, QTask_NullHandlerNoContext,
    EditRigidObjAttachedToBone_DeleteHandler, EditRigidObjAttachedToBone_UpdateInternalDataHandler, nullptr, nullptr,
    &EditRigidObjAttachedToBone_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType EditRigidObjAttachedToBone_GetQTaskType() { return EditRigidObjAttachedToBone_t.eQTaskType; }

void EditRigidObjAttachedToBone_Open() {
    EditRigidObjAttachedToBoneModule& m = EditRigidObjAttachedToBone_t;
    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObjAttachedToBone, vRelativePosition),
                                      Level_GetParameterTypeReal32x3(), "Relative Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObjAttachedToBone, mRelativeOrientation),
                                      Level_GetParameterTypeReal32x9(), "Relative Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(EditRigidObjAttachedToBone, nMagicVertex),
                                      Level_GetParameterTypeint32(), "Magic Vertex", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(EditRigidObjAttachedToBone, zModel),
                                                   Level_GetParameterTypeString16(), "Model Name", 7, nullptr);
    // The type is made after the list is complete.
    m.eQTaskType = LevelObject_NewType<EditRigidObjAttachedToBone_tType>();
}

void EditRigidObjAttachedToBone_Close() {
    EditRigidObjAttachedToBoneModule& m = EditRigidObjAttachedToBone_t;
    // No script constant was registered, so none is named.
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
}
