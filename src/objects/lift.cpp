/*
 * Moves a lift between its Floor children, each of which holds a pose, and carries riders and
 * attached children with it. Each run evaluates the level expressions tCanStart, tFloorUp and
 * tFloorDown. When the lift stands still and a trigger fires, the neighbouring floor becomes the
 * target; Lift_Move then advances vPos from 0 to 1 while Lift_UpdatePosition blends the start and
 * stop poses. The run also derives vMovement, the start and stop edges, the sounds and the idle
 * counter nInactive, which scripts read through registered variables. Lift_GetLiftData and
 * Lift_UpdateLiftData carry floor indices and travel between machines, and SettleAndAttach follows
 * each jump of pose.
 */
#include "objects/lift.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "level/flowclock.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "level/serializeqtaskref.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "objects/placedmodel.h"
#include "presentation/soundsys.h"
#include "world/world.h"
#include "world/worldconvert.h"

namespace {

// Module state: both task types, the list of every lift and the parameter lists that the type
// tables point at.
struct LiftModule {
    QTaskType eLift = QTASK_TYPE_UNDEFINED;
    QTaskType eFloor = QTASK_TYPE_UNDEFINED;
    QTaskList* ptList = nullptr;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptFloorParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};
LiftModule Lift_t;

Lift* AsLift(QTask* task) { return reinterpret_cast<Lift*>(task); }
Floor* AsFloor(QTask* task) { return reinterpret_cast<Floor*>(task); }
QTask* TaskOf(Lift* l) { return &l->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
ModelObj* ModelOf(Lift* l) { return &l->tRigid.tModelObj; }
const Real64x3& PositionOf(Lift* l) { return l->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition; }

Real32x9 Identity() { return Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}; }

// The standard conversion: the trace when it is positive, else the largest
// diagonal element; the matrix's operation count goes along.
Quat32 QuatFromMatrix(const Real32x9& m) {
    Quat32 q{};
    const float trace = m.m00 + m.m11 + m.m22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m.m21 - m.m12) / s, (m.m02 - m.m20) / s, (m.m10 - m.m01) / s, 0.25f * s, 0};
    } else if (m.m00 > m.m11 && m.m00 > m.m22) {
        const float s = std::sqrt(1.0f + m.m00 - m.m11 - m.m22) * 2.0f;
        q = {0.25f * s, (m.m01 + m.m10) / s, (m.m02 + m.m20) / s, (m.m21 - m.m12) / s, 0};
    } else if (m.m11 > m.m22) {
        const float s = std::sqrt(1.0f + m.m11 - m.m00 - m.m22) * 2.0f;
        q = {(m.m01 + m.m10) / s, 0.25f * s, (m.m12 + m.m21) / s, (m.m02 - m.m20) / s, 0};
    } else {
        const float s = std::sqrt(1.0f + m.m22 - m.m00 - m.m11) * 2.0f;
        q = {(m.m02 + m.m20) / s, (m.m12 + m.m21) / s, 0.25f * s, (m.m10 - m.m01) / s, 0};
    }
    q.nOperations = m.nOperations;
    return q;
}

// Builds the standard rotation matrix of a unit quaternion, row by row, with the quaternion's
// operation count as the tenth value.
Real32x9 MatrixFromQuat(const Quat32& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Real32x9{1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                    2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                    2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y),
                    q.nOperations};
}

// Reads the active floor as a task through the held reference.
QTask* ActiveFloor(Lift* l) { return QReference_GetQTask(l->ptActiveFloor); }

// Deletes the old reference before making a new one, so the lift holds at most one floor
// reference; null clears it.
void SetActiveFloor(Lift* l, QTask* floor) {
    if (l->ptActiveFloor) QTask_DeleteQTaskRef(l->ptActiveFloor);
    l->ptActiveFloor = floor ? QTask_NewQTaskRef(floor) : nullptr;
}

void DeleteSound(Lift* l) {
    if (l->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&l->ptSound);
    l->ptSound = nullptr;
}

