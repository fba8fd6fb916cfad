/*
 * Moves a placed model along a spline track, measuring its place as a distance from the track's
 * start and treating the track's waypoints as floors. Each tick the run handler picks a wanted
 * floor from level expressions and steps the distance toward that floor's length with
 * Elevator_Move. It then turns the distance back into a fractional floor number, start and stop
 * flags and sounds. Elevator_UpdatePosition maps the distance to a pose, on the spline or on a
 * straight line between the first and last waypoints, and attached children follow. The pose from
 * before each move is kept so riders are carried by the difference, and the state is shared with
 * level scripts as registered variables.
 */
#include "objects/elevator.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "level/flowclock.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/lift.h"
#include "objects/placedmodel.h"
#include "presentation/soundsys.h"
#include "world/spline/splineobj.h"
#include "world/world.h"

namespace {

constexpr float kBrakingDistance = 16384.0f;  // 4 m
constexpr float kMinimumSpeed = 0.1f;          // metres per second
constexpr float kArrived = 0.001f;             // world units
constexpr int32_t kLabelSize = 16;

// Module state shared by every elevator: the type, its parameter list, the "Pos" item whose range
// follows the track length, and the label and symbol texts formatted once in Elevator_Open.
struct ElevatorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterListItem* ptPosItem = nullptr;
    char aazWantedLabel[ELEVATOR_WANTED_FLOORS][kLabelSize] = {};
    char aazWantedSymbol[ELEVATOR_WANTED_FLOORS][kLabelSize] = {};
};
ElevatorModule Elevator_t;

Elevator* AsElevator(QTask* task) { return reinterpret_cast<Elevator*>(task); }
ModelObj* ModelOf(Elevator* e) { return &e->tRigid.tModelObj; }
const Real64x3& PositionOf(Elevator* e) { return e->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition; }

// Without a track (id -1), both helpers report zero, so floor counts and distances fall to 0.
int32_t Waypoints(const Elevator* e) {
    return e->nSplineObjQTaskID == -1 ? 0 : SplineObj_GetNumberOfWaypoint(e->nSplineObjQTaskID);
}

float FloorDistance(const Elevator* e, int32_t k) {
    return e->nSplineObjQTaskID == -1 ? 0.0f : SplineObj_GetLengthToWaypoint(e->nSplineObjQTaskID, k);
}

int32_t Evaluate(LevelExpression* e, QTask* owner, int32_t value) { return PlacedModel_Evaluate(e, owner, value); }

// A sound under the level's dynamic branch, placed at the elevator.
QTask* StartSound(Elevator* e, const char* name) {
    QTask* sound = SoundSys_NewSoundFn(Level_GetDynamicQTask(), name);
    if (sound) SoundSys_SetSoundPosition(sound, &PositionOf(e));
    return sound;
}

template <typename Fn>
void ForEachExpression(Elevator* e, Fn fn) {
    for (LevelExpression& x : e->atWantedFloor) fn(&x);
    fn(&e->tFloorUp);
    fn(&e->tFloorDown);
    fn(&e->tCanStart);
}

// A fresh elevator has no track (id -1), stands at distance 0 with floor 0 wanted, uses max speed
// 5 and inertia 0.99, and starts with isLastCanStart at 1.
void* Elevator_CreateHandler(QTask* task, void*) {
    Elevator* e = AsElevator(task);
    e->vPosition = Real64x3{0, 0, 0};
    PlacedModel_Init(task, &e->vPosition);
    e->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memset(e->zModel, 0, sizeof e->zModel);
    e->nSplineObjQTaskID = -1;
    e->vDistance = e->vStartDistance = 0.0f;
    e->vSpeed = 0.0f;
    e->vMaxSpeed = 5.0f;
    e->vSpeedInertia = 0.99f;
    e->vFloor = e->vLastFloor = 0.0;
    e->nInactive = e->nWantedFloor = 0;
    std::memset(e->aisWantedFloor, 0, sizeof e->aisWantedFloor);
    ForEachExpression(e, Level_InitLevelExpression);
    e->isSymbolsRegistered = 0;
    e->vLastPosition = PositionOf(e);
    e->mLastOrientation = ModelOf(e)->mOrientation;
    e->isLastUp = e->isLastDown = e->isMoving = e->isStart = e->isStop = 0;
    e->isLastCanStart = 1;
    e->zStartSound[0] = e->zStopSound[0] = e->zMoveSound[0] = 0;
    e->ptMoveSound = nullptr;
    e->nLastRunTick = -1;
    e->isLinear = e->isForceOrientation = 0;
    return nullptr;
}

