/*
 * Runs trains that follow a spline track. A Train whose parent is not a Train is a locomotive, and
 * the Train children under it are its carriages, counted in nCarriages. The locomotive keeps a
 * distance along nTrack, and Train_GetPositions asks the spline for points spaced by each car's
 * length. Train_Move then places the locomotive, followed by each carriage between consecutive
 * points. Animation channels carry the thrust: Train_ReadChannelsHandler fills them from the
 * keyboard, and Train_UpdateAnimDataHandler turns them into speed and distance on each tick.
 */
#include "vehicles/train.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "level/flowclock.h"
#include "world/gamefunctions.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/animtask.h"
#include "models/attach.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/soundsys.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/spline/splineobj.h"
#include "world/world.h"

namespace {

struct TrainModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    uint8_t abLastKey[KEYBOARD_NUM_KEY_CODES] = {};  // the keyboard of the last recorded tick
};
TrainModule Train_t;

// Channel 0 carries thrust and channel 1 the pilot animation, matching the order in which
// Train_ReadChannelsHandler writes its two values.
const AnimChannelDescription kChannels[] = {
    {"Thrust", 0.0f, 0.0f, 1.0f},
    {"PilotAnim", 0.0f, 0.0f, 16.0f},
};

// Key codes of the recording keyboard: the digits 1 to 9 and 0, and the
// modifier that switches the digits from thrust to the pilot animation.
constexpr int32_t kDigitKey[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int32_t kModifierKey = 29;

// Accepts null, so a parent pointer that is null is never taken for a train.
bool IsTrain(const QTask* task) { return task && task->nType == Train_t.eQTaskType; }
// A Train under a Train is a carriage; for a locomotive this returns null.
QTask* TrainParent(QTask* task) { return IsTrain(task->ptParent) ? task->ptParent : nullptr; }

// Prefers the world of the cube the object is registered in, and falls back to the model's own
// world.
World* WorldOf(QTask* task) {
    const DynCubeObj* d = DynCubeObj_Get(task);
    return d->ptCube ? d->ptCube->ptWorld : ModelObj_Get(task)->ptWorld;
}

Real32x9 Identity() { return Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}; }

// Speed is in units per tick and is applied as velocity along x only.
void SetSpeed(Train* t, float speed) {
    t->fSpeed = speed;
    Physics& p = t->tVehicle.tPhysicsObj.tPhysics;
    p.vVelocity = {speed, 0.0f, 0.0f};
    Physics_UpdateSpeedApproximation(&p);
}

void DeleteSound(Train* t) {
    if (t->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&t->ptSound);
    t->ptSound = nullptr;
}

void RecreateParts(QTask* train) {
    Vehicle_DeleteAttachObjects(train);
    Vehicle_CreateAttachObjects(train);
}

// Carriages return at once, because moving the locomotive places them too. The locomotive's last
// movement is then cleared, so the jump onto the track is not counted as motion.
void PlaceLocomotive(QTask* train) {
    if (TrainParent(train)) return;
    Train_Move(train);
    Train_Get(train)->tVehicle.tPhysicsObj.vLastMovement = {0, 0, 0};
}

// Any index outside 0 to TRAIN_CHANNELS - 1 gets a null description.
void* GetChannelDescriptionHandler(QTask*, void* context) {
    auto* query = static_cast<AnimChannelQuery*>(context);
    const int32_t i = query->nChannel;
    query->ptDescription = i >= 0 && i < TRAIN_CHANNELS ? &kChannels[i] : nullptr;
    return nullptr;
}

void* GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = TRAIN_KEYFRAME_SIZE;
    return nullptr;
}

// Four reals and a fifth word left as the buffer had it.
void* SaveKeyframeHandler(QTask* train, void* context) {
    // Writes speed, distance, thrust control and thrust target in that order, which is the order
    // RestoreKeyframeHandler reads them. The position is stored only when the caller supplies a
    // place for it.
    const auto* record = static_cast<const AnimKeyframeSave*>(context);
    const Train* t = Train_Get(train);
    const float values[4] = {t->fSpeed, t->fDistance, t->tVehicle.afControl[0], t->tVehicle.afTarget[0]};
    std::memcpy(record->pCursor, values, sizeof values);
    if (record->pvPosition) *record->pvPosition = QObj_Get(train)->vPosition;
    return nullptr;
}