// Keeps at most one sound per lift: the previous sound is deleted first, and a failed start leaves
// ptSound null.
void HoldSound(Lift* l, const char* name) {
    DeleteSound(l);
    if (QTask* sound = SoundSys_NewSoundFn(TaskOf(l), name)) l->ptSound = QTask_NewQTaskRef(sound);
}

int32_t Evaluate(LevelExpression* e, QTask* owner, int32_t value) { return PlacedModel_Evaluate(e, owner, value); }

void TakeFloorPose(const Floor* floor, Real64x3* position, Real32x9* orientation) {
    *position = floor->vPosition;
    *orientation = floor->mOrientation;
}

// The pose of the current tick becomes the last one; the lift hangs on its
// parent and its riders hang on its movement.
void SettleAndAttach(Lift* l) {
    QTask* task = TaskOf(l);
    // Places the lift first and then copies that pose as the last pose, so rider motion read
    // before the next run sees no displacement from the jump.
    Lift_UpdatePosition(task);
    l->vLastPosition = PositionOf(l);
    l->mLastOrientation = ModelOf(l)->mOrientation;
    l->isStart = 0;
    l->isStop = 0;
    // isLastCanStart 1 matches a canStart of 1, so that alone does not reset the idle count on the
    // next run.
    l->isLastCanStart = 1;
    ModelObj_AttachToParent(task, nullptr);
    // Riders take the lift's per-run movement as their parent velocity.
    ModelOf(l)->tAttach.ptParentVelocity = &l->vMovement;
    RigidDynCubeObj_UpdateAttachments(task);
}

// Registers the lift in the lift list and gives each field its start value;
// Lift_UpdateInternalDataHandler later places it on its start floor.
void* Lift_CreateHandler(QTask* task, void*) {
    Lift* l = AsLift(task);
    QTaskList_Register(Lift_t.ptList, task);
    l->ptActiveFloor = nullptr;
    l->vStartPos = l->vStopPos = Real64x3{0, 0, 0};
    l->vMovement = Real32x3{0, 0, 0};
    PlacedModel_Init(task, &l->vStartPos);
    l->mOriginalOrientation = l->mStartOrientation = l->mStopOrientation = Identity();
    std::memset(l->zModel, 0, sizeof l->zModel);
    l->vPos = l->vSpeed = 0.0f;
    // Default max speed 5 and inertia 0.99, inside the editor ranges of 0 to 10000 and 0 to 1.
    l->vMaxSpeed = 5.0f;
    l->vSpeedInertia = 0.99f;
    l->nInactive = 0;
    Level_InitLevelExpression(&l->tFloorUp);
    Level_InitLevelExpression(&l->tFloorDown);
    Level_InitLevelExpression(&l->tCanStart);
    l->isSymbolsRegistered = 0;
    l->vLastPosition = PositionOf(l);
    l->mLastOrientation = ModelOf(l)->mOrientation;
    l->isMovingLastFrame = l->isMoving = l->isStart = l->isStop = 0;
    l->isLastCanStart = 1;
    l->zStartSound[0] = l->zStopSound[0] = l->zMoveSound[0] = 0;
    l->ptSound = nullptr;
    // Starting at -1 lets the first run pass the once-per-tick guard for any tick other than -1.
    l->nLastRunTick = -1;
    l->nStartFloorQTaskID = 0;
    l->nCurrentFloor = l->nFloorCache = 0;
    ModelObj_AttachToParent(task, nullptr);
    ModelOf(l)->tAttach.ptParentVelocity = &l->vMovement;
    return nullptr;
}

void* Lift_RemoveSymbolsHandler(QTask* task);

void* Lift_DeleteHandler(QTask* task) {
    Lift* l = AsLift(task);
    SetActiveFloor(l, nullptr);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    DeleteSound(l);
    // Script variables are removed only for lifts with a level task id.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) Lift_RemoveSymbolsHandler(task);
    Level_DeinitLevelExpression(&l->tFloorUp);
    Level_DeinitLevelExpression(&l->tFloorDown);
    Level_DeinitLevelExpression(&l->tCanStart);
    if (World* world = ModelOf(l)->ptWorld) World_RemoveDynCubeObj(world, task);
    if (Lift_t.ptList) QTaskList_RemoveSafe(Lift_t.ptList, task);
    return nullptr;
}