void* Elevator_RemoveSymbolsHandler(QTask* task);

void* Elevator_DeleteHandler(QTask* task) {
    Elevator* e = AsElevator(task);
    if (e->ptMoveSound) QTask_DeleteQTaskAndQTaskRefSafe(&e->ptMoveSound);
    // Symbols are removed only for a task that has a level task ID.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) Elevator_RemoveSymbolsHandler(task);
    ForEachExpression(e, Level_DeinitLevelExpression);
    if (World* world = ModelOf(e)->ptWorld) World_RemoveDynCubeObj(world, task);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    return nullptr;
}

void* Elevator_RunHandler(QTask* task) {
    Elevator* e = AsElevator(task);
    const int32_t tick = FlowClock_GetTicks();
    // A second run event in the same flow tick is ignored, so the elevator moves at most once per
    // tick.
    if (e->nLastRunTick == tick) return nullptr;
    e->nLastRunTick = tick;
    const int32_t n = Waypoints(e);
    // The distance from before the children run and the move, together with the target of the
    // floor wanted so far, is kept to detect leaving and reaching a floor.
    const float before = e->vDistance;
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    const float oldTarget = FloorDistance(e, e->nWantedFloor);

    // Each defined wanted-floor expression rewrites its flag every tick; a flag without an
    // expression keeps whatever it held, such as a value set through its script variable.
    for (int32_t i = 0; i < ELEVATOR_WANTED_FLOORS; ++i)
        if (Level_LevelExpressionDefined(&e->atWantedFloor[i]))
            e->aisWantedFloor[i] = static_cast<uint8_t>(
                Level_TruncateToInt16(Level_RunLevelExpression(&e->atWantedFloor[i], task)));
    const int32_t up = Evaluate(&e->tFloorUp, task, 0);
    const int32_t down = Evaluate(&e->tFloorDown, task, 0);
    const int32_t canStart = Evaluate(&e->tCanStart, task, 1);

    // Only a rising edge of up or down moves the wanted floor, by one and within 0..n-1. Up takes
    // priority over down, and either takes priority over the flags.
    if (up && !e->isLastUp) {
        if (e->nWantedFloor < n - 1) ++e->nWantedFloor;
    } else if (down && !e->isLastDown) {
        if (e->nWantedFloor > 0) --e->nWantedFloor;
    } else {
        // With no edge, the highest set flag wins: with flags 1 and 3 set, floor 3 is wanted. With
        // no flag set, the wanted floor is unchanged.
        for (int32_t i = 0; i < ELEVATOR_WANTED_FLOORS; ++i)
            if (e->aisWantedFloor[i]) e->nWantedFloor = i;
    }
    e->isLastUp = up != 0;
    e->isLastDown = down != 0;

    // The pose before the move is stored for the rider handler, which carries riders by the
    // difference.
    e->vLastPosition = PositionOf(e);
    e->mLastOrientation = ModelOf(e)->mOrientation;
    // When canStart is 0 the elevator stays put, but the floor number and flags below still
    // update.
    if (canStart) Elevator_Move(task);

    e->vLastFloor = e->vFloor;
    e->vFloor = 0.0;
    // vFloor is fractional. With floors at lengths 0, 100 and 300 and a distance of 200, i = 1
    // fails the test and i = 2 gives 2 - 100 / 200 = 1.5. A distance at or past the last floor
    // gives n - 1.
    if (n > 0) {
        e->vFloor = n - 1;
        for (int32_t i = 1; i < n; ++i) {
            const double li = FloorDistance(e, i);
            const double p = i == 1 ? 0.0 : FloorDistance(e, i - 1);
            if (e->vDistance < li) {
                // Coincident waypoints leave no way between them: reached.
                e->vFloor = li > p ? i - (li - e->vDistance) / (li - p) : i;
                break;
            }
        }
    }
    const float newTarget = FloorDistance(e, e->nWantedFloor);
    // Moving means the distance is not yet exactly at the wanted floor's length. Elevator_Move
    // snaps to the target within kArrived, so a finished trip matches exactly.
    e->isMoving = e->vDistance != newTarget;

    if (!e->isMoving) {
        if (e->ptMoveSound) QTask_DeleteQTaskAndQTaskRefSafe(&e->ptMoveSound);
    } else if (!QReference_GetQTask(e->ptMoveSound)) {
        if (e->ptMoveSound) QTask_DeleteQTaskRef(e->ptMoveSound);
        e->ptMoveSound = nullptr;
        if (QTask* sound = StartSound(e, e->zMoveSound)) e->ptMoveSound = QTask_NewQTaskRef(sound);
    }
    const bool changed = e->vDistance != before;
    e->isStart = 0;
    // isStart holds for the one tick in which the distance leaves the previous target.
    if (before == oldTarget && changed) {
        StartSound(e, e->zStartSound);
        e->isStart = 1;
    }
    e->isStop = 0;
    // isStop holds for the one tick in which a change of distance reaches the new target.
    if (e->vDistance == newTarget && changed) {
        StartSound(e, e->zStopSound);
        e->isStop = 1;
    }
    // nInactive counts the ticks spent at rest on the target with canStart unchanged; any change
    // resets it to 0.
    if (e->vDistance == newTarget && !e->isMoving && canStart == e->isLastCanStart)
        ++e->nInactive;
    else
        e->nInactive = 0;
    e->isLastCanStart = static_cast<uint8_t>(canStart != 0);
    return nullptr;
}