// Train_Move afterwards puts the locomotive and its carriages where the restored distance places
// them.
void* RestoreKeyframeHandler(QTask* train, void* context) {
    const auto* record = static_cast<const AnimKeyframeRestore*>(context);
    Train* t = Train_Get(train);
    float values[4];
    std::memcpy(values, record->pCursor, sizeof values);
    t->fSpeed = values[0];
    t->fDistance = values[1];
    t->tVehicle.afControl[0] = values[2];
    t->tVehicle.afTarget[0] = values[3];
    Train_Move(train);
    return nullptr;
}

void* UpdateSoundParameterListHandler(QTask* train, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    request->pvOrigin = &QObj_Get(train)->vPosition;
    request->ptOrientation = nullptr;
    request->ptChannels = Train_Get(train)->ptChannels;
    return nullptr;
}

// The base vehicle handler runs first and its answer is passed on; the looping sound is dropped
// after it.
void* RemoveHandler(QTask* train, void* context) {
    void* answer = Vehicle_RemoveHandler(train, context);
    DeleteSound(Train_Get(train));
    return answer;
}

// Drops the old sound and resets nLastRunTick, so the next Run is not skipped as already done for
// this tick.
void* DeSerializeHandler(QTask* train, void* context) {
    Train* t = Train_Get(train);
    DeleteSound(t);
    t->nLastRunTick = -1;
    return QTask_TriggerBaseHandler(train, Train_t.eQTaskType, Serialize_GetDeSerializeQTaskEvent(), context);
}

void* GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Train_t.ptParameterList;
    return nullptr;
}

void* GetSerializeListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Train_t.ptSerializeList;
    return nullptr;
}

}  // namespace

QTaskType Train_GetQTaskType() { return Train_t.eQTaskType; }
int32_t Train_GetNumCarriges(QTask* train) { return Train_Get(train)->nCarriages; }

// A new Train under a Train first counts itself into its parent's carriages. The defaults are max
// speed 200, acceleration 0.05, no track (-1), and identity orientation at the origin. The train
// is registered in the active world only when one exists.
void* Train_CreateHandler(QTask* train, void*) {
    if (QTask* parent = TrainParent(train)) ++Train_Get(parent)->nCarriages;
    RigidDynCubeObj_Init(nullptr, train, nullptr);
    Train* t = Train_Get(train);
    t->fStartThrust = t->fSpeed = t->fDistance = t->fStartDistance = 0.0f;
    t->fMaxSpeed = 200.0f;
    t->fAcceleration = 0.05f;
    t->fInterpolation = 0.0f;
    t->fCarLength = 0.0f;
    t->nTrack = -1;
    t->nCarriages = 0;
    t->isFlip = 0;
    t->isCarriagesWarned = 0;
    t->isAttachmentsReady = 0;
    t->fDisplacementX = t->fDisplacementZ = 0.0f;
    ModelObj_Get(train)->mOrientation = Identity();
    QObj_Get(train)->vPosition = {0, 0, 0};
    t->zModel[0] = 0;
    if (World* world = World_ptActiveWorld) {
        ModelObj_Get(train)->ptWorld = world;
        World_RegisterDynCubeObjFirstTimeRadius(world, train, &QObj_Get(train)->vPosition,
                                                RigidDynCubeObj_GetRadius(train), 2);
    }
    t->ptChannels = SoundSys_CreateChannelList(TRAIN_CHANNELS);
    Vehicle_Create(train);
    t->nLastRunTick = -1;
    t->ptSound = nullptr;
    Level_InitLevelExpression(&t->tPlaySound);
    return nullptr;
}

// Undoes Create. The sound, the vehicle and the parent's carriage count go first, then the world
// registration, the channel list and the model.
void* Train_DeleteHandler(QTask* train) {
    Train* t = Train_Get(train);
    DeleteSound(t);
    Vehicle_Delete(train);
    if (QTask* parent = TrainParent(train)) --Train_Get(parent)->nCarriages;
    Level_DeinitLevelExpression(&t->tPlaySound);
    if (World* world = WorldOf(train)) World_RemoveDynCubeObj(world, train);
    SoundSys_DeleteChannelList(t->ptChannels);
    t->ptChannels = nullptr;
    RigidDynCubeObj_SetLODVirModel(train, nullptr);
    return nullptr;
}

