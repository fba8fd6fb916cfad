/*
 * Defines an animated rigid object task type that derives from the rigid model object but does
 * nothing on its own run tick and moves only when animation replay sends it events. Each replay
 * tick integrates its float channels (world and object-frame velocities and accelerations, turn
 * rates, optional parent id) into a new orientation and position. Keyframe save and restore copy
 * position and orientation through a byte record. A task file places one through a three-entry
 * parameter list, after which the internal-data update resolves the model and registers the object
 * in the active world. Open must run before any of this, and Close undoes it.
 */
#include "models/animrigiddyncubeobj.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/animtask.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "world/world.h"

namespace {

// Module state shared by every handler; Close resets it to these defaults.
struct AnimRigidDynCubeObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
AnimRigidDynCubeObjModule AnimRigidDynCubeObj_t;

// Channels with no bound use the full float range in both directions.
constexpr float kHuge = std::numeric_limits<float>::max();
// Linear channels hold 1024 times their value; turn rates π / (4096 × 1024) radians.
constexpr float kLinearScale = 1024.0f;

// Indexed by channel number, matching the slots the update handler reads: position 0–2, world
// velocity 3–5, world acceleration 6–8, object velocity 9–11, object acceleration 12–14, turn
// rates 15–17 and turn accelerations 18–20.
const AnimChannelDescription kChannels[ANIMRIGID_DESCRIBED_CHANNELS] = {
    {"Xw", 10.0f, -kHuge, kHuge},        {"Yw", 10.0f, -kHuge, kHuge},       {"Zw", 10.0f, -kHuge, kHuge},
    {"dXw", 0.1f, -kHuge, kHuge},        {"dYw", 0.1f, -kHuge, kHuge},       {"dZw", 0.1f, -kHuge, kHuge},
    {"ddXw", 0.1f, -kHuge, kHuge},       {"ddYw", 0.1f, -kHuge, kHuge},      {"ddZw", 0.1f, -kHuge, kHuge},
    {"dXo", 0.1f, -kHuge, kHuge},        {"dYo", 0.1f, -kHuge, kHuge},       {"dZo", 0.1f, -kHuge, kHuge},
    {"ddXo", 0.1f, -kHuge, kHuge},       {"ddYo", 0.1f, -kHuge, kHuge},      {"ddZo", 0.1f, -kHuge, kHuge},
    {"dAlpha", 0.1f, -kHuge, kHuge},     {"dBeta", 0.1f, -kHuge, kHuge},     {"dGamma", 0.1f, -kHuge, kHuge},
    {"ddAlpha", 0.1f, -kHuge, kHuge},    {"ddBeta", 0.1f, -kHuge, kHuge},    {"ddGamma", 0.1f, -kHuge, kHuge},
    {"Parent ID", 0.1f, -kHuge, kHuge},
};

bool IsFinite(const Real64x3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Moves the object with its bounding radius, in the world that holds it; an
// object in no world only takes the position.
void MoveTo(QTask* task, const Real64x3& position) {
    // A non-finite position is dropped entirely, leaving the object where it was.
    if (!IsFinite(position)) return;
    DynCubeObj* d = DynCubeObj_Get(task);
    // The cube's world is used first; the model's world is the fallback for an object that is not
    // yet in a cube.
    World* world = d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
    if (world) World_MoveDynCubeObjRadius(world, task, &position, RigidDynCubeObj_GetRadius(task));
    else d->tQObj.vPosition = position;
}

// The level id in the channel, truncated toward zero; only a rigid object
// can be a parent.
QTask* ParentOf(float channel) {
    // Written as a negated range so NaN fails too, and ids at or past 2^31 are refused before the
    // int32 cast could overflow; 3.9 reads as id 3.
    if (!(channel >= 1.0f && channel < 2147483648.0f)) return nullptr;
    QTask* parent = Level_GetQTaskFromLevelQTaskID(static_cast<int32_t>(channel));
    if (!parent || !QTask_IsQTaskTypeDerived(parent->nType, RigidDynCubeObj_GetQTaskType())) return nullptr;
    return parent;
}

// memcpy keeps these four-byte copies free of alignment and aliasing concerns, since record
// offsets such as 24 + 4 × i need not suit a float.
void PutFloat(uint8_t* out, float v) { std::memcpy(out, &v, 4); }
float GetFloat(const uint8_t* in) {
    float v;
    std::memcpy(&v, in, 4);
    return v;
}

// The rigid model object's own create, run and delete are replaced: an
// animated object only moves when a replay step reaches it.
void* CreateHandler(QTask* task, void*) {
    // Both the start and the animated orientation begin as whatever orientation the initialised
    // model object holds.
    RigidDynCubeObj_Init(nullptr, task, nullptr);
    AnimRigidDynCubeObj* a = AnimRigidDynCubeObj_Get(task);
    a->mStartOrientation = a->mAnimOrientation = ModelObj_Get(task)->mOrientation;
    return nullptr;
}
// What its task file gave it is released: the model (with its attach
// objects) and the place in the world.
void* DeleteHandler(QTask* task) { return RigidDynCubeObj_DeleteHandler(task); }

// Hands the shared list to the caller through the context pointer.
void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AnimRigidDynCubeObj_t.ptParameterList;
    return nullptr;
}

}  // namespace

