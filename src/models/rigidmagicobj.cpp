/*
 * Registers the MagicObj task type: a rigid object derived from RigidDynCubeObj that hangs on an
 * owner and can be posed by keyframes. RigidMagicObj_Open creates the type and a CreateMagicObj
 * event, links its own handlers over the inherited ones, and publishes the type to scripts.
 * RigidMagicObj_Close undoes that and resets the module state. The create handler builds the
 * object from a ModelObjCreateRecord. The interpolate handler writes the relative orientation and
 * position of the attach. It reads the keyframe list stored on the object, plus the animation and
 * time the controller exposes globally.
 */
#include "models/rigidmagicobj.h"

#include "world/gamefunctions.h"
#include "models/animcontroller.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/shadowvolume.h"
#include "script/symbol.h"
#include "world/world.h"

namespace {

// Type and event ids; Close resets both to their undefined values, so the getters return undefined
// ids after it.
struct RigidMagicObjModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eCreateMagicObj = QTASK_EVENT_NULL;
};
RigidMagicObjModule RigidMagicObj_t;

// Rows of the rotation matrix of q, with q's counter.
Real32x9 MatrixOf(const Quat32& q) {
    // The standard unit-quaternion conversion; a q that is not of unit length gives a matrix that
    // is not a pure rotation.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Real32x9{1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w,     2 * x * z + 2 * y * w,
                    2 * x * y + 2 * z * w,     1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w,
                    2 * x * z - 2 * y * w,     2 * y * z + 2 * x * w,     1 - 2 * x * x - 2 * y * y,
                    q.nOperations};
}

void* MagicObjEnterHandler(QTask* task, void* context) { return RigidDynCubeObj_EnterHandler(task, context); }

void* RunHandler(QTask* task) {
    // Only the children run, so attach objects below it get their tick; the object itself does
    // nothing per run.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* CreateHandler(QTask* task, void* context) {
    const auto* record = static_cast<const ModelObjCreateRecord*>(context);
    // Without a record the object is initialised with no world and no model, and nothing else is
    // set.
    if (!record) {
        RigidDynCubeObj_Init(nullptr, task, nullptr);
        return nullptr;
    }
    // A null model name is looked up as an empty string; slot stays null when nothing is found,
    // and then no model is set at the end.
    LODVirModel* slot = MTP_GetLODVirModelExists(record->zModelName ? record->zModelName : "");
    RigidDynCubeObj_Init(record->ptWorld, task, slot);
    RigidMagicObj* m = RigidMagicObj_Get(task);
    ModelObj* o = &m->tRigid.tModelObj;
    o->mOrientation = record->mOrientation;
    m->ptOwner = record->ptOwner;
    o->isVisible = record->isVisible;
    o->tDynCubeObj.nDrawCallQueue = record->nDrawCallQueue;
    // isNoCollision turns off traces against this object by setting the collision level to -1.
    if (record->isNoCollision) m->tRigid.nCollisionLOD = -1;
    const float radius = Mesh3D_GetLODVirModelRadius(slot);
    // Registering inserts the object into the world with its radius and tree category; otherwise
    // position and radius are only stored on the record.
    if (record->isRegister && record->ptWorld) {
        World_RegisterDynCubeObjFirstTimeRadius(record->ptWorld, task, &record->vPosition, radius,
                                                m->tRigid.nTreeCategory);
    } else {
        o->tDynCubeObj.tQObj.vPosition = record->vPosition;
        o->tDynCubeObj.tQObj.fRadius = radius;
    }
    ModelObj_AttachToParent(task, record);
    // Without a container its own attach objects become its direct children.
    if (slot) ModelObj_SetLODVirModel(task, slot, 1);
    return nullptr;
}