// Rebuilds the train from its edited parameters. The distance returns to the start position, the
// model is looked up by name and the car length is measured. Physics and attached parts are then
// rebuilt, and the whole train is placed.
void* Train_UpdateInternalDataHandler(QTask* train, void*) {
    Train* t = Train_Get(train);
    t->fDistance = t->fStartDistance;
    Vehicle_Init(train);
    // Forces a terminator inside the buffer before the name is used.
    t->zModel[TRAIN_MODEL_SIZE - 1] = 0;
    // An empty name means no model and no warning; an unknown name warns and also leaves the model
    // null.
    LODVirModel* slot = t->zModel[0] ? MTP_GetLODVirModelExists(t->zModel) : nullptr;
    if (t->zModel[0] && !slot) LDebug_Warning("Train: no model \"%s\"", t->zModel);
    RigidDynCubeObj_SetLODVirModel(train, slot);
    Real64x3 a, b;
    GameFunctions_GetMagicVertexLocal(&a, train, 0);
    GameFunctions_GetMagicVertexLocal(&b, train, 1);
    // Car length is the distance between magic vertices 0 and 1; vertices at (0,0,0) and (3,4,0)
    // give 5.
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    t->fCarLength = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    t->fInterpolation = 0.0f;
    PhysicsObj_Init(train, nullptr);
    RecreateParts(train);
    PlaceLocomotive(train);
    Level_CompileLevelExpression(&t->tPlaySound, train);
    return nullptr;
}

// Only the locomotive acts here. Clearing its ready flag makes Train_Move clear every carriage's
// flag as well, so each part receives UpdateInternalData again after the load.
void* Train_UpdateInternalDataAfterLoadHandler(QTask* train) {
    if (TrainParent(train)) return nullptr;
    Train_Get(train)->isAttachmentsReady = 0;
    PlaceLocomotive(train);
    return nullptr;
}

void* Train_UpdateAnimDataHandler(QTask* train, void* context) {
    const auto* update = static_cast<const AnimDataUpdate*>(context);
    float* c = update->pfChannels;
    Train* t = Train_Get(train);
    Vehicle& v = t->tVehicle;
    // A value of -1 means no thrust key was held this tick, so the previous target stays.
    if (c[0] != -1.0f) v.afTarget[0] = c[0];
    if (update->nTick != 0) {
        if (t->fCarLength == 0.0f) t->fCarLength = 1.0f;
        // Thrust eases toward its target by the acceleration fraction: from 0 toward 1 at 0.05 it
        // reads 0.05, then 0.0975. With MaxSpeed 200, a thrust of 0.5 gives 100 km/h, which is
        // then converted to units.
        v.afControl[0] += (v.afTarget[0] - v.afControl[0]) * t->fAcceleration;
        SetSpeed(t, Train_KmhToUnits(v.afControl[0] * t->fMaxSpeed));
        // Flip Direction makes the distance shrink, so the train runs backwards along the spline.
        t->fDistance += t->isFlip ? -t->fSpeed : t->fSpeed;
        Vehicle_Run(train);
        Train_Move(train);
        return nullptr;
    }
    // Tick 0: back to the start.
    c[1] = -2.0f;
    t->fDistance = t->fStartDistance;
    PhysicsObj_Init(train, nullptr);
    Vehicle_Init(train);
    RecreateParts(train);
    t->isAttachmentsReady = 0;
    Train_Move(train);
    // Speed and both thrust values restart from Original thrust, with speed taken as that thrust
    // times MaxSpeed.
    SetSpeed(t, Train_KmhToUnits(t->fStartThrust * t->fMaxSpeed));
    v.afControl[0] = v.afTarget[0] = t->fStartThrust;
    return nullptr;
}