void* Lift_RunHandler(QTask* task) {
    Lift* l = AsLift(task);
    const int32_t tick = FlowClock_GetTicks();
    // Runs at most once per clock tick, however often the run event arrives.
    if (l->nLastRunTick == tick) return nullptr;
    l->nLastRunTick = tick;
    // Children run before the lift evaluates its expressions.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);

    // Expressions are evaluated on every run, even while moving; 1 is passed for can-start and 0
    // for each floor trigger.
    const int32_t canStart = Evaluate(&l->tCanStart, task, 1);
    const int32_t up = Evaluate(&l->tFloorUp, task, 0);
    const int32_t down = Evaluate(&l->tFloorDown, task, 0);

    QTask* active = ActiveFloor(l);
    // A new target is chosen only at rest with an active floor. When both triggers fire, down wins
    // because it is assigned last; with no floor sibling in that direction nothing changes.
    if (!l->isMoving && active) {
        QTask* destination = nullptr;
        if (up) destination = QTask_GetNextSiblingOfType(active, Lift_t.eFloor);
        if (down) destination = QTask_GetPrevSiblingOfType(active, Lift_t.eFloor);
        if (destination) {
            int32_t index = 0;
            // The target's index is its count of earlier floor siblings: the third floor has two
            // before it and gets 2.
            for (QTask* f = QTask_GetPrevSiblingOfType(destination, Lift_t.eFloor); f;
                 f = QTask_GetPrevSiblingOfType(f, Lift_t.eFloor))
                ++index;
            l->nFloorCache = index;
            // The leg runs from the active floor's pose to the target's, with vPos reset to 0.
            TakeFloorPose(AsFloor(active), &l->vStartPos, &l->mStartOrientation);
            SetActiveFloor(l, destination);
            TakeFloorPose(AsFloor(destination), &l->vStopPos, &l->mStopOrientation);
            l->vPos = 0.0f;
        }
    }

    // The last pose is taken before moving, so vMovement below is this run's displacement.
    l->vLastPosition = PositionOf(l);
    l->mLastOrientation = ModelOf(l)->mOrientation;
    l->isMovingLastFrame = l->isMoving;
    // Without canStart the lift halts where it is and keeps vPos.
    if (!canStart) {
        l->isMoving = 0;
    } else {
        l->isMoving = static_cast<uint8_t>(Lift_Move(task));
        // Once Lift_Move makes no progress, the target index becomes the current floor.
        if (!l->isMoving) l->nCurrentFloor = l->nFloorCache;
    }
    const Real64x3& p = PositionOf(l);
    l->vMovement = Real32x3{static_cast<float>(p.x - l->vLastPosition.x), static_cast<float>(p.y - l->vLastPosition.y),
                            static_cast<float>(p.z - l->vLastPosition.z)};
    // Each edge lasts one run: isStop when movement ends, isStart when it begins.
    l->isStop = l->isMovingLastFrame && !l->isMoving;
    l->isStart = l->isMoving && !l->isMovingLastFrame;

    if (l->isStart)
        HoldSound(l, l->zStartSound);
    else if (l->isMoving) {
        // While moving, the move sound starts again only when the held reference yields no task.
        if (!QReference_GetQTask(l->ptSound)) HoldSound(l, l->zMoveSound);
    } else if (l->isStop)
        HoldSound(l, l->zStopSound);

    // nInactive counts consecutive runs with vPos exactly 0, no movement and an unchanged
    // canStart; any other run sets it back to 0.
    if (l->vPos == 0.0f && !l->isMoving && canStart == l->isLastCanStart)
        ++l->nInactive;
    else
        l->nInactive = 0;
    l->isLastCanStart = static_cast<uint8_t>(canStart != 0);
    return nullptr;
}

