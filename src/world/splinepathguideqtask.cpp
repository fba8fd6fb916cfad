/*
 * Guide tasks move a model object along a spline path. On each run a guide first runs its children
 * with itself as the current guide, so a SplinePathGuide_SetRunning call from them acts on it, and
 * then steps its place (segment index and parameter t) by the distance covered this tick. That
 * distance comes from the node speeds blended by t, the flow frequency and a script-settable
 * scale; overshoot carries into the next segment, and at the end the guide either loops or stops.
 * The displacement of each step stays in the guide and is handed by pointer, through a connect
 * event, to the object and its children as their parent velocity. Path and object are looked up
 * from level IDs each tick, and the place and the running flag are serialised.
 */
#include "world/splinepathguideqtask.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/ldebug.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/modelobj.h"
#include "script/script.h"
#include "world/splinepathdyncubeobj.h"
#include "world/world.h"

namespace {

constexpr uint8_t kFlags = 7;
constexpr char kSetRunning[] = "SplinePathGuide_SetRunning";

// Open resets this to its defaults and creates the list, type and connect event; Close deletes
// them and resets it again.
struct SplinePathGuideModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eConnect = QTASK_EVENT_NULL;
    QTaskList* ptGuides = nullptr;
    QTask* ptCurrent = nullptr;  // the guide running its children
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
SplinePathGuideModule SplinePathGuide_t;

SplinePathGuideQTask* G(QTask* task) { return SplinePathGuideQTask_Get(task); }

// The path a guide names, when it names one with segments to move along.
QTask* PathOf(const SplinePathGuideQTask* g) {
    // A negative ID means no path, and a task not derived from the path type is ignored.
    if (g->nPathID < 0) return nullptr;
    QTask* path = Level_GetQTaskFromLevelQTaskID(g->nPathID);
    if (!path || !QTask_IsQTaskTypeDerived(path->nType, SplinePathDynCubeObj_GetQTaskType())) return nullptr;
    return path;
}

QTask* ObjectOf(const SplinePathGuideQTask* g) {
    if (g->nObjectID < 0) return nullptr;
    QTask* object = Level_GetQTaskFromLevelQTaskID(g->nObjectID);
    if (!object || !QTask_IsQTaskTypeDerived(object->nType, ModelObj_GetQTaskType())) return nullptr;
    return object;
}

// A scale that is not a number counts as 0.
float Sanitised(double scale) { return scale >= 0.0 ? static_cast<float>(scale) : 0.0f; }

void Move(QTask* object, const Real64x3& position) {
    ModelObj* o = ModelObj_Get(object);
    // Without a world of its own the object moves through the active world; with no world at all
    // its position is written directly.
    World* world = o->ptWorld ? o->ptWorld : World_ptActiveWorld;
    if (world)
        World_MoveDynCubeObjRadius(world, object, &position, o->tDynCubeObj.tQObj.fRadius);
    else
        o->tDynCubeObj.tQObj.vPosition = position;
    // Attachments are updated after either kind of move so they follow the new position.
    ModelObj_UpdateAttachments(object);
}

// The parameter gained this tick, or a value above 1 when the segment is
// passed at once (a segment of no length).
float Advance(QTask* node, float t, float step) {
    // Negated so that a length of 0 and a NaN length both count as no length.
    if (!(SplinePathNodeQTask_GetDistanceToNext(node) > 0.0f)) return 2.0f;
    // With no step the place stays, even on a segment whose tenth rate would be infinite.
    if (step == 0.0f) return t;
    const float gained = SplinePathNodeQTask_GetEstimatedTPerMeter(node, t) * step;
    // A rate of 0.002 per unit and a step of 100 units add 0.2 to t; an infinite rate or
    // overflowing product passes the segment at once.
    return std::isfinite(gained) ? t + gained : 2.0f;
}

void Step(QTask* task) {
    SplinePathGuideQTask* g = G(task);
    // Cleared first, so an idle or invalid guide reports no motion to the objects reading its
    // displacement.
    g->vDisplacement = Real32x3{0, 0, 0};
    if (!(g->nFlags & SPLINEPATHGUIDE_RUNNING)) return;
    QTask* path = PathOf(g);
    QTask* object = ObjectOf(g);
    if (!path || !object) return;
    const int32_t count = SplinePathDynCubeObj_GetNodeCount(path);
    // The path needs at least three nodes, the same limit below which InitPath computes nothing,
    // and the saved segment must be one the path has.
    if (count <= 2 || g->nSegment < 0 || g->nSegment + 1 >= count) return;
    int32_t i = g->nSegment;
    QTask* a = SplinePathDynCubeObj_GetNode(path, i);
    QTask* b = SplinePathDynCubeObj_GetNode(path, i + 1);
    // A saved t that is not finite restarts the segment; other values are held in 0 to 1.
    float t = std::isfinite(g->fT) ? std::clamp(g->fT, 0.0f, 1.0f) : 0.0f;
    const float va = SplinePathNodeQTask_GetSpeed(a), vb = SplinePathNodeQTask_GetSpeed(b);
    // Speed in km/h is blended linearly: halfway between 20 and 40 km/h gives 30.
    const float speed = va + (vb - va) * t;
    // km/h to world units per tick: 4096000 is 1000 m at 4096 units per metre, over 3600 s and the
    // ticks per second. At 36 km/h and 30 ticks, 36 * 4096000 / 108000 is about 1365 units per
    // tick, before the scale.
    float step = static_cast<float>(speed * 4096000.0 / (SplinePath_GetFlowFrequency() * 3600.0)) * g->fSpeedScale;
    // A non-finite step, such as one from a flow frequency of 0, means no movement this tick.
    if (!std::isfinite(step)) step = 0.0f;
    t = Advance(a, t, step);
    if (t > 1.0f) {
        // The overshoot is turned back into world units and then into a fraction of the next
        // segment: t = 1.25 on a 400-unit segment leaves 100 units, t = 0.5 on a following
        // 200-unit segment. At most one boundary is crossed per tick, since t is clamped below.
        const float leftover = (t - 1.0f) * SplinePathNodeQTask_GetDistanceToNext(a);
        ++i;
        const float next = SplinePathNodeQTask_GetDistanceToNext(SplinePathDynCubeObj_GetNode(path, i));
        t = next > 0.0f && std::isfinite(leftover) ? leftover / next : 0.0f;
        // Index count - 1 is the last node, which starts no segment: looping drops the leftover
        // and restarts at segment 0, otherwise the guide parks at t = 1 on the last segment and
        // stops running.
        if (i >= count - 1) {
            if (g->isLooping) {
                t = 0.0f;
                i = 0;
            } else {
                t = 1.0f;
                i = count - 2;
                g->nFlags &= ~SPLINEPATHGUIDE_RUNNING;
            }
        }
    }
    // A negative scale runs back to the segment's start, not off the path.
    t = std::clamp(t, 0.0f, 1.0f);
    g->nSegment = i;
    g->fT = t;
    // Segment plus t as one number, exposed to scripts as vPosition: segment 2 at t = 0.25 gives
    // 2.25.
    g->vPosition = i + static_cast<double>(t);
    ModelObj* o = ModelObj_Get(object);
    SplinePathDynCubeObj_GetInterpolatedOrientation(path, &o->mOrientation, i, t);
    const Real64x3 position = SplinePathDynCubeObj_GetInterpolatedPosition(path, i, t);
    // Displacement is measured against the position before the move, so it is this tick's
    // movement, which connected objects read as their parent velocity.
    const Real64x3& old = o->tDynCubeObj.tQObj.vPosition;
    g->vDisplacement = Real32x3{static_cast<float>(position.x - old.x), static_cast<float>(position.y - old.y),
                                static_cast<float>(position.z - old.z)};
    Move(object, position);
}

// ---- Handlers ----

void* Create(QTask* task, void*) {
    SplinePathGuideQTask* g = G(task);
    // IDs of -1 mean no path and no object; a new guide is not running.
    g->nPathID = g->nObjectID = -1;
    g->nSegment = 0;
    g->nFlags = 0;
    g->isLooping = g->isRunFromStart = 0;
    g->isSymbolsRegistered = 0;
    g->vSpeed = 1.0;
    g->fSpeedScale = 1.0f;
    g->vPosition = 0.0;
    g->fT = 0.0f;
    g->fStartPosition = 0.0f;
    g->vDisplacement = Real32x3{0, 0, 0};
    // Every guide is listed so RestartRunningGuides can reach it; Delete removes it again.
    QTaskList_Register(SplinePathGuide_t.ptGuides, task);
    return nullptr;
}

void* Delete(QTask* task) {
    SplinePathGuideModule& m = SplinePathGuide_t;
    QTaskList_RemoveSafe(m.ptGuides, task);
    // A deleted guide must not stay the one SetRunning acts on.
    if (m.ptCurrent == task) m.ptCurrent = nullptr;
    // The object must not keep reading this guide's movement.
    if (QTask* object = ObjectOf(G(task)))
        if (ModelObj_Get(object)->tAttach.ptParentVelocity == &G(task)->vDisplacement)
            QTask_TriggerQTaskEvent(object, m.eConnect, nullptr);
    // Script symbols exist only for guides with a level ID, so only those are asked to remove
    // them.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    return nullptr;
}

void* Run(QTask* task) {
    SplinePathGuideModule& m = SplinePathGuide_t;
    SplinePathGuideQTask* g = G(task);
    // The scale is re-read from the script-visible vSpeed on every run; a non-finite value stops
    // motion, and a negative one moves the guide back toward the segment's start.
    g->fSpeedScale = std::isfinite(g->vSpeed) ? static_cast<float>(g->vSpeed) : 0.0f;
    // The previous current guide is restored afterwards, so a guide nested among the children
    // leaves the outer one current again.
    QTask* outer = m.ptCurrent;
    m.ptCurrent = task;
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    m.ptCurrent = outer;
    // The step comes after the children, so a SetRunning call from them applies on this same tick.
    Step(task);
    return nullptr;
}

void* GetList(QTask*, void* out) {
    *static_cast<ParameterList**>(out) = SplinePathGuide_t.ptParameterList;
    return nullptr;
}

void* GetSerializeList(QTask*, void* out) {
    *static_cast<ParameterList**>(out) = SplinePathGuide_t.ptSerializeList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    SplinePathGuideQTask* g = G(task);
    // Any parameter edit on a guide turns the path display off.
    SplinePath_SetDisplay(0);
    // The start position is held in 0 to 1, NaN failing the comparison and becoming 0; a start of
    // 0 leaves the current place as it is.
    g->fStartPosition = g->fStartPosition >= 0.0f ? std::min(g->fStartPosition, 1.0f) : 0.0f;
    if (g->fStartPosition > 0.0f) SplinePathGuideQTask_PlaceAtStartPosition(task);
    if (g->isRunFromStart)
        g->nFlags |= SPLINEPATHGUIDE_RUNNING;
    else
        g->nFlags &= ~SPLINEPATHGUIDE_RUNNING;
    // Negative and NaN scales become 0 here, unlike in SetScale, and vSpeed is synced so that Run
    // reads the same value back.
    g->fSpeedScale = Sanitised(g->fSpeedScale);
    g->vSpeed = g->fSpeedScale;
    SplinePathGuideQTask_ConnectObject(task);
    return nullptr;
}

void* UpdateInternalDataAfterLoad(QTask* task) {
    SplinePathGuideQTask_ConnectObject(task);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    SplinePathGuideQTask* g = G(task);
    // The flag makes a second registration do nothing until the symbols have been removed.
    if (g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "vPosition", LEVEL_VARIABLE_REAL, &g->vPosition);
    Level_RegisterLevelScriptVariable(task, "vSpeed", LEVEL_VARIABLE_REAL, &g->vSpeed);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    SplinePathGuideQTask* g = G(task);
    if (!g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "vPosition", &g->vPosition);
    Level_RemoveLevelScriptVariable(task, "vSpeed", &g->vSpeed);
    return nullptr;
}

void* DeSerialize(QTask* task, void* reader) {
    Serialize_DeSerializeHandler(task, reader);
    SplinePathGuideQTask* g = G(task);
    // A saved place that is not on a segment starts the segment over.
    if (!std::isfinite(g->fT)) g->fT = 0.0f;
    // t is held in 0 to 1 and the script-visible place is rebuilt from the loaded segment; the
    // segment itself is checked only when Step runs.
    g->fT = std::clamp(g->fT, 0.0f, 1.0f);
    g->vPosition = g->nSegment + static_cast<double>(g->fT);
    return nullptr;
}

// The event passes through plain tasks to every child.
void* ConnectPassOn(QTask* task, void* displacement) {
    // Tasks without a handler of their own forward the displacement pointer, so model objects
    // under plain tasks are still reached.
    QTask_TriggerQTaskEventChildren(task, SplinePathGuide_t.eConnect, displacement);
    return nullptr;
}

// A model object takes the guide's movement as its velocity, and so do its
// children and attach objects.
void* ConnectModelObj(QTask* task, void* displacement) {
    ModelObj* o = ModelObj_Get(task);
    // The object keeps the pointer, not a copy, so it sees each new displacement; the null pointer
    // that Delete sends disconnects it.
    o->tAttach.ptParentVelocity = static_cast<const Real32x3*>(displacement);
    QTask_TriggerQTaskEventChildren(task, SplinePathGuide_t.eConnect, displacement);
    // The container's children are reached too, so objects attached through it move with the
    // guide.
    if (o->ptContainer) QTask_TriggerQTaskEventChildren(o->ptContainer, SplinePathGuide_t.eConnect, displacement);
    return nullptr;
}

ScriptValue SetRunning(ScriptContext, ScriptArgs* args) {
    // Acts only on the guide whose children are running now; called anywhere else it does nothing.
    QTask* task = SplinePathGuide_t.ptCurrent;
    if (!task) return ScriptValue_None();
    // With no argument running is turned on; otherwise a nonzero first argument turns it on and
    // zero turns it off.
    const bool isOn = Script_GetNumArguments(args) == 0 || Script_EvalArgInt(args, 0) != 0;
    if (isOn)
        G(task)->nFlags |= SPLINEPATHGUIDE_RUNNING;
    else
        G(task)->nFlags &= ~SPLINEPATHGUIDE_RUNNING;
    return ScriptValue_None();
}

}  // namespace

