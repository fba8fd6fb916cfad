/*
 * Creates two task types: pooled containers under the level's dynamic task, and pieces derived
 * from the rigid cube object that register with the active world. Each tick the container's run
 * handler moves every child with shared drag, gravity and spin, then runs the children, which
 * count down their life and delete themselves. Pieces answer collision evaluation with 0, and a
 * self-destructing container deletes itself once it has no children. Open must come before New and
 * Add, which use the types it creates.
 */
#include "physics/simpointobj.h"

#include <cstring>

#include "level/level.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "world/world.h"

namespace {

struct SimpointObjModule {
    QTaskType ePiece = QTASK_TYPE_UNDEFINED;
    QTaskType eContainer = QTASK_TYPE_UNDEFINED;
    uint32_t nRandom = 0;  // the module's own random state
};
SimpointObjModule SimpointObj_t;

constexpr uint32_t kRandomSeed = 0x2545F491u;

// Zero-fills the whole buffer and copies at most 15 characters, so the name is always terminated;
// null gives an empty name.
void CopyName(char* out, const char* name) {
    std::memset(out, 0, SIMPOINTOBJ_MODEL_SIZE);
    if (name) std::strncpy(out, name, SIMPOINTOBJ_MODEL_SIZE - 1);
}

// Uses the world active at creation; with none the piece is initialised but not registered.
void* PieceCreateHandler(QTask* piece, void*) {
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, piece, nullptr);
    if (world) World_RegisterManualObj(world, piece);
    return nullptr;
}

// Unregisters from the world stored in the object, then clears its model.
void* PieceDeleteHandler(QTask* piece) {
    if (World* world = ModelObj_Get(piece)->ptWorld) World_RemoveManualObj(world, piece);
    RigidDynCubeObj_SetLODVirModel(piece, nullptr);
    return nullptr;
}

// A piece with life 3 is decremented on three runs and deleted on the fourth.
void* PieceRunHandler(QTask* piece) {
    SimpointObj* s = SimpointObj_Get(piece);
    if (s->nLife < 1) {
        QTask_Delete(piece);
        return nullptr;
    }
    --s->nLife;
    return nullptr;
}

// Writes 0 into the byte the caller passes, so pieces report no collision.
void* PieceCollisionEvalHandler(QTask*, void* argument) {
    if (argument) *static_cast<uint8_t*>(argument) = 0;
    return nullptr;
}

}  // namespace