void* Lift_UpdateInternalDataHandler(QTask* task, void*) {
    Lift* l = AsLift(task);
    // After an edit, reloads the model, clears speed and idle count, recompiles the expressions
    // and puts the lift back on its start floor.
    RigidDynCubeObj_SetLODVirModel(task, MTP_GetLODVirModelExists(l->zModel));
    l->nInactive = 0;
    l->vSpeed = 0.0f;
    Level_CompileLevelExpression(&l->tFloorUp, task);
    Level_CompileLevelExpression(&l->tFloorDown, task);
    Level_CompileLevelExpression(&l->tCanStart, task);
    Lift_SetPositionToFirstFloor(task);
    return nullptr;
}

void* Lift_RegisterSymbolsHandler(QTask* task) {
    Lift* l = AsLift(task);
    // The flag stops the five variables from being registered twice, and Lift_RemoveSymbolsHandler
    // checks it before removing them.
    if (l->isSymbolsRegistered) return nullptr;
    l->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "nInactive", LEVEL_VARIABLE_INT32, &l->nInactive);
    Level_RegisterLevelScriptVariable(task, "nCurrentFloor", LEVEL_VARIABLE_INT32, &l->nCurrentFloor);
    Level_RegisterLevelScriptVariable(task, "isMoving", LEVEL_VARIABLE_INT8, &l->isMoving);
    Level_RegisterLevelScriptVariable(task, "isStart", LEVEL_VARIABLE_INT8, &l->isStart);
    Level_RegisterLevelScriptVariable(task, "isStop", LEVEL_VARIABLE_INT8, &l->isStop);
    return nullptr;
}