// Runs once per replay tick; the channel array persists between ticks, so each call integrates
// rates into the values in place.
void* AnimRigidDynCubeObj_UpdateAnimDataHandler(QTask* task, void* context) {
    const auto* update = static_cast<const AnimDataUpdate*>(context);
    float* c = update->pfChannels;
    AnimRigidDynCubeObj* a = AnimRigidDynCubeObj_Get(task);
    ModelObj* o = ModelObj_Get(task);
    // Tick 0 rewinds to the start pose, so a replay begins from the same place every time.
    if (update->nTick == 0) {
        o->mOrientation = a->mStartOrientation;
        a->mAnimOrientation = a->mStartOrientation;
        MoveTo(task, a->vStartPosition);
    }
    // The pre-tick orientation is kept because object-frame motion must use it, not the
    // orientation this tick writes.
    const Real32x9 before = o->mOrientation;
    // World velocity is read before its acceleration is added, so a velocity channel of 2048 with
    // acceleration 1024 moves 2 this tick and 3 the next.
    Real32x3 d = {c[3] / kLinearScale, c[4] / kLinearScale, c[5] / kLinearScale};
    for (int32_t k = 0; k < 3; ++k) c[3 + k] += c[6 + k];
    // Object-frame velocity is turned into world axes by multiplying it with the pre-tick
    // orientation, one matrix column per axis.
    const Real32x3 own = {c[9] / kLinearScale, c[10] / kLinearScale, c[11] / kLinearScale};
    d.x += before.m00 * own.x;
    d.y += before.m10 * own.x;
    d.z += before.m20 * own.x;
    d.x += before.m01 * own.y;
    d.y += before.m11 * own.y;
    d.z += before.m21 * own.y;
    d.x += before.m02 * own.z;
    d.y += before.m12 * own.z;
    d.z += before.m22 * own.z;
    // Position channels accumulate the displacement; only the parent case reads them back, as an
    // offset in the parent's frame.
    c[0] += d.x;
    c[1] += d.y;
    c[2] += d.z;
    for (int32_t k = 0; k < 3; ++k) c[9 + k] += c[12 + k];
    // Unlike linear motion, turn rates take their acceleration before use, so this tick already
    // turns at the new rate.
    for (int32_t k = 0; k < 3; ++k) c[15 + k] += c[18 + k];

    Real32x9 r;
    // A turn channel of 1024 gives π/4096 radians per tick about that axis.
    Real32x9_Create(&r, c[15] / kLinearScale * REAL32_PI / 4096.0f, c[16] / kLinearScale * REAL32_PI / 4096.0f,
                    c[17] / kLinearScale * REAL32_PI / 4096.0f);

    Real64x3 position;
    // With a valid parent, the pose is rebuilt each tick from the parent's orientation and
    // position rather than from this object's own.
    if (QTask* parent = ParentOf(c[ANIMRIGID_PARENT_CHANNEL])) {
        const ModelObj* p = ModelObj_Get(parent);
        // The parent-relative orientation accumulates separately, so the parent's turning does not
        // compound into it.
        Real32x9_Multiply(&a->mAnimOrientation, &a->mAnimOrientation, &r);
        Real32x9_Multiply(&o->mOrientation, &p->mOrientation, &a->mAnimOrientation);
        const Real64x3 local = {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2])};
        Real64x3 offset;
        // The accumulated position channels, as doubles, are rotated into world axes and added to
        // the parent's position.
        Real32x9_MulReal64x3(&offset, &p->mOrientation, &local);
        const Real64x3& at = p->tDynCubeObj.tQObj.vPosition;
        position = {at.x + offset.x, at.y + offset.y, at.z + offset.z};
    } else {
        // Without a parent, turning and displacement stack on the current world pose, and the
        // parent-relative orientation is left unchanged.
        Real32x9_Multiply(&o->mOrientation, &before, &r);
        const Real64x3& at = o->tDynCubeObj.tQObj.vPosition;
        position = {at.x + static_cast<double>(d.x), at.y + static_cast<double>(d.y), at.z + static_cast<double>(d.z)};
    }
    MoveTo(task, position);
    return nullptr;
}