int32_t Train_GetPositions(QTask* train, Real64x3* points, float* lengths) {
    Train* t = Train_Get(train);
    // Lengths point backwards along the track unless the train is flipped.
    const float sign = t->isFlip ? 1.0f : -1.0f;
    int32_t n = 0;
    // Entry 0 is the locomotive, followed by one entry per carriage in child order. The bound
    // stops at TRAIN_MAX_CARRIAGES + 1 entries, which is the size of the lengths array. With two
    // carriages and no flip, n is 3 and the lengths are -L0, -L1 and -L2.
    lengths[n++] = sign * t->fCarLength;
    for (QTask* c = QTask_GetFirstChildOfType(train, Train_t.eQTaskType); c && n <= TRAIN_MAX_CARRIAGES;
         c = QTask_GetNextSiblingOfType(c, Train_t.eQTaskType))
        lengths[n++] = sign * Train_Get(c)->fCarLength;
    uint8_t ok = 0;
    // The spline's success flag is what the function returns.
    SplineObj_GetPosAndMatrix(t->nTrack, nullptr, points, &ok, t->fDistance, n, lengths, nullptr);
    return ok;
}

void Train_Move(QTask* train) {
    Train* t = Train_Get(train);
    // Read before the locomotive's own move sets its flag. A locomotive that is not ready
    // therefore clears the flag of every carriage as well.
    const int32_t ready = t->isAttachmentsReady;
    Real64x3 points[TRAIN_MAX_POINTS];
    float lengths[TRAIN_MAX_CARRIAGES + 1];
    // The warning is given only once per train.
    if (t->nCarriages > TRAIN_MAX_CARRIAGES && !t->isCarriagesWarned) {
        t->isCarriagesWarned = 1;
        LDebug_Warning("Train %d has %d carriages; only the first %d are placed on its track",
                       Level_GetLevelQTaskIDFromQTask(train), t->nCarriages, TRAIN_MAX_CARRIAGES);
    }
    // If the spline cannot give positions, nothing moves.
    if (!Train_GetPositions(train, points, lengths)) return;
    Train_MoveCarriage(train, points, 0);
    int32_t i = 1;
    for (QTask* c = QTask_GetFirstChildOfType(train, Train_t.eQTaskType); c && i <= TRAIN_MAX_CARRIAGES;
         c = QTask_GetNextSiblingOfType(c, Train_t.eQTaskType), ++i) {
        Train* car = Train_Get(c);
        car->isAttachmentsReady = car->isAttachmentsReady && ready ? 1 : 0;
        Train_MoveCarriage(c, points, i);
    }
}

// The car at index takes points[index] as its front and points[index + 1] as its back.
void Train_MoveCarriage(QTask* car, const Real64x3* points, int32_t index) {
    Train* t = Train_Get(car);
    PhysicsObj& p = t->tVehicle.tPhysicsObj;
    Real32x9& m = ModelObj_Get(car)->mOrientation;
    p.vPrevPosition = QObj_Get(car)->vPosition;
    p.mPrevOrientation = m;
    const Real64x3& f = points[index];
    const Real64x3& b = points[index + 1];
    Real64x3 at = f;
    // Coincident points give no direction, so the car gets identity orientation and sits on the
    // front point.
    if (f.x == b.x && f.y == b.y && f.z == b.z) {
        m = Identity();
    } else {
        // The y axis points from back to front, x is y crossed with world up, and z completes the
        // frame; the three become the matrix columns.
        Real32x3 y = {static_cast<float>(f.x - b.x), static_cast<float>(f.y - b.y), static_cast<float>(f.z - b.z)};
        Real32x3_Normalize(&y);
        const Real32x3 up = {0.0f, 0.0f, 1.0f};
        Real32x3 x, z;
        Real32x3_CrossProduct(&x, &y, &up);
        Real32x3_Normalize(&x);
        Real32x3_CrossProduct(&z, &x, &y);
        Real32x3_Normalize(&z);
        m = Real32x9{x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z, 0};
        // An fInterpolation of 0 puts the car at its front point and 1 puts it at its back point.
        const double s = t->fInterpolation;
        at = {f.x + (b.x - f.x) * s, f.y + (b.y - f.y) * s, f.z + (b.z - f.z) * s};
    }
    // Displacement is scaled by 4096 and taken along the car's own x and z axes. For example,
    // Displacement X of 1 shifts the car 4096 units along its x axis.
    const Real32x3 local = {t->fDisplacementX * 4096.0f, 0.0f, t->fDisplacementZ * 4096.0f};
    Real32x3 offset;
    Real32x9_MulReal32x3(&offset, &m, &local);
    at = {at.x + offset.x, at.y + offset.y, at.z + offset.z};
    PhysicsObj_MoveTo(car, WorldOf(car), &at);
    const Real64x3& now = QObj_Get(car)->vPosition;
    // Measured from the position saved at the start, so the last movement includes the
    // displacement offset.
    p.vLastMovement = {static_cast<float>(now.x - p.vPrevPosition.x), static_cast<float>(now.y - p.vPrevPosition.y),
                       static_cast<float>(now.z - p.vPrevPosition.z)};
    // Once the car is ready, only its attachments follow it. On the first move, UpdateInternalData
    // is sent instead to the car's children and to its container's children.
    if (t->isAttachmentsReady) {
        RigidDynCubeObj_UpdateAttachments(car);
        return;
    }
    t->isAttachmentsReady = 1;
    const QTaskEvent event = ParameterList_GetUpdateInternalDataQTaskEvent();
    QTask_TriggerQTaskEventChildren(car, event, nullptr);
    if (QTask* container = ModelObj_Get(car)->ptContainer) QTask_TriggerQTaskEventChildren(container, event, nullptr);
}