void* Lift_RemoveSymbolsHandler(QTask* task) {
    Lift* l = AsLift(task);
    if (!l->isSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(task, "nInactive", &l->nInactive);
    Level_RemoveLevelScriptVariable(task, "nCurrentFloor", &l->nCurrentFloor);
    Level_RemoveLevelScriptVariable(task, "isMoving", &l->isMoving);
    Level_RemoveLevelScriptVariable(task, "isStart", &l->isStart);
    Level_RemoveLevelScriptVariable(task, "isStop", &l->isStop);
    l->isSymbolsRegistered = 0;
    return nullptr;
}

// A child asks what it hangs on: the lift's pose, and its movement as the
// parent's velocity.
void* Lift_AttachHandler(QTask* task, void* context) {
    Lift* l = AsLift(task);
    auto* link = static_cast<AttachLink*>(context);
    // The pointers lead into the lift's own fields, so children follow its current pose and
    // per-run movement.
    link->ptParentPosition = &PositionOf(l);
    link->ptParentVelocity = &l->vMovement;
    link->ptParentOrientation = &ModelOf(l)->mOrientation;
    return nullptr;
}

void* Lift_UpdateAttachmentHandler(QTask* task) {
    // Children are told first; then the lift recomputes its own pose from vPos.
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    Lift_UpdatePosition(task);
    return nullptr;
}

void* Lift_DeSerializeHandler(QTask* task, void* reader) {
    Serialize_DeSerializeHandler(task, reader);
    // ptSound is not in the serialize list, so the sound held before loading is deleted; a lift
    // that is still moving starts its move sound again on the next run.
    DeleteSound(AsLift(task));
    return nullptr;
}

// A new floor sits at the origin with the identity orientation until it is edited.
void* Floor_CreateHandler(QTask* task, void*) {
    Floor* f = AsFloor(task);
    f->vPosition = Real64x3{0, 0, 0};
    f->mOrientation = Identity();
    return nullptr;
}

// Editing a floor re-places its lift.
void* Floor_UpdateInternalDataHandler(QTask* task, void* context) {
    // Sends the update, with the same context, to the first lift ancestor, which recompiles its
    // expressions and returns to its start floor.
    if (QTask* lift = QTask_GetFirstParentOfType(task, Lift_t.eLift))
        QTask_TriggerQTaskEvent(lift, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    return nullptr;
}

const LevelObjectType Lift_tType = {
    "Lift", sizeof(Lift), RigidDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED,
    Lift_CreateHandler, Lift_RunHandler, Lift_DeleteHandler,
    Lift_UpdateInternalDataHandler, Lift_RegisterSymbolsHandler,
    Lift_RemoveSymbolsHandler, &Lift_t.ptParameterList, &Lift_t.ptSerializeList,
};

// A floor has no run handler, a null delete handler, no script symbols and no serialize list; only
// its pose is edited.
const LevelObjectType Floor_tType = {
    "Floor", sizeof(Floor), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    Floor_CreateHandler, nullptr, QTask_NullHandlerNoContext,
    Floor_UpdateInternalDataHandler, nullptr,
    nullptr, &Lift_t.ptFloorParameterList, nullptr,
};

ParameterList* BuildLiftParameters() {
    const int32_t s16 = Level_GetParameterTypeString16(), s32 = Level_GetParameterTypeString32();
    const int32_t var = Level_GetParameterTypeVarString(), real = Level_GetParameterTypeReal32();
    // Twelve parameters, matching the size passed to ParameterList_New.
    ParameterList* p = ParameterList_New(12);
    p = ParameterList_AddParameter(p, offsetof(Lift, zModel), s16, "Model", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Lift, nStartFloorQTaskID), Level_GetParameterTypeint32(),
                                   "Start floor task ID", 7, nullptr);
    // The editor limits speed to 0..10000 and inertia to 0..1.
    p = ParameterList_AddParameterMinMax(p, offsetof(Lift, vMaxSpeed), real, "Max speed", 7, 0.0, 10000.0);
    p = ParameterList_AddParameterMinMax(p, offsetof(Lift, vSpeedInertia), real, "Speed inertia", 7, 0.0, 1.0);
    p = ParameterList_AddParameter(p, offsetof(Lift, tFloorDown), var, "Floor down", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Lift, tFloorUp), var, "Floor up", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Lift, tCanStart), var, "Can start", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Lift, zStartSound), s32, "Start sound", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Lift, zStopSound), s32, "Stop sound", 7, nullptr);
    p = ParameterList_AddParameter(p, offsetof(Lift, zMoveSound), s32, "Move sound", 7, nullptr);
    // The start pose entries use flag 1, where the others use 7.
    p = ParameterList_AddParameter(p, offsetof(Lift, vStartPos), Level_GetParameterTypeObjectPos(), "Start Position",
                                   1, nullptr);
    return ParameterList_AddParameter(p, offsetof(Lift, mStartOrientation), Level_GetParameterTypeReal32x9(),
                                      "Start Orientation", 1, nullptr);
}