void SimpointObj_Open() {
    SimpointObjModule& m = SimpointObj_t;
    m.nRandom = kRandomSeed;
    // Containers come from a pool of 32 and do nothing on create or delete.
    m.eContainer = QTask_NewQTaskType("SimpointObjContainer", sizeof(SimpointObjContainer), QTask_GetBaseQTaskType(),
                                      SIMPOINTOBJ_CONTAINER_POOL);
    QTask_LinkQTaskEventHandlerFn(m.eContainer, QTASK_EVENT_CREATE, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eContainer, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eContainer, QTASK_EVENT_RUN, SimpointObjContainer_RunHandler);
    m.ePiece = QTask_NewQTaskType("SimpointObj", sizeof(SimpointObj), RigidDynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(m.ePiece, QTASK_EVENT_CREATE, PieceCreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.ePiece, QTASK_EVENT_DELETE, PieceDeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.ePiece, QTASK_EVENT_RUN, PieceRunHandler);
    QTask_LinkQTaskEventHandlerFn(m.ePiece, QTASK_EVENT_COLLISION_EVAL, PieceCollisionEvalHandler);
}

void SimpointObj_Close() {
    SimpointObjModule& m = SimpointObj_t;
    if (m.ePiece != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.ePiece);
    if (m.eContainer != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eContainer);
    m = SimpointObjModule{};
}

QTaskType SimpointObj_GetQTaskType() { return SimpointObj_t.ePiece; }
QTaskType SimpointObjContainer_GetQTaskType() { return SimpointObj_t.eContainer; }

// Returns null without a dynamic task; a null spin becomes zero and the flag is stored as 0 or 1.
QTask* SimpointObjContainer_New(int32_t lifetime, const char* model, const char* secondModel, float airResistance,
                                float bounceFactor, float gravity, float mass, const Real32x3* rotationVelocity,
                                int32_t isSelfDestruct) {
    QTask* parent = Level_GetDynamicQTask();
    if (!parent) return nullptr;
    QTask* task = QTask_NewFn(parent, SimpointObj_t.eContainer, nullptr);
    SimpointObjContainer* c = SimpointObjContainer_Get(task);
    c->nLifetime = lifetime;
    CopyName(c->zModel, model);
    CopyName(c->zSecondModel, secondModel);
    c->fAirResistance = airResistance;
    c->fBounceFactor = bounceFactor;
    c->fGravity = gravity;
    c->fMass = mass;
    c->vRotationVelocity = rotationVelocity ? *rotationVelocity : Real32x3{0, 0, 0};
    c->isSelfDestruct = isSelfDestruct ? 1 : 0;
    return task;
}

// The piece is reinterpreted as a SimpointObj, so the type must be that or derived from it;
// position, orientation and velocity must be non-null.
QTask* SimpointObjContainer_Add(QTask* container, QTaskType type, const Real64x3* position,
                                const Real32x9* orientation, const Real32x3* velocity) {
    SimpointObjContainer* c = SimpointObjContainer_Get(container);
    QTask* piece = QTask_NewFn(container, type, nullptr);
    // An empty model name sets a null model.
    RigidDynCubeObj_SetLODVirModel(piece, c->zModel[0] ? MTP_GetLODVirModelExists(c->zModel) : nullptr);
    ModelObj* o = ModelObj_Get(piece);
    o->tDynCubeObj.tQObj.vPosition = *position;
    o->mOrientation = *orientation;
    SimpointObj* s = SimpointObj_Get(piece);
    s->vVelocity = *velocity;
    s->nLife = c->nLifetime;
    return piece;
}

void SimpointObjContainer_SetSelfDestruct(QTask* container, int32_t flag) {
    SimpointObjContainer_Get(container)->isSelfDestruct = flag ? 1 : 0;
}

// An empty container returns early without decaying its spin.
void* SimpointObjContainer_RunHandler(QTask* container) {
    SimpointObjContainer* c = SimpointObjContainer_Get(container);
    if (!QTask_GetFirstChild(container)) {
        if (c->isSelfDestruct) QTask_Delete(container);
        return nullptr;
    }
    const float k = c->fAirResistance;
    // Gravity 0.01, mass 2 and air 0.98 give 0.0196 taken from z each tick after the velocity is
    // scaled.
    const float fall = c->fGravity * c->fMass * c->fAirResistance;
    Real32x3& spin = c->vRotationVelocity;
    // Decayed once per tick; the matrix built from it is shared by all pieces.
    spin = {spin.x * SIMPOINTOBJ_SPIN_DECAY, spin.y * SIMPOINTOBJ_SPIN_DECAY, spin.z * SIMPOINTOBJ_SPIN_DECAY};
    Real32x9 s;
    Real32x9_Create(&s, spin.x, spin.y, spin.z);
    for (QTask* child = QTask_GetFirstChild(container); child; child = QTask_GetNextSibling(child)) {
        SimpointObj* p = SimpointObj_Get(child);
        ModelObj* o = ModelObj_Get(child);
        // Drag is applied first, then gravity on z only.
        p->vVelocity = {p->vVelocity.x * k, p->vVelocity.y * k, p->vVelocity.z * k - fall};
        Real64x3& at = o->tDynCubeObj.tQObj.vPosition;
        at = {at.x + p->vVelocity.x, at.y + p->vVelocity.y, at.z + p->vVelocity.z};
        Real32x9_Multiply(&o->mOrientation, &s, &o->mOrientation);
    }
    // Children run after being moved, so a piece moves once more on the tick it is deleted.
    QTask_TriggerQTaskEventChildrenNoContext(container, QTASK_EVENT_RUN);
    return nullptr;
}
