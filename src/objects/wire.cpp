/*
 * Zip-wire objects. Wire_Open creates a task type derived from the rigid dynamic cube object, with
 * four editor parameters and a serialize list that adds the two in-use flags to the parent's list.
 * On creation each wire registers itself in the activate list, which is what lets
 * Wire_FindSlidingNear and the activate events find it. Its update handler lays the one-metre
 * model along the start-to-stop line by setting orientation, Y scale and midpoint. Activation sets
 * isInUse, the human's states change it through Wire_SetInUse, and each run copies it into
 * isLastInUse; level scripts read both flags through pointers to them.
 */
#include "objects/wire.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/tasklist.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/bullethole.h"
#include "objects/placedmodel.h"
#include "world/world.h"

namespace {

// World units per metre: a wire whose ends are 8192 units apart gets a Y scale of 2.
constexpr double kUnitsPerMetre = 4096.0;
// The nine entries of the unit matrix; the tenth initializer zeroes the field that follows them.
constexpr Real32x9 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// Indexed together with Symbol8: entry 0 names isInUse and entry 1 isLastInUse, and the register
// and remove loops depend on the two agreeing.
constexpr const char* kSymbols[] = {"isInUse", "isLastInUse"};

// Filled by Wire_Open and reset to these defaults by Wire_Close.
struct WireModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
WireModule Wire_t;

// False for null, before Wire_Open and after Wire_Close; tasks of types derived from the wire type
// also pass.
bool IsWire(const QTask* task) {
    return task && Wire_t.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, Wire_t.eType);
}

// Any index other than 0 yields isLastInUse.
uint8_t* Symbol8(Wire* w, int32_t i) { return i == 0 ? &w->isInUse : &w->isLastInUse; }

// The frame whose forward axis is the direction; the identity for a null one.
void FrameAlong(Real32x9* out, Real64x3 direction) {
    const double length = Real64x3_Len(&direction);
    // The negated test also catches a NaN length, so a degenerate wire never divides by zero.
    if (!(length > 0.0)) {
        *out = kIdentity;
        return;
    }
    // Divided by the length to give a unit direction in single precision.
    const Real32x3 d{float(direction.x / length), float(direction.y / length), float(direction.z / length)};
    GameFunctions_CreateOrientationFromDirection(out, &d);
}

ParameterList* BuildSerializeList() {
    ParameterList* base = nullptr;
    // Fetches the parent type's serialize list through its own event, so saved wires keep the
    // parent's fields.
    QTask_QTaskTypeTriggerQTaskEvent(RigidDynCubeObj_GetQTaskType(), Serialize_GetGetSerializeParameterList(), &base);
    // Room for the two flags added below; without a parent list a fresh list of two is started.
    ParameterList* s = base ? ParameterList_Derive(base, 2) : ParameterList_New(2);
    const int32_t b8 = Level_GetParameterTypebool8();
    s = ParameterList_AddParameter(s, offsetof(Wire, isInUse), b8, "isInUse", 7, nullptr);
    return ParameterList_AddParameter(s, offsetof(Wire, isLastInUse), b8, "isLastInUse", 7, nullptr);
}

}  // namespace

QTaskType Wire_GetQTaskType() { return Wire_t.eType; }

void Wire_GetOrientation(Real32x9* out, QTask* wire) {
    Real64x3 a, b;
    GameFunctions_GetMagicVertex(&a, wire, 0);
    GameFunctions_GetMagicVertex(&b, wire, 1);
    FrameAlong(out, Real64x3{b.x - a.x, b.y - a.y, b.z - a.z});
}

int32_t Wire_IsSliding(QTask* wire) {
    Real32x9 frame;
    Wire_GetOrientation(&frame, wire);
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(&frame, &alpha, &beta, &gamma);
    // Angles above π are folded into the negative range. For example, 6.2 rad becomes about
    // −0.083, whose magnitude exceeds the 2° threshold of 0.0349, so the wire slides; 0.02 rad
    // would not.
    double slope = alpha;
    if (slope > REAL64_PI) slope -= 2.0 * REAL64_PI;
    return std::fabs(slope) > WIRE_SLIDE_SLOPE ? 1 : 0;
}