ParameterList* BuildSerializeList() {
    ParameterList* base = nullptr;
    // When the base type reports a serialize list, that list is extended, so the base fields are
    // saved too.
    QTask_QTaskTypeTriggerQTaskEvent(RigidDynCubeObj_GetQTaskType(), Serialize_GetGetSerializeParameterList(), &base);
    ParameterList* s = base ? ParameterList_Derive(base, 18) : ParameterList_New(18);
    const int32_t pos = Level_GetParameterTypeObjectPos(), mat = Level_GetParameterTypeReal32x9();
    const int32_t real = Level_GetParameterTypeReal32(), i32 = Level_GetParameterTypeint32();
    const int32_t b8 = Level_GetParameterTypebool8();
    // Eighteen run-time fields, matching the 18 passed above, so a loaded lift resumes with the
    // same floor, pose and travel; ptSound is not among them.
    const struct {
        size_t nOffset;
        int32_t nType;
        const char* zLabel;
    } fields[] = {
        {offsetof(Lift, ptActiveFloor), SerializeQTaskRef_GetParameterType(), "ptActiveFloor"},
        {offsetof(Lift, vStartPos), pos, "tStartPos"},
        {offsetof(Lift, vStopPos), pos, "tStopPos"},
        {offsetof(Lift, vLastPosition), pos, "tLastPosition"},
        {offsetof(Lift, mOriginalOrientation), mat, "tOriginalOrientation"},
        {offsetof(Lift, mStartOrientation), mat, "tStartOrientation"},
        {offsetof(Lift, mStopOrientation), mat, "tStopOrientation"},
        {offsetof(Lift, mLastOrientation), mat, "tLastOrientation"},
        {offsetof(Lift, vSpeed), real, "vSpeed"},
        {offsetof(Lift, vPos), real, "vPos"},
        {offsetof(Lift, nInactive), i32, "nInactive"},
        {offsetof(Lift, isMovingLastFrame), b8, "isMovingLastFrame"},
        {offsetof(Lift, isMoving), b8, "isMoving"},
        {offsetof(Lift, isStart), b8, "isStart"},
        {offsetof(Lift, isStop), b8, "isStop"},
        {offsetof(Lift, nCurrentFloor), i32, "nCurrentFloor"},
        {offsetof(Lift, nFloorCache), i32, "nFloorCache"},
        {offsetof(Lift, isLastCanStart), b8, "isLastCanStart"},
    };
    for (const auto& f : fields)
        s = ParameterList_AddParameter(s, static_cast<int32_t>(f.nOffset), f.nType, f.zLabel, 7, nullptr);
    return s;
}

}  // namespace

QTaskType Lift_GetQTaskType() { return Lift_t.eLift; }
QTaskType Floor_GetQTaskType() { return Lift_t.eFloor; }
QTaskList* Lift_GetQTaskList() { return Lift_t.ptList; }

// Sends each floor index as 8 bits and vPos as a scaled uint16_t, and also returns the travel
// value.
uint16_t Lift_GetLiftData(QTask* lift, LiftData* data) {
    const Lift* l = AsLift(lift);
    *data = LiftData{static_cast<uint8_t>(l->nCurrentFloor), static_cast<uint8_t>(l->nFloorCache),
                     World_GetScaledUint16FromReal32(l->vPos, 1.0f)};
    return data->nTravel;
}

// Setting and updating do the same work.
void Lift_SetLiftData(QTask* lift, const LiftData* data) { Lift_UpdateLiftData(lift, data); }

void Lift_UpdateLiftData(QTask* lift, const LiftData* data) {
    Lift* l = AsLift(lift);
    l->nCurrentFloor = data->nFloor;
    l->nFloorCache = data->nTargetFloor;
    // A peer's value outside the way would place the lift beyond its floors.
    float travel = World_GetReal32FromScaledUint16(data->nTravel, 1.0f);
    // The negated test also catches not-a-number, which becomes 0.
    if (!(travel >= 0.0f)) travel = 0.0f;
    if (travel > 1.0f) travel = 1.0f;
    l->vPos = travel;
    SetActiveFloor(l, nullptr);
    int32_t index = 0;
    // Floors are numbered from 0 in child order: the current index gives the start pose and the
    // active floor, the target index gives the stop pose. An index past the last floor leaves that
    // pose unchanged, and a current index past it leaves no active floor.
    for (QTask* f = QTask_GetFirstChildOfType(lift, Lift_t.eFloor); f;
         f = QTask_GetNextSiblingOfType(f, Lift_t.eFloor), ++index) {
        if (index == l->nCurrentFloor) {
            TakeFloorPose(AsFloor(f), &l->vStartPos, &l->mStartOrientation);
            SetActiveFloor(l, f);
        }
        if (index == l->nFloorCache) TakeFloorPose(AsFloor(f), &l->vStopPos, &l->mStopOrientation);
    }
    // The lift jumps straight to the received pose, with its last pose and edges reset.
    SettleAndAttach(l);
}