void SplinePathGuideQTask_Open() {
    SplinePathGuideModule& m = SplinePathGuide_t;
    // Starting from default values means a reopen after Close sees no stale handles.
    m = SplinePathGuideModule{};
    m.ptGuides = QTaskList_New(SPLINEPATHGUIDE_MAX_GUIDES);
    const QTaskType type = m.eType =
        QTask_NewQTaskType("SplinePathGuideQTask", sizeof(SplinePathGuideQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           UpdateInternalDataAfterLoad);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRegisterLevelScriptSymbolsEvent(), RegisterSymbols);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetRemoveLevelScriptSymbolsEvent(), RemoveSymbols);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(), GetSerializeList);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetSerializeQTaskEvent(), Serialize_SerializeHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), DeSerialize);
    Level_SetQTaskTypeSaved(type);

    // The connect event is a pass-through on the base type and is overridden for model objects; if
    // the model type is not open yet, only the pass-through is linked.
    m.eConnect = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "SplinePathConnectObject");
    QTask_LinkQTaskEventHandlerFn(QTask_GetBaseQTaskType(), m.eConnect, ConnectPassOn);
    if (ModelObj_GetQTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandlerFn(ModelObj_GetQTaskType(), m.eConnect, ConnectModelObj);
    Script_RegisterFunction(kSetRunning, SetRunning, 0, -1);

    const int32_t whole = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = ParameterList_New(5);
    l = ParameterList_AddParameter(l, offsetof(SplinePathGuideQTask, nPathID), whole, "Path ID", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathGuideQTask, nObjectID), whole, "RigidObject ID", kFlags,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathGuideQTask, isLooping), flag, "Looping", kFlags, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SplinePathGuideQTask, isRunFromStart), flag, "RunFromStart", kFlags,
                                   nullptr);
    // The editor limits the start position to 0 to 1; UpdateInternalData clamps it again.
    m.ptParameterList = ParameterList_AddParameterMinMax(l, offsetof(SplinePathGuideQTask, fStartPosition),
                                                         Level_GetParameterTypeReal32(), "Startposition", kFlags, 0.0,
                                                         1.0);
    // The serialised list keeps the current segment, the flags (including running) and t, so a
    // loaded guide resumes where it was.
    ParameterList* s = ParameterList_New(5);
    s = ParameterList_AddParameter(s, offsetof(SplinePathGuideQTask, nPathID), whole, "PathID", kFlags, nullptr);
    s = ParameterList_AddParameter(s, offsetof(SplinePathGuideQTask, nObjectID), whole, "ObjectID", kFlags, nullptr);
    s = ParameterList_AddParameter(s, offsetof(SplinePathGuideQTask, nSegment), whole, "CurrentSegment", kFlags,
                                   nullptr);
    s = ParameterList_AddParameter(s, offsetof(SplinePathGuideQTask, nFlags), whole, "Flags", kFlags, nullptr);
    m.ptSerializeList = ParameterList_AddParameter(s, offsetof(SplinePathGuideQTask, fT),
                                                   Level_GetParameterTypeReal32(), "T", kFlags, nullptr);
}