void* Elevator_UpdateInternalDataHandler(QTask* task, void*) {
    Elevator* e = AsElevator(task);
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(e->zModel));
    ModelOf(e)->mOrientation = e->mOrientation;
    e->nInactive = 0;
    e->vSpeed = 0.0f;
    // Speed and the inactivity count are reset, and vLastFloor is made equal to vFloor, so scripts
    // see no floor change.
    e->vLastFloor = e->vFloor;
    ForEachExpression(e, [task](LevelExpression* x) { Level_CompileLevelExpression(x, task); });
    const float total = e->nSplineObjQTaskID == -1 ? 0.0f : SplineObj_GetTotalLength(e->nSplineObjQTaskID);
    // The start distance is clamped to the track: with a total length of 1000, a Pos of 1500 gives
    // 1000 and a Pos of -5 gives 0.
    e->vDistance = e->vStartDistance < 0.0f ? 0.0f : (e->vStartDistance > total ? total : e->vStartDistance);
    Elevator_UpdatePosition(task);
    // The last pose is set to the new one, so the first rider update after a change carries no
    // jump.
    e->vLastPosition = PositionOf(e);
    e->mLastOrientation = ModelOf(e)->mOrientation;
    // There is one "Pos" item for all elevators, so its maximum is the track length of whichever
    // elevator was updated last.
    if (ParameterListItem* item = Elevator_t.ptPosItem)
        if (auto* range = static_cast<ParameterRange*>(item->pContext)) range->fMaximum = total;
    e->isStart = e->isStop = 0;
    e->isLastCanStart = 1;
    return nullptr;
}

void* Elevator_RegisterSymbolsHandler(QTask* task) {
    Elevator* e = AsElevator(task);
    // The flag prevents a second registration, and RemoveSymbols clears it.
    if (e->isSymbolsRegistered) return nullptr;
    e->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "vFloor", LEVEL_VARIABLE_REAL, &e->vFloor);
    Level_RegisterLevelScriptVariable(task, "vLastFloor", LEVEL_VARIABLE_REAL, &e->vLastFloor);
    for (int32_t i = 0; i < ELEVATOR_WANTED_FLOORS; ++i)
        Level_RegisterLevelScriptVariable(task, Elevator_t.aazWantedSymbol[i], LEVEL_VARIABLE_INT8,
                                          &e->aisWantedFloor[i]);
    Level_RegisterLevelScriptVariable(task, "nInactive", LEVEL_VARIABLE_INT32, &e->nInactive);
    Level_RegisterLevelScriptVariable(task, "nWantedFloor", LEVEL_VARIABLE_INT32, &e->nWantedFloor);
    Level_RegisterLevelScriptVariable(task, "isMoving", LEVEL_VARIABLE_INT8, &e->isMoving);
    Level_RegisterLevelScriptVariable(task, "isStart", LEVEL_VARIABLE_INT8, &e->isStart);
    Level_RegisterLevelScriptVariable(task, "isStop", LEVEL_VARIABLE_INT8, &e->isStop);
    return nullptr;
}