// Runs at most once per FlowClock tick.
void* Train_RunHandler(QTask* train) {
    Train* t = Train_Get(train);
    const int32_t tick = FlowClock_GetTicks();
    if (t->nLastRunTick == tick) return nullptr;
    t->nLastRunTick = tick;
    // Play Sound decides the loop. An undefined or non-finite value counts as 0, and 0 stops the
    // sound. Any other value starts a sound when none is alive, choosing the loop by whether the
    // train has carriages.
    double value = Level_LevelExpressionDefined(&t->tPlaySound) ? Level_RunLevelExpression(&t->tPlaySound, train) : 0.0;
    if (!std::isfinite(value)) value = 0.0;
    if (Level_TruncateToInt32(value) == 0) {
        DeleteSound(t);
    } else if (!QReference_GetQTask(t->ptSound)) {
        DeleteSound(t);
        if (QTask* sound = SoundSys_NewSoundFn(train, t->nCarriages > 0 ? "train_loop_1" : "train_loop_2"))
            t->ptSound = QTask_NewQTaskRef(sound);
    }
    QTask* parent = TrainParent(train);
    // Carriages take their thrust from their locomotive.
    const float thrust = Train_Get(parent ? parent : train)->tVehicle.afControl[0];
    if (t->ptChannels && t->ptChannels->nCount >= TRAIN_CHANNELS) {
        // Channel 0 is thrust divided by 0.2, held between 0.8 and 1: thrust 0.1 gives 0.8, 0.18
        // gives 0.9, and 0.2 or more gives 1. Channel 1 is on whenever thrust exceeds 0.001.
        float level = thrust / 0.2f;
        level = level < 0.8f ? 0.8f : level > 1.0f ? 1.0f : level;
        t->ptChannels->atChannel[0].fValue = level;
        t->ptChannels->atChannel[1].fValue = thrust > 0.001f ? 1.0f : 0.0f;
    }
    QTask_TriggerQTaskEventChildrenNoContext(train, QTASK_EVENT_RUN);
    // Only a train without carriages runs the vehicle step here.
    if (t->nCarriages == 0) Vehicle_Run(train);
    return nullptr;
}

void* Train_GetCameraTargetInfoHandler(QTask* train, void* context) {
    auto* info = static_cast<CameraTargetInfo*>(context);
    // Velocity is reported as zero, and the orientation is the train's own matrix multiplied by a
    // gamma turn of -π/2. The distance is the train's radius.
    info->vPosition = QObj_Get(train)->vPosition;
    info->vVelocity = {0, 0, 0};
    Real32x9 turn;
    Real32x9_CreateGamma(&turn, -REAL32_PI_HALF);
    Real32x9_Multiply(&info->mOrientation, &ModelObj_Get(train)->mOrientation, &turn);
    info->fDistance = RigidDynCubeObj_GetRadius(train);
    // The terminator is copied too, six bytes in all, and only when a name buffer is given.
    if (info->zName) std::memcpy(info->zName, "Train", sizeof "Train");
    return nullptr;
}