void SplinePathGuideQTask_Close() {
    SplinePathGuideModule& m = SplinePathGuide_t;
    Symbol* symbol = nullptr;
    // The script function is removed only if its symbol is still known.
    if (Symbol_Find(kSetRunning, &symbol)) Script_RemoveSymbol(kSetRunning);
    if (m.eConnect != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(m.eConnect);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptGuides) QTaskList_Delete(m.ptGuides);
    m = SplinePathGuideModule{};
}

QTaskType SplinePathGuideQTask_GetQTaskType() { return SplinePathGuide_t.eType; }
QTaskEvent SplinePathGuideQTask_GetConnectedToGuideEvent() { return SplinePathGuide_t.eConnect; }

void SplinePathGuideQTask_PlaceAtStartPosition(QTask* guide) {
    SplinePathGuideQTask* g = G(guide);
    QTask* path = PathOf(g);
    if (!path) return;
    const int32_t n = SplinePathDynCubeObj_GetNodeCount(path);
    if (n <= 2) return;
    float total = 0.0f;
    // The total path length is the sum of the segment lengths computed by InitPath.
    for (int32_t i = 0; i <= n - 2; ++i) total += SplinePathNodeQTask_GetDistanceToNext(SplinePathDynCubeObj_GetNode(path, i));
    float d = total * g->fStartPosition;
    // Segment lengths are subtracted until the remainder fits one: lengths 100 and 300 with a
    // start of 0.5 give d = 200, segment 0 leaves 100, which is t = 1/3 on segment 1. A remainder
    // equal to a length stays on that segment at t = 1.
    for (int32_t j = 0; j <= n - 2; ++j) {
        const float length = SplinePathNodeQTask_GetDistanceToNext(SplinePathDynCubeObj_GetNode(path, j));
        if (d > length) {
            d -= length;
            continue;
        }
        g->nSegment = j;
        // A segment of zero length reached here gets t = 0.
        g->fT = length > 0.0f ? d / length : 0.0f;
        g->vPosition = j + static_cast<double>(g->fT);
        return;
    }
}