QTask* Wire_FindSlidingNear(const Real64x3* point, const Real64x3* other, double reach) {
    // Only tasks in the activate list are searched; with no list or no point the result is null.
    const QTaskList* list = GameFunctions_GetActivateQTaskList();
    if (!list || !point) return nullptr;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* task = QTaskList_Get(list, i);
        if (!IsWire(task)) continue;
        Real64x3 a, b, nearest;
        GameFunctions_GetMagicVertex(&a, task, 0);
        GameFunctions_GetMagicVertex(&b, task, 1);
        // Measured to the nearest point of the segment, so a point beyond either end is measured
        // to that end.
        Real64x3_NearestOnSegment(&nearest, &a, &b, point);
        // Written as a negated ≤ so that a NaN distance is rejected.
        if (!(Real64x3_Distance(&nearest, point) <= reach)) continue;
        if (other) {
            Real64x3_NearestOnSegment(&nearest, &a, &b, other);
            if (!(Real64x3_Distance(&nearest, other) <= reach)) continue;
        }
        // The first qualifying sloping wire in list order wins; a near but level wire is passed
        // over and the search goes on.
        if (Wire_IsSliding(task)) return task;
    }
    return nullptr;
}

void Wire_SetInUse(QTask* wire, int32_t flag) {
    // Tasks of other types are ignored; any nonzero flag stores 1.
    if (IsWire(wire)) Wire_Get(wire)->isInUse = flag ? 1 : 0;
}

void* Wire_CreateHandler(QTask* task, void*) {
    // This registration makes the wire visible to Wire_FindSlidingNear and to activation.
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_Register(list, task);
    Wire* w = Wire_Get(task);
    w->vStart = w->vStop = Real64x3{0, 0, 0};
    // Placed at the origin until the parameters arrive and the update handler moves it.
    PlacedModel_Init(task, &w->vStart);
    std::memset(w->zModel, 0, sizeof w->zModel);
    w->isInUse = w->isLastInUse = w->isSymbolsRegistered = 0;
    Level_InitLevelExpression(&w->tUseable);
    return nullptr;
}

void* Wire_RunHandler(QTask* task) {
    Wire* w = Wire_Get(task);
    // After this copy, isLastInUse holds the flag as this run saw it, so a difference between the
    // two flags before the next run shows a change since this one.
    w->isLastInUse = w->isInUse;
    return nullptr;
}

void* Wire_DeleteHandler(QTask* task) {
    if (QTaskList* list = GameFunctions_GetActivateQTaskList()) QTaskList_RemoveSafe(list, task);
    // Script symbols exist only for tasks with a level task id, so only those tasks remove them.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) Wire_RemoveScriptSymbolsHandler(task);
    if (World* world = ModelObj_Get(task)->ptWorld) World_RemoveDynCubeObj(world, task);
    Level_DeinitLevelExpression(&Wire_Get(task)->tUseable);
    // Drops the model reference set by the update handler.
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

void* Wire_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Wire_t.ptParameterList;
    return nullptr;
}

void* Wire_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Wire_t.ptSerializeList;
    return nullptr;
}

// A wire whose two ends coincide keeps the identity frame and a Y scale of 0.
void* Wire_UpdateInternalDataHandler(QTask* task, void*) {
    Wire* w = Wire_Get(task);
    ModelObj* o = ModelObj_Get(task);
    // Example: start (0,0,0) and stop (0,0,4096) give an orientation along +Z and a Y scale of 1.
    const Real64x3 direction{w->vStop.x - w->vStart.x, w->vStop.y - w->vStart.y, w->vStop.z - w->vStart.z};
    FrameAlong(&o->mOrientation, direction);
    o->vScale.y = float(Real64x3_Len(&direction) / kUnitsPerMetre);
    // One byte longer than the field and zero-filled, so a name that uses all 16 characters still
    // ends in a terminator.
    char name[WIRE_NAME_SIZE + 1] = {};
    std::memcpy(name, w->zModel, strnlen(w->zModel, WIRE_NAME_SIZE));
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(name));
    // The model is positioned at the centre point between the two ends.
    const Real64x3 middle{(w->vStart.x + w->vStop.x) / 2.0, (w->vStart.y + w->vStop.y) / 2.0,
                          (w->vStart.z + w->vStop.z) / 2.0};
    PlacedModel_MoveTo(task, &middle);
    // Compiled last, once the object has been placed.
    Level_CompileLevelExpression(&w->tUseable, task);
    return nullptr;
}