void* AnimRigidDynCubeObj_GetChannelDescriptionHandler(QTask*, void* context) {
    auto* query = static_cast<AnimChannelQuery*>(context);
    const int32_t i = query->nChannel;
    // Out-of-range channel numbers, including negative ones, get a null description.
    query->ptDescription = i >= 0 && i < ANIMRIGID_DESCRIBED_CHANNELS ? &kChannels[i] : nullptr;
    return nullptr;
}

// Reports the fixed record size that the save and restore handlers write into.
void* AnimRigidDynCubeObj_GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = ANIMRIGID_KEYFRAME_SIZE;
    return nullptr;
}

// Record layout: position as three doubles at bytes 0–23, nine orientation floats at 24–59, and
// the orientation's operation count at 60–63.
void* AnimRigidDynCubeObj_SaveKeyframeHandler(QTask* task, void* context) {
    const auto* record = static_cast<const AnimKeyframeSave*>(context);
    const ModelObj* o = ModelObj_Get(task);
    const Real64x3& at = o->tDynCubeObj.tQObj.vPosition;
    // The position is also reported separately when the caller asks for it.
    if (record->pvPosition) *record->pvPosition = at;
    uint8_t* out = record->pCursor;
    std::memcpy(out, &at.x, 8);
    std::memcpy(out + 8, &at.y, 8);
    std::memcpy(out + 16, &at.z, 8);
    const float* m = &o->mOrientation.m00;
    for (int32_t i = 0; i < 9; ++i) PutFloat(out + 24 + 4 * i, m[i]);
    std::memcpy(out + 60, &o->mOrientation.nOperations, 4);
    return nullptr;
}

// Reads the same layout as the save handler; the orientation is set directly, while the position
// goes through MoveTo so the world placement follows.
void* AnimRigidDynCubeObj_RestoreKeyframeHandler(QTask* task, void* context) {
    const auto* record = static_cast<const AnimKeyframeRestore*>(context);
    const uint8_t* in = record->pCursor;
    ModelObj* o = ModelObj_Get(task);
    float* m = &o->mOrientation.m00;
    for (int32_t i = 0; i < 9; ++i) m[i] = GetFloat(in + 24 + 4 * i);
    std::memcpy(&o->mOrientation.nOperations, in + 60, 4);
    Real64x3 at;
    std::memcpy(&at.x, in, 8);
    std::memcpy(&at.y, in + 8, 8);
    std::memcpy(&at.z, in + 16, 8);
    MoveTo(task, at);
    return nullptr;
}