void SplinePathGuideQTask_RestartRunningGuides() {
    const QTaskList* list = SplinePathGuide_t.ptGuides;
    if (!list) return;
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) {
        QTask* guide = QTaskList_Get(list, i);
        // Only running guides are moved, each back to its own start position; with a start of 0
        // that is segment 0 at t = 0.
        if (G(guide)->nFlags & SPLINEPATHGUIDE_RUNNING) SplinePathGuideQTask_PlaceAtStartPosition(guide);
    }
}

void SplinePathGuideQTask_SetScale(QTask* guide, float scale) {
    // Both the step scale and the script-visible vSpeed are set without clamping, so Run keeps
    // this value on the next tick.
    G(guide)->fSpeedScale = scale;
    G(guide)->vSpeed = scale;
}

void SplinePathGuideQTask_ConnectObject(QTask* guide) {
    SplinePathGuideQTask* g = G(guide);
    // IDs of 0 and below are not connected here; an ID naming a task that is not a model object is
    // cleared to -1 so the guide stops looking it up.
    if (g->nObjectID <= 0) return;
    QTask* object = Level_GetQTaskFromLevelQTaskID(g->nObjectID);
    if (!object) return;
    // The object receives the address of this guide's displacement; Delete sends null to undo this
    // while the object still points here.
    if (QTask_IsQTaskTypeDerived(object->nType, ModelObj_GetQTaskType()))
        QTask_TriggerQTaskEvent(object, SplinePathGuide_t.eConnect, &g->vDisplacement);
    else
        g->nObjectID = -1;
}