void Lift_UpdatePosition(QTask* lift) {
    Lift* l = AsLift(lift);
    Real64x3 target = l->vStartPos;
    ModelObj* o = ModelOf(l);
    // Example: vPos 0.25 with start z 0 and stop z 4096 gives z 1024, and SLERP turns the
    // orientation a quarter of the way.
    if (ActiveFloor(l)) {
        const double t = l->vPos;
        target = Real64x3{l->vStartPos.x + t * (l->vStopPos.x - l->vStartPos.x),
                          l->vStartPos.y + t * (l->vStopPos.y - l->vStartPos.y),
                          l->vStartPos.z + t * (l->vStopPos.z - l->vStartPos.z)};
        const Quat32 q0 = QuatFromMatrix(l->mStartOrientation);
        const Quat32 q1 = QuatFromMatrix(l->mStopOrientation);
        Quat32 q = q0;
        Quat32_SLERP(&q, &q0, &q1, l->vPos);
        o->mOrientation = MatrixFromQuat(q);
    } else {
        o->mOrientation = l->mStartOrientation;
    }
    PlacedModel_MoveTo(lift, &target);
}

int32_t Lift_Move(QTask* lift) {
    Lift* l = AsLift(lift);
    const float dx = static_cast<float>(l->vStopPos.x - l->vStartPos.x);
    const float dy = static_cast<float>(l->vStopPos.y - l->vStartPos.y);
    const float dz = static_cast<float>(l->vStopPos.z - l->vStartPos.z);
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float before = l->vPos;
    if (d == 0.0f) {
        // Two floors at one place: arrived, without a fraction of nothing.
        l->vPos = 1.0f;
        l->vSpeed = 0.0f;
    } else {
        const float remaining = 1.0f - l->vPos;
        // cruise is the fraction of the leg covered per run; with vMaxSpeed 5 and d 8192, 5 * 4096
        // / 30 / 8192 is about 0.083.
        const float cruise = (l->vMaxSpeed * 4096.0f / 30.0f) / d;
        // Within 0.1 of the end the speed falls in proportion: at remaining 0.05 it is half of
        // cruise, and never below 0.001, so the lift still arrives.
        if (-0.1f < remaining && remaining < 0.1f) {
            l->vSpeed = std::fabs(remaining) / 0.1f * cruise;
            if (l->vSpeed < 0.001f) l->vSpeed = 0.001f;
        } else if (l->vSpeed < cruise) {
            l->vSpeed += l->vSpeedInertia;
            if (l->vSpeed > cruise) l->vSpeed = cruise;
        } else if (l->vSpeed > cruise) {
            l->vSpeed -= l->vSpeedInertia;
            if (l->vSpeed < cruise) l->vSpeed = cruise;
        }
        l->vPos += l->vSpeed;
        // vPos stops at 1; once there, the next call adds 0.001, clamps back to 1 and reports no
        // movement.
        if (l->vPos > 1.0f) l->vPos = 1.0f;
    }
    Lift_UpdatePosition(lift);
    RigidDynCubeObj_UpdateAttachments(lift);
    // Returns 1 only when vPos changed; the run handler stores this as isMoving.
    return l->vPos != before ? 1 : 0;
}

void Lift_SetPositionToFirstFloor(QTask* lift) {
    Lift* l = AsLift(lift);
    l->nCurrentFloor = 0;
    SetActiveFloor(l, nullptr);
    QTask* floor = nullptr;
    // An id below 1 selects the first floor child; otherwise the level task with that id is taken,
    // and its earlier floor siblings are counted into nCurrentFloor.
    if (l->nStartFloorQTaskID < 1) {
        floor = QTask_GetFirstChildOfType(lift, Lift_t.eFloor);
    } else if ((floor = Level_GetQTaskFromLevelQTaskID(l->nStartFloorQTaskID))) {
        for (QTask* f = QTask_GetPrevSiblingOfType(floor, Lift_t.eFloor); f; f = QTask_GetPrevSiblingOfType(f, Lift_t.eFloor))
            ++l->nCurrentFloor;
    }
    // If no floor is found, the lift has no active floor, index 0 and keeps its current vPos.
    SetActiveFloor(l, floor);
    l->nFloorCache = l->nCurrentFloor;
    if (floor) {
        // Any task with a level id may be named; only a floor carries a pose.
        if (QTask_IsQTaskTypeDerived(floor->nType, Lift_t.eFloor)) {
            TakeFloorPose(AsFloor(floor), &l->vStartPos, &l->mStartOrientation);
            TakeFloorPose(AsFloor(floor), &l->vStopPos, &l->mStopOrientation);
        }
        // Start and stop poses are the same, so with vPos 1 the lift stands still at the floor.
        l->vPos = 1.0f;
    }
    SettleAndAttach(l);
}