void* AnimRigidDynCubeObj_UpdateInternalDataHandler(QTask* task, void*) {
    AnimRigidDynCubeObj* a = AnimRigidDynCubeObj_Get(task);
    ModelObj* o = ModelObj_Get(task);
    char name[MAGICOBJ_NAME_SIZE];
    // Copied and terminated locally so that a name filling the whole field still reads as a
    // string.
    std::memcpy(name, a->zModel, sizeof name);
    name[MAGICOBJ_NAME_SIZE - 1] = 0;
    // An empty name means no model and no warning; an unknown name warns and also leaves the slot
    // null.
    LODVirModel* slot = name[0] ? MTP_GetLODVirModelExists(name) : nullptr;
    if (name[0] && !slot) LDebug_Warning("AnimRigidDynCubeObj: no model \"%s\"", name);
    // Re-reading parameters rewinds both orientations to the start orientation.
    o->mOrientation = a->mAnimOrientation = a->mStartOrientation;
    World* world = World_ptActiveWorld;
    // First-time registration needs an active world and a finite start position; otherwise the
    // object is only moved, which MoveTo skips for a non-finite position.
    if (!DynCubeObj_IsRegistered(task) && world && IsFinite(a->vStartPosition)) {
        o->ptWorld = world;
        const float radius = Mesh3D_GetLODVirModelRadius(slot);  // unit scale
        World_RegisterDynCubeObjFirstTimeRadius(world, task, &a->vStartPosition, radius,
                                                RigidDynCubeObj_Get(task)->nTreeCategory);
    } else {
        MoveTo(task, a->vStartPosition);
    }
    // The slot is set even when null, clearing any earlier model.
    RigidDynCubeObj_SetLODVirModel(task, slot);
    return nullptr;
}

QTaskType AnimRigidDynCubeObj_GetQTaskType() { return AnimRigidDynCubeObj_t.eQTaskType; }

void AnimRigidDynCubeObj_Open() {
    AnimRigidDynCubeObjModule& m = AnimRigidDynCubeObj_t;
    // Registered as derived from the rigid object's type, which is what ParentOf tests when it
    // accepts a parent.
    const QTaskType type = m.eQTaskType =
        QTask_NewQTaskType("AnimRigidDynCubeObj", sizeof(AnimRigidDynCubeObj), RigidDynCubeObj_GetQTaskType(), 0);
    // The rigid object's run is replaced with a null handler, so only replay events move the
    // object.
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(),
                                  AnimRigidDynCubeObj_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(),
                                  AnimRigidDynCubeObj_GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(),
                                  AnimRigidDynCubeObj_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), AnimRigidDynCubeObj_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(),
                                  AnimRigidDynCubeObj_RestoreKeyframeHandler);
    // The road by which a task file places one.
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AnimRigidDynCubeObj_UpdateInternalDataHandler);
    // AddParameter may return a different list, so each result is carried into the next call and
    // the last one is stored.
    ParameterList* list = ParameterList_New(3);
    list = ParameterList_AddParameter(list, offsetof(AnimRigidDynCubeObj, zModel), Level_GetParameterTypeString16(),
                                      "Model", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(AnimRigidDynCubeObj, vStartPosition),
                                      Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(AnimRigidDynCubeObj, mStartOrientation),
                                                   Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
}

// Tears down in reverse of Open and resets the module so that Open can run again.
void AnimRigidDynCubeObj_Close() {
    AnimRigidDynCubeObjModule& m = AnimRigidDynCubeObj_t;
    ParameterList_Delete(m.ptParameterList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = AnimRigidDynCubeObjModule{};
}
