/*
 * Keeps a level's origin marker. On its first internal-data update the marker's position goes
 * through Origo_Reduce into tOrigin, and that is copied into the world's integer origin. Every
 * update after that reduces the position again into tCurrent and publishes tOrigin minus tCurrent
 * in Origo_tDelta, along with the address of the marker's position in nOrigoAddress. The marker is
 * a dynamic cube object placed relative to the stored origin and answers no world query. Deleting
 * it or closing the module clears the published address and delta.
 */
#include "levelobjects/origo.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "foundation/ldebug.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/qcube.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"

namespace {

// The world tree the marker is linked into.
constexpr int32_t kRegistrationClass = 1;

// Module-wide state: the type registered at open and its editor parameter list, both handed to
// LevelObject_DeleteType at close.
struct OrigoModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
OrigoModule Origo_t;

Origo* AsOrigo(QTask* task) { return reinterpret_cast<Origo*>(task); }

// a - b without overflow: a marker moved across most of the 32-bit range
// gives the nearest delta that fits.
int32_t Difference(int32_t a, int32_t b) {
    // Subtracting in 64 bits keeps the true difference: Difference(2147483646, -2147483648) is
    // 4294967294 there, which is clamped to INT32_MAX instead of wrapping.
    const int64_t d = int64_t{a} - int64_t{b};
    if (d > INT32_MAX) return INT32_MAX;
    if (d < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Clearing the low bit in Origo_Reduce takes an odd integer one down: a component reduced to 3
// becomes 2, and one reduced to -5 becomes -6.
Int32x3 Reduced(const Real64x3& p) { return Int32x3{Origo_Reduce(p.x), Origo_Reduce(p.y), Origo_Reduce(p.z)}; }

// A new marker starts at zero with no origin set. It is linked into the active world only when one
// exists, and the delete and update handlers check ptWorld the same way.
void* Origo_CreateHandler(QTask* task, void*) {
    Origo* o = AsOrigo(task);
    o->ptWorld = World_ptActiveWorld;
    o->vPosition = Real64x3{0.0, 0.0, 0.0};
    o->tCurrent = o->tOrigin = Int32x3{0, 0, 0};
    o->isOriginSet = 0;
    RigidDynCubeObj_Init(o->ptWorld, task, MTP_GetLODVirModelExists(ORIGO_MODEL));
    // Cleared after the base init, so the flag ends as 0 whatever RigidDynCubeObj_Init left in it.
    o->tRigid.isClipFree = 0;
    if (o->ptWorld)
        World_RegisterDynCubeObjFirstTimeRadius(o->ptWorld, task, &o->vPosition, ORIGO_RADIUS, kRegistrationClass);
    return nullptr;
}

void* Origo_DeleteHandler(QTask* task) {
    Origo* o = AsOrigo(task);
    if (o->ptWorld) World_RemoveDynCubeObj(o->ptWorld, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    // The printing must neither compare against a freed field nor keep
    // shifting positions after the marker is gone.
    if (nOrigoAddress == &o->vPosition) {
        nOrigoAddress = nullptr;
        Origo_tDelta = Int32x3{0, 0, 0};
    }
    return nullptr;
}

void* Origo_UpdateInternalDataHandler(QTask* task, void*) {
    Origo* o = AsOrigo(task);
    // Only the first update fixes the origin. Later moves change neither tOrigin nor the world's
    // anOrigin, only Origo_tDelta.
    if (!o->isOriginSet) {
        o->isOriginSet = 1;
        o->tCurrent = Reduced(o->vPosition);
        o->tOrigin = o->tCurrent;
        if (o->ptWorld) {
            o->ptWorld->anOrigin[0] = o->tOrigin.x;
            o->ptWorld->anOrigin[1] = o->tOrigin.y;
            o->ptWorld->anOrigin[2] = o->tOrigin.z;
        }
    }
    // Each update publishes this marker's address again, so with several markers the one updated
    // last is the one published.
    nOrigoAddress = &o->vPosition;
    o->tCurrent = Reduced(o->vPosition);
    // Example: origin x 10 and position x 14.3 give tCurrent x 14 and delta x 10 - 14 = -4.
    Origo_tDelta = Int32x3{Difference(o->tOrigin.x, o->tCurrent.x), Difference(o->tOrigin.y, o->tCurrent.y),
                           Difference(o->tOrigin.z, o->tCurrent.z)};
    if (o->ptWorld) {
        // The world sees the marker relative to the stored origin: with origin x 10, position x
        // 14.3 is placed at 4.3.
        const Real64x3 at = {o->vPosition.x - o->tOrigin.x, o->vPosition.y - o->tOrigin.y,
                             o->vPosition.z - o->tOrigin.z};
        World_MoveDynCubeObjRadius(o->ptWorld, task, &at, ORIGO_RADIUS);
    }
    return nullptr;
}

void* Origo_GetCameraTargetHandler(QTask* task, void* context) {
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = AsOrigo(task)->vPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    // The camera stands off by the marker's radius and looks along the identity axes.
    info->fDistance = RigidDynCubeObj_GetRadius(task);
    return nullptr;
}

// An editor object: nothing in the running game stands for it.
void* Origo_InGameEvalHandler(QTask*, void* context) {
    // Writes null into the caller's QTask* slot, so the in-game evaluation gets no object.
    if (context) *static_cast<QTask**>(context) = nullptr;
    return nullptr;
}

// The type is not saved and derives from the rigid dyn-cube type. It has create, delete and update
// handlers, and its only editable parameter is the position.
const LevelObjectType Origo_tType = {
    "Origo", sizeof(Origo), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_NOT_SAVED,
    Origo_CreateHandler, nullptr, Origo_DeleteHandler, Origo_UpdateInternalDataHandler, nullptr, nullptr,
    &Origo_t.ptParameterList, nullptr,
};

}  // namespace

int32_t Origo_Reduce(double value) {
    int32_t n = 0;
    // A NaN or infinite component warns and leaves n at 0.
    if (!std::isfinite(value)) {
        LDebug_Warning("Origo: position component %f is not a number; 0 is used", value);
    } else {
        n = World_GetInt32FromReal64(value);
        // Warns exactly when truncation toward zero leaves the int32 range: 2147483647.9 and
        // -2147483648.9 pass without a warning.
        if (value >= 2147483648.0 || value <= -2147483649.0)
            LDebug_Warning("Origo: position component %.0f is outside the world; %d is used", value, n);
    }
    // The bit is cleared on the unsigned image, so negative values need no sign-dependent shift.
    return static_cast<int32_t>(static_cast<uint32_t>(n) & ~1u);
}

QTaskType Origo_GetQTaskType() { return Origo_t.eQTaskType; }

void Origo_Open() {
    OrigoModule& m = Origo_t;
    const QTaskType type = m.eQTaskType = LevelObject_NewType<Origo_tType>();
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_ENTER, QTask_NullHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, Origo_GetCameraTargetHandler);
    // The in-game evaluation event comes from the dyn-cube module, and this handler makes the
    // marker yield no object there.
    QTask_LinkQTaskEventHandlerFn(type, DynCube_GetDynCubeObjInGameEvalQTaskEvent(), Origo_InGameEvalHandler);
    // The marker takes part in no world query, whatever its base type answers.
    for (QTaskEvent event : {QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT), QTaskEvent(QTASK_EVENT_TRACE_LINES),
                             QTaskEvent(QTASK_EVENT_GET_NEXT_Z), QTaskEvent(QTASK_EVENT_GET_MATERIAL),
                             QTaskEvent(QTASK_EVENT_COLLISION_EVAL), QCube_GetGetClosestVertexQTaskEvent()})
        if (event != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerFn(type, event, nullptr);
    // Position is the only parameter, at the offset of vPosition.
    ParameterList* list = ParameterList_New(1);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(Origo, vPosition),
                                                   Level_GetParameterTypeObjectPos(), "Position", 7, nullptr);
}

void Origo_Close() {
    LevelObject_DeleteType(&Origo_t.eQTaskType, &Origo_t.ptParameterList, nullptr);
    // Closing also forgets any published marker, just as deleting the published one does.
    nOrigoAddress = nullptr;
    Origo_tDelta = Int32x3{0, 0, 0};
}