void* Wire_EvaluateActivateHandler(QTask* task, void* context) {
    auto* request = static_cast<ActivateEvaluation*>(context);
    // A null request is ignored.
    if (!request) return nullptr;
    Wire* w = Wire_Get(task);
    // When the usable expression is false, the request is left untouched and the wire is not
    // offered.
    if (PlacedModel_Evaluate(&w->tUseable, task, 1) == 0) return nullptr;
    Real32x9 frame;
    Wire_GetOrientation(&frame, task);
    const Real64x3& at = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;
    const Real64x3 offset{request->vViewPosition.x - at.x, request->vViewPosition.y - at.y,
                          request->vViewPosition.z - at.z};
    Real64x3 d;
    // The transposed frame turns the world offset from the wire's centre into the wire's own axes.
    Real32x9_MulTransposedReal64x3(&d, &frame, &offset);
    Real64x3 v0, v1;
    GameFunctions_GetMagicVertexLocal(&v0, task, 0);
    GameFunctions_GetMagicVertexLocal(&v1, task, 1);
    // The point of the wire level with the human, kept on the wire.
    double y = d.y;
    // Clamped between the local Y of magic vertices 0 and 1. With values of −2048 and 2048, a
    // viewer at local Y 3000 is offered the end at 2048.
    if (y < v0.y) y = v0.y;
    else if (y > v1.y) y = v1.y;
    // Mapped back to world space along the frame's second column, the same axis the clamp measured
    // on.
    const Real64x3 point{at.x + y * frame.m01, at.y + y * frame.m11, at.z + y * frame.m21};
    GameFunctions_ResolveEvaluateActivate(request, task, &point);
    return nullptr;
}

void* Wire_GetActivateHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = GAMEFUNCTIONS_ACTIVATE_ZIP_WIRE;
    return nullptr;
}

void* Wire_ActivateHandler(QTask* task, void*) {
    // Only set here; clearing is left to Wire_SetInUse.
    Wire_Get(task)->isInUse = 1;
    return nullptr;
}

void* Wire_RegisterScriptSymbolsHandler(QTask* task) {
    Wire* w = Wire_Get(task);
    // This flag stops a second registration event from registering the variables twice.
    if (w->isSymbolsRegistered) return nullptr;
    w->isSymbolsRegistered = 1;
    // The script variables point straight into the wire, so scripts read its live flags.
    for (int32_t i = 0; i < 2; ++i) Level_RegisterLevelScriptVariable(task, kSymbols[i], LEVEL_VARIABLE_INT8, Symbol8(w, i));
    return nullptr;
}

void* Wire_RemoveScriptSymbolsHandler(QTask* task) {
    Wire* w = Wire_Get(task);
    // The same guard on removal makes a second call do nothing, which matters because the delete
    // handler also calls this directly.
    if (!w->isSymbolsRegistered) return nullptr;
    w->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < 2; ++i) Level_RemoveLevelScriptVariable(task, kSymbols[i], Symbol8(w, i));
    return nullptr;
}

void Wire_Open() {
    WireModule& m = Wire_t;
    // Derived from the rigid dynamic cube object type, which must already exist.
    const QTaskType t = m.eType = QTask_NewQTaskType("Wire", sizeof(Wire), RigidDynCubeObj_GetQTaskType(), 0);
    const int32_t pos = Level_GetParameterTypeObjectPos();
    ParameterList* p = ParameterList_New(4);
    p = ParameterList_AddParameter(p, offsetof(Wire, vStart), pos, "Start position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Wire, vStop), pos, "Stop position", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Wire, zModel), Level_GetParameterTypeString16(), "Model", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(Wire, tUseable), Level_GetParameterTypeVarString(),
                                                   "Useable expression", 7, nullptr);
    // Built after the type so that the parent's serialize list can be fetched.
    m.ptSerializeList = BuildSerializeList();
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Wire_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Wire_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Wire_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Wire_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Wire_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetEvaluateActivateQTaskEvent(), Wire_EvaluateActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetGetActivateQTaskEvent(), Wire_GetActivateHandler);
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetActivateQTaskEvent(), Wire_ActivateHandler);
    // Nothing collides with a wire, it hides nothing, and takes no bullet holes.
    QTask_LinkQTaskEventHandlerFn(t, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(),
                                  GameFunctions_ObjectCollisionEvaluateDiscardHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Wire_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(), Wire_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_LINE_OF_SIGHT, nullptr);
    // Linked only when the bullet-hole module has provided its event.
    if (BulletHole_GetCreateBulletHoleTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(t, BulletHole_GetCreateBulletHoleTaskEvent(), nullptr);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetGetSerializeParameterList(), Wire_GetSerializeParameterListHandler);
    // Marks the type as one the level saves.
    Level_SetQTaskTypeSaved(t);
}

void Wire_Close() {
    WireModule& m = Wire_t;
    // Each part is freed only if it was made; the reset afterwards makes IsWire false and
    // Wire_GetQTaskType undefined.
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = WireModule{};
}