void Lift_RiderMotion(const Real64x3& position, const Real32x9& orientation, const Real64x3& lastPosition,
                      const Real32x9& lastOrientation, LiftRiderRequest* request) {
    const Real64x3& rider = *request->ptPosition;
    // r is the rider's offset from the lift's last position.
    const Real64x3 r = {rider.x - lastPosition.x, rider.y - lastPosition.y, rider.z - lastPosition.z};
    Real64x3 local;
    // Into the last frame, then out with the new orientation: the offset as the lift's turn
    // carries it.
    Real32x9_MulTransposedReal64x3(&local, &lastOrientation, &r);
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, &orientation, &local);
    // The displacement is the lift's translation plus the change in the turned offset; for a pure
    // rise of 100 in z, turned equals r and the result is (0, 0, 100).
    request->vDisplacement = Real64x3{position.x - lastPosition.x + turned.x - r.x,
                                      position.y - lastPosition.y + turned.y - r.y,
                                      position.z - lastPosition.z + turned.z - r.z};
    // For a rotation the transpose is the inverse, so mTurn is the rotation from the last
    // orientation to the current one.
    Real32x9 inverse = lastOrientation;
    inverse.m01 = lastOrientation.m10, inverse.m10 = lastOrientation.m01;
    inverse.m02 = lastOrientation.m20, inverse.m20 = lastOrientation.m02;
    inverse.m12 = lastOrientation.m21, inverse.m21 = lastOrientation.m12;
    Real32x9_Multiply(&request->mTurn, &orientation, &inverse);
}

void* Lift_GetUpdateOrientationHandler(QTask* lift, void* request) {
    Lift* l = AsLift(lift);
    Lift_RiderMotion(PositionOf(l), ModelOf(l)->mOrientation, l->vLastPosition, l->mLastOrientation,
                     static_cast<LiftRiderRequest*>(request));
    return nullptr;
}

void Lift_Open() {
    LiftModule& m = Lift_t;
    // The lists are built before the types, because the type tables hold the addresses of these
    // list fields.
    m.ptList = QTaskList_New(LIFT_MAX_LIFTS);
    m.ptParameterList = BuildLiftParameters();
    ParameterList* f = ParameterList_New(2);
    f = ParameterList_AddParameter(f, offsetof(Floor, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                   nullptr);
    m.ptFloorParameterList = ParameterList_AddParameter(f, offsetof(Floor, mOrientation),
                                                        Level_GetParameterTypeReal32x9(), "Orientation", 7, nullptr);
    m.ptSerializeList = BuildSerializeList();
    // Besides its table's handlers, the lift type gets attach, update-attachment, enter and
    // deserialize handlers; the floor type is made after it.
    const QTaskType t = m.eLift = LevelObject_NewType<Lift_tType>();
    QTask_LinkQTaskEventHandlerFn(t, Attach_GetAttachEvent(), Lift_AttachHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), Lift_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_ENTER, RigidDynCubeObj_EnterHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), Lift_DeSerializeHandler);
    m.eFloor = LevelObject_NewType<Floor_tType>();
}

void Lift_Close() {
    LiftModule& m = Lift_t;
    // Deletes the types in reverse order of creation, then the lists.
    if (m.eFloor != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eFloor);
    if (m.eLift != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eLift);
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptFloorParameterList) ParameterList_Delete(m.ptFloorParameterList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.ptList) QTaskList_Delete(m.ptList);
    // Resetting the module lets Lift_Open run again.
    m = LiftModule{};
}