// Without the modifier, a held digit sets thrust to n/10, with 0 meaning 1.0. Digits are scanned 1
// to 9 and then 0, so with 3 and 7 held the thrust is 0.7. With the modifier, a digit newly
// pressed since the last call sets the pilot channel to that digit. Pressing the modifier alone
// gives -1.
void* Train_ReadChannelsHandler(QTask*, void* context) {
    float* c = static_cast<float*>(context);
    const uint8_t* key = Keyboard_tKeyboard.abyKey;
    uint8_t* last = Train_t.abLastKey;
    const auto pressed = [&](int32_t code) { return key[code] != 0 && last[code] == 0; };
    const bool modifier = key[kModifierKey] != 0;
    // -1 marks no thrust key and -2 marks no pilot key; Train_UpdateAnimDataHandler keeps its
    // target on -1.
    c[0] = -1.0f;
    c[1] = -2.0f;
    for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        const int32_t code = kDigitKey[n];
        if (!modifier && key[code]) c[0] = n == 0 ? 1.0f : static_cast<float>(n) / 10.0f;
        if (modifier && pressed(code)) c[1] = static_cast<float>(n);
    }
    if (modifier && pressed(kModifierKey) && c[1] == -2.0f) c[1] = -1.0f;
    // Saving the keyboard makes the next call see only fresh presses.
    std::memcpy(last, key, KEYBOARD_NUM_KEY_CODES);
    return nullptr;
}

void Train_Open() {
    TrainModule& m = Train_t;
    // Trains derive from the vehicle type and are saved with the level.
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("Train", sizeof(Train), Vehicle_GetQTaskType(), 0);
    Level_SetQTaskTypeSaved(type);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, Train_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, Train_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  Train_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_GET_CAMERA_TARGET, Train_GetCameraTargetInfoHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, Train_RunHandler);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetUpdateParameterListQTaskEvent(), UpdateSoundParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(), Train_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(), GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(), GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(), RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetReadChannelsQTaskEvent(), Train_ReadChannelsHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), RemoveHandler);
    QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRegisterQTaskEvent(), Vehicle_RegisterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Attach_GetUpdateAttachmentEvent(), nullptr);
    QTask_LinkQTaskEventHandlerNoContextFn(type, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           Train_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetGetSerializeParameterList(), GetSerializeListHandler);
    QTask_LinkQTaskEventHandlerFn(type, Serialize_GetDeSerializeQTaskEvent(), DeSerializeHandler);

    // These are the editor parameters. Acceleration is bounded to 0 to 1, and the displacements to
    // -5 to 5, which Train_MoveCarriage scales by 4096.
    const int32_t real = Level_GetParameterTypeReal32();
    ParameterList* list = ParameterList_New(10);
    list = ParameterList_AddParameter(list, offsetof(Train, fStartDistance), real, "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Train, fStartThrust), real, "Original thrust", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Train, nTrack), Level_GetParameterTypeint32(), "RailroadQTaskID", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(Train, zModel), Level_GetParameterTypeString256(), "Model", 7,
                                      nullptr);
    list = ParameterList_AddParameterMinMax(list, offsetof(Train, fAcceleration), real, "Acceleration", 7, 0.0, 1.0);
    list = ParameterList_AddParameter(list, offsetof(Train, fMaxSpeed), real, "MaxSpeed", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Train, isFlip), Level_GetParameterTypebool8(), "Flip Direction", 7,
                                      nullptr);
    list = ParameterList_AddParameterMinMax(list, offsetof(Train, fDisplacementX), real, "Displacement X", 7, -5.0, 5.0);
    list = ParameterList_AddParameterMinMax(list, offsetof(Train, fDisplacementZ), real, "Displacement Z", 7, -5.0, 5.0);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(Train, tPlaySound), Level_GetParameterTypeVarString(),
                                                   "Play Sound", 7, nullptr);
    // Only the moving state is saved: thrust control and target, speed, and distance along the
    // track.
    ParameterList* save = ParameterList_New(4);
    save = ParameterList_AddParameter(save, offsetof(Train, tVehicle.afControl), real, "vRealThrust", 7, nullptr);
    save = ParameterList_AddParameter(save, offsetof(Train, tVehicle.afTarget), real, "vIdealThrust", 7, nullptr);
    save = ParameterList_AddParameter(save, offsetof(Train, fSpeed), real, "vSpeed", 7, nullptr);
    m.ptSerializeList = ParameterList_AddParameter(save, offsetof(Train, fDistance), real, "vPos", 7, nullptr);
}

// Releases what Open created and resets the module, including the recorded keyboard.
void Train_Close() {
    TrainModule& m = Train_t;
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptParameterList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = TrainModule{};
}