void* CollisionEvalHandler(QTask* task, void* context) {
    auto* filter = static_cast<CollisionFilter*>(context);
    const QTask* asking = filter->ptSkip;
    // Never hits the asking object itself or its own owner, so an owner never collides with its
    // own magic objects.
    filter->isHit = asking != task && asking != RigidMagicObj_Get(task)->ptOwner ? 1 : 0;
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    // The object leaves the world before its model is released.
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveDynCubeObj(world, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

// The keyframed local pose at the interpolating controller's time.
void* InterpolateHandler(QTask* task) {
    ModelObj* o = ModelObj_Get(task);
    const auto* key = static_cast<const AnimEvent*>(o->tAttach.ptKeyframes);
    const Anim* anim = AnimController_ptInterpolatingAnim;
    // Nothing changes when the object has no keyframes or no animation is being interpolated.
    if (!key || !anim) return nullptr;
    const int32_t time = AnimController_nTime;
    // Before the first keyframe the first pose holds.
    const AnimEvent* next = AnimEvent_GetNext(anim, key);
    // Advances to the last keyframe at or before the time; next is then the first keyframe after
    // it, or null.
    while (next && AnimEvent_GetTime(next) <= time) {
        key = next;
        next = AnimEvent_GetNext(anim, key);
    }
    const Quat32 p = AnimEvent_GetAttachKeyRotation(key);
    const Real32x3 at = AnimEvent_GetAttachKeyPosition(key);
    // Past the last keyframe, or before the first, the key's pose is used unblended.
    if (!next || AnimEvent_GetTime(key) > time) {
        o->mRelativeOrientation = MatrixOf(p);
        o->vRelativePosition = at;
        return nullptr;
    }
    const int32_t span = AnimEvent_GetTime(next) - AnimEvent_GetTime(key);
    // Example: key at 100, next at 300 and time 150 give f = 50 / 200 = 0.25, so the rotation is
    // slerped and the position lerped a quarter of the way.
    const float f = span > 0 ? static_cast<float>(time - AnimEvent_GetTime(key)) / static_cast<float>(span) : 0.0f;
    const Quat32 n = AnimEvent_GetAttachKeyRotation(next);
    Quat32 q;
    Quat32_SLERP(&q, &p, &n, f);
    o->mRelativeOrientation = MatrixOf(q);
    const Real32x3 to = AnimEvent_GetAttachKeyPosition(next);
    o->vRelativePosition = Real32x3{at.x + (to.x - at.x) * f, at.y + (to.y - at.y) * f, at.z + (to.z - at.z) * f};
    return nullptr;
}

}  // namespace

void RigidMagicObj_Open() {
    RigidMagicObjModule& t = RigidMagicObj_t;
    const QTaskType type = t.eQTaskType =
        QTask_NewQTaskType("MagicObj", sizeof(RigidMagicObj), RigidDynCubeObj_GetQTaskType(), 0);
    t.eCreateMagicObj = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "CreateMagicObj");
    // Magic objects are drawn only through their owner's draw pass.
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, nullptr);
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetMagicObjEnterEvent(), MagicObjEnterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_COLLISION_EVAL, CollisionEvalHandler);
    // Parameter changes are accepted and ignored for this type.
    QTask_LinkQTaskEventHandlerFn(type, MagicObj_GetSetMagicObjParametersEvent(), QTask_NullHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, BoneDynCubeObj_GetInterpolateQTaskEvent(), InterpolateHandler);
    QTask_LinkQTaskEventHandlerFn(type, ShadowVolume_GetGetShadowInfoQTaskEvent(), nullptr);
    Script_RegisterConst("TASKTYPE_MAGICOBJ", type);
}

void RigidMagicObj_Close() {
    RigidMagicObjModule& t = RigidMagicObj_t;
    Symbol* symbol = nullptr;
    // The script constant is removed only if the symbol table still holds it.
    if (Symbol_Find("TASKTYPE_MAGICOBJ", &symbol)) Script_RemoveSymbol("TASKTYPE_MAGICOBJ");
    QTask_DeleteQTaskType(t.eQTaskType);
    QTask_DeleteQTaskEvent(t.eCreateMagicObj);
    t = RigidMagicObjModule{};
}

QTaskType RigidMagicObj_GetQTaskType() { return RigidMagicObj_t.eQTaskType; }
QTaskEvent RigidMagicObj_GetCreateMagicObjEvent() { return RigidMagicObj_t.eCreateMagicObj; }