void* Elevator_RemoveSymbolsHandler(QTask* task) {
    Elevator* e = AsElevator(task);
    if (!e->isSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(task, "vFloor", &e->vFloor);
    Level_RemoveLevelScriptVariable(task, "vLastFloor", &e->vLastFloor);
    for (int32_t i = 0; i < ELEVATOR_WANTED_FLOORS; ++i)
        Level_RemoveLevelScriptVariable(task, Elevator_t.aazWantedSymbol[i], &e->aisWantedFloor[i]);
    Level_RemoveLevelScriptVariable(task, "nInactive", &e->nInactive);
    Level_RemoveLevelScriptVariable(task, "nWantedFloor", &e->nWantedFloor);
    Level_RemoveLevelScriptVariable(task, "isMoving", &e->isMoving);
    Level_RemoveLevelScriptVariable(task, "isStart", &e->isStart);
    Level_RemoveLevelScriptVariable(task, "isStop", &e->isStop);
    e->isSymbolsRegistered = 0;
    return nullptr;
}

const LevelObjectType Elevator_tType = {
    "Elevator", sizeof(Elevator), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    Elevator_CreateHandler, Elevator_RunHandler, Elevator_DeleteHandler,
    Elevator_UpdateInternalDataHandler, Elevator_RegisterSymbolsHandler,
    Elevator_RemoveSymbolsHandler, &Elevator_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType Elevator_GetQTaskType() { return Elevator_t.eType; }

void Elevator_UpdatePosition(QTask* task) {
    Elevator* e = AsElevator(task);
    const int32_t id = e->nSplineObjQTaskID;
    if (id == -1) return;
    const float total = SplineObj_GetTotalLength(id);
    float used = e->vDistance;
    // At or past the end, the stored distance is set to the total but the spline is queried 0.1
    // below it. A negative distance is clamped to 0.
    if (used >= total) {
        used = total - 0.1f;
        e->vDistance = total;
    }
    if (used < 0.0f) {
        used = 0.0f;
        e->vDistance = 0.0f;
    }
    uint8_t ok = 0;
    // On the spline, the model orientation becomes the placed orientation times the spline's
    // frame, unless forced orientation leaves it as it is. A failed query moves nothing.
    if (!e->isLinear) {
        Real32x9 frame{};
        Real64x3 position = e->vPosition;
        SplineObj_GetPosAndMatrix(id, &frame, &position, &ok, used, 0, nullptr, nullptr);
        if (ok) {
            e->vPosition = position;
            if (!e->isForceOrientation) Real32x9_Multiply(&ModelOf(e)->mOrientation, &e->mOrientation, &frame);
        }
    } else {
        // The linear path runs straight from the first to the last waypoint and leaves orientation
        // untouched: with a total of 1000 and a distance of 250, t is 0.25.
        ok = 1;
        Real64x3 first{}, last{};
        const int32_t n = SplineObj_GetNumberOfWaypoint(id);
        SplineObj_GetWaypointPosition(&first, id, 0);
        SplineObj_GetWaypointPosition(&last, id, n > 0 ? n - 1 : 0);
        // A track without length keeps its first waypoint.
        const double t = total > 0.0f ? static_cast<double>(e->vDistance) / total : 0.0;
        e->vPosition = Real64x3{first.x + t * (last.x - first.x), first.y + t * (last.y - first.y),
                                first.z + t * (last.z - first.z)};
    }
    if (!ok) return;
    PlacedModel_MoveTo(task, &e->vPosition);
}

void Elevator_Move(QTask* task) {
    Elevator* e = AsElevator(task);
    if (e->nSplineObjQTaskID == -1 || Waypoints(e) <= 0) return;
    const float target = FloorDistance(e, e->nWantedFloor);
    const float diff = target - e->vDistance;
    // Within the braking distance, speed is proportional to the distance left, with kMinimumSpeed
    // as the floor: 8192 units left at max speed 5 gives 2.5.
    if (-kBrakingDistance < diff && diff < kBrakingDistance) {
        e->vSpeed = std::fabs(diff) / kBrakingDistance * e->vMaxSpeed;
        if (e->vSpeed < kMinimumSpeed) e->vSpeed = kMinimumSpeed;
    } else if (e->vSpeed < e->vMaxSpeed) {
        e->vSpeed += e->vSpeedInertia;
        if (e->vSpeed > e->vMaxSpeed) e->vSpeed = e->vMaxSpeed;
    } else if (e->vSpeed > e->vMaxSpeed) {
        e->vSpeed -= e->vSpeedInertia;
        if (e->vSpeed < e->vMaxSpeed) e->vSpeed = e->vMaxSpeed;
    }
    // The step is vSpeed times 4096 / 30 world units, so speed 5 gives about 682.7 units per tick.
    const float step = e->vSpeed * 4096.0f / 30.0f;
    // Each step is clamped at the target so it never overshoots, and a gap within kArrived snaps
    // straight to the target.
    if (diff > kArrived) {
        e->vDistance += step;
        if (e->vDistance > target) e->vDistance = target;
    } else if (diff < -kArrived) {
        e->vDistance -= step;
        if (e->vDistance < target) e->vDistance = target;
    } else {
        e->vDistance = target;
    }
    Elevator_UpdatePosition(task);
    Elevator_UpdateChildPosition(task);
}

void Elevator_UpdateChildPosition(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
}

void* Elevator_GetUpdateOrientationHandler(QTask* task, void* request) {
    Elevator* e = AsElevator(task);
    // Riders get the motion between the pose stored before this tick's move and the current pose.
    Lift_RiderMotion(PositionOf(e), ModelOf(e)->mOrientation, e->vLastPosition, e->mLastOrientation,
                     static_cast<LiftRiderRequest*>(request));
    return nullptr;
}

void Elevator_Open() {
    ElevatorModule& m = Elevator_t;
    // Labels and script names are formatted once into module storage, such as "Wanted floor 0" and
    // "isWantedFloor0", and are cut to kLabelSize - 1 characters.
    for (int32_t i = 0; i < ELEVATOR_WANTED_FLOORS; ++i) {
        std::snprintf(m.aazWantedLabel[i], kLabelSize, "Wanted floor %d", i);
        std::snprintf(m.aazWantedSymbol[i], kLabelSize, "isWantedFloor%d", i);
    }
    const int32_t real = Level_GetParameterTypeReal32(), var = Level_GetParameterTypeVarString();
    const int32_t b8 = Level_GetParameterTypebool8(), s32 = Level_GetParameterTypeString32();
    ParameterList* p = ParameterList_New(25);
    p = ParameterList_AddParameter(p, offsetof(Elevator, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, mOrientation), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, zModel), Level_GetParameterTypeString16(), "Model", 7,
                                   nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, nSplineObjQTaskID), Level_GetParameterTypeint32(),
                                   "SplineObj taskid", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, isLinear), b8, "Linear", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, isForceOrientation), b8, "Force orientation", 7, nullptr);
    p = ParameterList_AddParameterMinMax(p, offsetof(Elevator, vStartDistance), real, "Pos", 7, 0.0, 10000000.0);
    p = ParameterList_AddParameterMinMax(p, offsetof(Elevator, vMaxSpeed), real, "Max speed", 7, 0.0, 10000.0);
    p = ParameterList_AddParameterMinMax(p, offsetof(Elevator, vSpeedInertia), real, "Speed inertia", 7, 0.0, 1.0);
    p = ParameterList_AddParameter(p, offsetof(Elevator, tFloorDown), var, "Floor down", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, tFloorUp), var, "Floor up", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, tCanStart), var, "Can start", 7, nullptr);
    // Each wanted-floor parameter points at its own element of atWantedFloor by offset.
    for (int32_t i = 0; i < ELEVATOR_WANTED_FLOORS; ++i)
        p = ParameterList_AddParameter(
            p, static_cast<int32_t>(offsetof(Elevator, atWantedFloor) + sizeof(LevelExpression) * i), var,
            m.aazWantedLabel[i], 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, zStartSound), s32, "Start sound", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Elevator, zStopSound), s32, "Stop sound", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(p, offsetof(Elevator, zMoveSound), s32, "Move sound", 7, nullptr);
    // The "Pos" item is kept so UpdateInternalData can set its maximum.
    m.ptPosItem = ParameterList_GetParameterListItem(m.ptParameterList, "Pos");
    m.eType = LevelObject_NewType<Elevator_tType>();
}

void Elevator_Close() {
    ElevatorModule& m = Elevator_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    // The module returns to its defaults, so a later open starts from an empty state.
    m = ElevatorModule{};
}
