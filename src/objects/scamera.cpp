/*
 * Runs security cameras built from two linked tasks: a holder that the level places and
 * configures, and a lens created as its child. The lens sweeps, detects and can be destroyed. Each
 * tick, the lens runs AI detection from a view cone at its magic vertex 1. It picks an enemy, or
 * an unreported fallen body of the camera's own side, and tracks it within the holder's rotate
 * limits. After a countdown it raises isDetection, which level scripts read from the holder. With
 * nothing seen, it waits out a timeout and then sweeps between the limits with pauses at each end.
 * Damage from weapons and explosions builds up until the lens explodes, swaps in the destroyed
 * model and makes the holder repeat a destroyed-camera AI event. A module-wide ring of references
 * remembers reported bodies, so each body raises the alarm only once across all cameras.
 */
#include "objects/scamera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "ai/humanai.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "models/modelobjparameters.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "models/attach.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigidmagicobj.h"
#include "level/netgame.h"
#include "objects/alarmcontrol.h"
#include "presentation/qcube.h"
#include "presentation/qsprite.h"
#include "presentation/soundsys.h"
#include "presentation/transcontext.h"
#include "script/script.h"
#include "script/symbol.h"
#include "presentation/uilink.h"
#include "weapons/ammotype.h"
#include "weapons/explosion0.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

// Script constant for the view cone type, registered in Open and removed in Close.
constexpr char kViewConeConstant[] = "TASKTYPE_SCAMERALENSVIEWCONE";
constexpr char kSprite[] = "alarmlight.spr";
constexpr float kDegreesToRadians = REAL32_PI / 180.0f;
constexpr float kTicksPerSecond = 30.0f;
constexpr double kUnitsPerMetre = 4096.0;
// The same registration class is used for holder and lens.
constexpr int32_t kRegistrationClass = 1;
constexpr int32_t kReportedBodies = 64;
// Identity orientation; the tenth value fills the matrix type's extra field.
constexpr Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// The lens's explosion.
constexpr float kExplosionDamage = 0.25f;
constexpr float kExplosionRadius = 2048.0f;
constexpr int32_t kExplosionFragments = 7;
constexpr int32_t kExplosionFireballs = 3;
constexpr int32_t kExplosionAIFlags = 1026;
// The lens explosion's AI event flags and range, passed to Explosion0_New.
constexpr float kExplosionAIRadius = 49152.0f;
// The destroyed camera's pull on soldiers: in view, within the radius, clear sight.
constexpr int32_t kDestroyedAIFlags = 131;
// AI event range, used with the flags above for the destroyed camera's event.
constexpr float kDestroyedAIRadius = 40960.0f;

// Module state for all cameras. It holds the three type ids, three parameter lists, the list of
// live lenses, the AI detection mask allocated for the holder type, the lens light sprite and the
// reported-body ring. Open fills it and Close releases it.
struct SCameraModule {
    QTaskType eHolder = QTASK_TYPE_UNDEFINED;
    QTaskType eLens = QTASK_TYPE_UNDEFINED;
    QTaskType eViewCone = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    ParameterList* ptLensSerializeList = nullptr;
    QTaskList* ptLenses = nullptr;
    uint32_t bMask = 0;
    GameSpriteItem* ptSprite = nullptr;
    // Bodies some camera has reported, so that the next cameras keep quiet.
    QReference* aptReported[kReportedBodies] = {};
    int32_t nNextReported = 0;
};
SCameraModule SCamera_t;

// In a network game the camera watches for the defending team; otherwise it watches for team 1.
bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
int32_t WatchingTeam() { return IsNetworkGame() ? NetGame_GetDefendingTeam() : 1; }

// A finite number, else 0: the values come from task files.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

float MoveTowards(float current, float wanted, float step) {
    if (std::fabs(wanted - current) <= step * 1.0001f) return wanted;
    return current < wanted ? current + step : current - step;
}

// Model radius times the largest scale axis. Without a model the radius is 1 times that scale.
float Radius(QTask* task) {
    const ModelObj* o = ModelObj_Get(task);
    const float model = o->ptLODVirModel ? Mesh3D_GetLODVirModelRadius(o->ptLODVirModel) : 1.0f;
    return model * std::max(std::max(o->vScale.x, o->vScale.y), o->vScale.z);
}

const Real64x3& PositionOf(QTask* task) { return ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Zero-fills the SCAMERA_NAME_SIZE-byte field and copies at most SCAMERA_NAME_SIZE - 1 bytes, so
// the stored name always ends in a zero byte.
void CopyName(char* out, const char* name) {
    std::memset(out, 0, SCAMERA_NAME_SIZE);
    std::memcpy(out, name, strnlen(name, SCAMERA_NAME_SIZE - 1));
}

// size caps how far the name is read, so an unterminated field is never read past its end. An
// unknown name leaves the current model in place.
void UseModel(QTask* task, const char* name, size_t size) {
    char copy[SCAMERA_NAME_SIZE + 1] = {};
    std::memcpy(copy, name, strnlen(name, std::min(size, sizeof copy - 1)));
    if (LODVirModel* model = MTP_GetLODVirModelExists(copy)) RigidDynCubeObj_SetLODVirModel(task, model);
}

// Deletes the sound task if it is still alive, then its reference, and clears the pointer.
void StopSound(QReference** ref) {
    if (!*ref) return;
    if (QTask* sound = QReference_GetQTask(*ref)) QTask_Delete(sound);
    QTask_DeleteQTaskRef(*ref);
    *ref = nullptr;
}

// Keeps the named sound running under the owner; a sound that has ended is
// dropped first and asked for again.
void KeepSound(QReference** ref, QTask* owner, const char* name) {
    if (*ref && !QReference_GetQTask(*ref)) {
        QTask_DeleteQTaskRef(*ref);
        *ref = nullptr;
    }
    if (*ref) return;
    if (QTask* sound = SoundSys_NewSoundFn(owner, name)) *ref = QTask_NewQTaskRef(sound);
}

void StopLensSounds(SCameraLens* l) {
    StopSound(&l->ptMoveSound);
    StopSound(&l->ptShortBeep);
    StopSound(&l->ptLongBeep);
}

QTask* Tracked(SCameraLens* l) { return QReference_GetQTask(l->ptTracked); }

// Always drops the old reference first, so a lens holds at most one reference to its target.
void SetTracked(SCameraLens* l, QTask* target) {
    if (l->ptTracked) QTask_DeleteQTaskRef(l->ptTracked);
    l->ptTracked = target ? QTask_NewQTaskRef(target) : nullptr;
}

// Linear search of all 64 slots, comparing live targets only, so stale references never match.
bool IsReported(QTask* body) {
    for (QReference* r : SCamera_t.aptReported)
        if (r && QReference_GetQTask(r) == body) return true;
    return false;
}

// Does nothing for a body already in the ring. Once every slot holds a live body, nNextReported
// walks 0, 1, …, 63, 0 and the entry there is overwritten. The old reference in a reused slot is
// deleted before the new one is stored.
void MarkReported(QTask* body) {
    if (IsReported(body)) return;
    SCameraModule& m = SCamera_t;
    // A free or stale slot first, else the oldest entry goes.
    int32_t slot = -1;
    for (int32_t i = 0; i < kReportedBodies && slot < 0; ++i)
        if (!m.aptReported[i] || !QReference_GetQTask(m.aptReported[i])) slot = i;
    if (slot < 0) {
        slot = m.nNextReported;
        m.nNextReported = (m.nNextReported + 1) % kReportedBodies;
    }
    if (m.aptReported[slot]) QTask_DeleteQTaskRef(m.aptReported[slot]);
    m.aptReported[slot] = QTask_NewQTaskRef(body);
}

// Detection looks for the camera mask plus the human mask. In a network game only active members
// of other teams count, relative to the defending team. Otherwise, for team 1, active members of
// other teams and inactive members of the same team count; the latter are the fallen bodies
// FindCandidate reports.
void InitDetection(SCameraLens* l) {
    const uint32_t mask = SCamera_t.bMask | Human_GetAIDetectionQTaskMask();
    if (IsNetworkGame())
        AIDetection_InitDetection(&l->tDetection, NetGame_GetDefendingTeam(), AIDETECTION_RELATION_OTHER_ACTIVE,
                                  mask, 4, 8);
    else
        AIDetection_InitDetection(&l->tDetection, 1,
                                  AIDETECTION_RELATION_SAME_INACTIVE | AIDETECTION_RELATION_OTHER_ACTIVE, mask, 4, 8);
    l->tDetection.bFlags |= AIDETECTION_FLAG_IGNORE_VISIBILITY;
}

// Ticks a candidate must stay in view before detection. There is no countdown in network games.
// Otherwise the base is scaled by difficulty 0, 1 or 2, clamped to that range, by 1.25, 1 or 0.75.
// For example, a base of 40 gives 50, 40 or 30.
int32_t DetectionTicks() {
    if (IsNetworkGame()) return 0;
    static constexpr float kFactor[] = {1.25f, 1.0f, 0.75f};
    const int32_t d = std::clamp(Config_GetActiveDifficultyLevel(), 0, 2);
    return static_cast<int32_t>(kFactor[d] * SCAMERA_DETECTION_TICKS);
}

// The candidate of this tick: an unreported fully seen body of the camera's
// own side first, else the first fully seen living enemy.
QTask* FindCandidate(SCameraLens* l, SCamera* h) {
    QTask* candidate = nullptr;
    AIDetection* d = &l->tDetection;
    for (Node* n = List_First(&d->tSameTeamList); n; n = Node_Next(n)) {
        auto* item = reinterpret_cast<AIDetectionListItem*>(n);
        QTask* body = QReference_GetQTask(item->ptTarget);
        if (!body || !AIDetection_IsFullVisible(item)) continue;
        // A body some camera has already reported is passed over, unless this camera is in the
        // middle of a countdown, so the countdown already running on it can finish.
        if (IsReported(body) && h->nDetectionTime == 0) continue;
        MarkReported(body);
        candidate = body;
        // Only the first such body is taken, and it is marked reported at once.
        h->isDeadFriend = 1;
        break;
    }
    for (Node* n = List_First(&d->tOtherTeamList); n; n = Node_Next(n)) {
        auto* item = reinterpret_cast<AIDetectionListItem*>(n);
        QTask* enemy = QReference_GetQTask(item->ptTarget);
        if (!enemy || !AIDetection_IsFullVisible(item)) continue;
        // Any fully visible enemy wins over a body found above and clears the dead-friend flag.
        h->isDeadFriend = 0;
        return enemy;
    }
    return candidate;
}

// Runs once per tick while the camera is on, after detection has refreshed its lists. It clears
// the holder's detection flags and rebuilds them: track a candidate, or time out and sweep. Last,
// it starts or stops the move sound depending on whether the sweep angle changed this tick.
void SCamera_RotateLens(QTask* lens) {
    SCameraLens* l = SCameraLens_Get(lens);
    SCamera* h = SCamera_Get(l->ptHolder);
    const float before = l->vGamma;
    h->isDetection = 0;
    h->isDeadFriend = 0;
    // Rotate limits in degrees become radians, left negative and right positive. Negative settings
    // count as 0, so 45 and 45 give a sweep from -0.785 to 0.785.
    const float left = -std::max<int16_t>(h->nRotateGammaLeft, 0) * kDegreesToRadians;
    const float right = std::max<int16_t>(h->nRotateGammaRight, 0) * kDegreesToRadians;
    if (QTask* candidate = FindCandidate(l, h)) {
        // A new target restarts the countdown. With DetectionTicks at 0, as in network games,
        // detection is raised on the same tick.
        if (candidate != Tracked(l)) {
            SetTracked(l, candidate);
            h->nDetectionTime = DetectionTicks();
        }
        if (h->nDetectionTime > 0) --h->nDetectionTime;
        if (h->nDetectionTime == 0) h->isDetection = 1;
        Real64x3 target;
        SCamera_GetTargetPos(&target, candidate);
        const Real64x3& at = PositionOf(lens);
        const Real64x3 d = {target.x - at.x, target.y - at.y, target.z - at.z};
        Real64x3 v;
        // The offset to the target is turned into the lens's own frame, so gamma is the turn still
        // needed, not a world heading.
        Real32x9_MulTransposedReal64x3(&v, &ModelObj_Get(lens)->mOrientation, &d);
        const float gamma = GameFunctions_CalcGamma(&v);
        // Inside the dead zone the lens holds still. Outside it, each tick turns by at most
        // SCAMERA_TRACK_STEP and never past the rotate limits.
        if (std::fabs(gamma) > SCAMERA_DEAD_ZONE) {
            l->vGamma += std::clamp(gamma, -SCAMERA_TRACK_STEP, SCAMERA_TRACK_STEP);
            l->vGamma = std::clamp(l->vGamma, left, right);
        }
    } else {
        h->nDetectionTime = 0;
        // Losing a target starts a timeout once, on the tick it is lost, so the lens stays pointed
        // where the target was last seen for a while.
        if (l->ptTracked) {
            SetTracked(l, nullptr);
            l->nTrackTimeOut = IsNetworkGame() ? SCAMERA_TRACK_TIMEOUT_NETWORK : SCAMERA_TRACK_TIMEOUT;
        }
        if (l->nTrackTimeOut > 0) --l->nTrackTimeOut;
        if (l->nTrackTimeOut == 0) {
            // A direction of 0 means no sweep has started yet; the first one heads right.
            if (l->nRotateDirection == 0) {
                l->vIdealGamma = right;
                l->nRotateDirection = 1;
            }
            if (l->nGammaDelay > 0) {
                --l->nGammaDelay;
            } else {
                const float step = h->nRotateGammaSpeed * kDegreesToRadians / kTicksPerSecond;
                l->vGamma = MoveTowards(l->vGamma, l->vIdealGamma, std::fabs(step));
                if (l->vGamma == l->vIdealGamma) {
                    // The pause at each end is "Gamma Delay (s)" at 30 ticks per second: 1.0 s
                    // gives 30 ticks, a negative or non-finite value gives 0, and the pause is
                    // capped at one million ticks. Then the goal flips to the other limit.
                    const float ticks = Finite(h->fGammaDelay) * kTicksPerSecond;
                    l->nGammaDelay = ticks > 0.0f ? static_cast<int32_t>(std::min(ticks, 1.0e6f)) : 0;
                    const bool toLeft = l->nRotateDirection == 1;
                    l->vIdealGamma = toLeft ? left : right;
                    l->nRotateDirection = toLeft ? -1 : 1;
                }
            }
        }
    }
    if (l->vGamma != before)
        KeepSound(&l->ptMoveSound, lens, "camera_move");
    else
        StopSound(&l->ptMoveSound);
}

// Runs after SCamera_RotateLens, so it reacts to this tick's countdown and detection. While
// counting down, detection runs on every pass and a short beep plays. Once detected, a long beep
// plays: camera_beep_al for a fallen friend, camera_beep_l otherwise.
void SCamera_SCameraLensPlayDetectionSound(QTask* lens) {
    SCameraLens* l = SCameraLens_Get(lens);
    const SCamera* h = SCamera_Get(l->ptHolder);
    if (h->nDetectionTime > 0) {
        l->tDetection.bFlags |= AIDETECTION_FLAG_EVERY_PASS;
        KeepSound(&l->ptShortBeep, lens, "camera_beep_s");
    } else {
        l->tDetection.bFlags &= ~AIDETECTION_FLAG_EVERY_PASS;
        StopSound(&l->ptShortBeep);
    }
    if (h->isDetection)
        KeepSound(&l->ptLongBeep, lens, h->isDeadFriend ? "camera_beep_al" : "camera_beep_l");
    else
        StopSound(&l->ptLongBeep);
}

// Fills a zeroed event record and sends it to the human AI; at points to the caller's position.
void SendAIEvent(int32_t kind, int32_t team, int32_t flags, float radius, const Real64x3* at, QTask* source) {
    HumanAIEventInfo info{};
    info.eType = kind;
    info.iTeam = team;
    info.nFlags = flags;
    info.fRange = radius;
    info.pvPosition = at;
    info.ptSource = source;
    HumanAI_SendEvent(&info);
}

// Clears the request so the explosion happens once. It marks the holder destroyed, swaps in the
// destroyed model and sets off an explosion at the lens's position.
void ExplodeLens(QTask* lens) {
    SCameraLens* l = SCameraLens_Get(lens);
    SCamera* h = SCamera_Get(l->ptHolder);
    l->isExplode = 0;
    h->isDestroyed = 1;
    UseModel(lens, h->zCameraDestroyedModel, sizeof h->zCameraDestroyedModel);
    const Real64x3 at = PositionOf(lens);
    Explosion0_New(&at, 1, 0, kExplosionDamage, kExplosionRadius, 0.0f, 0.0f, kExplosionFragments,
                   kExplosionFireballs, nullptr, EXPLOSION0_FRAGMENT_MODEL, "explo_camera", AIEVENT_EXPLOSION,
                   kExplosionAIFlags, kExplosionAIRadius, nullptr, nullptr, 0);
}

void SetLensOrientation(QTask* lens) {
    SCameraLens* l = SCameraLens_Get(lens);
    const SCamera* h = SCamera_Get(l->ptHolder);
    // Alpha tilts the lens. Gamma adds the sweep angle to the holder's and the camera's configured
    // gamma.
    Real32x9_Create(&ModelObj_Get(lens)->mOrientation, l->vAlpha, 0.0f, l->vGamma + h->fHolderGamma + h->fCameraGamma);
}

// False for null and before Open; true for the holder type and any type derived from it.
bool IsCamera(const QTask* task) {
    return task && SCamera_t.eHolder != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, SCamera_t.eHolder);
}

// The editor parameters, in the order the editor lists them. "Max damage factor" is limited to 0
// to 50.
ParameterList* NewParameterList() {
    using C = SCamera;
    const int32_t angle = Level_GetParameterTypeAngle(), s16 = Level_GetParameterTypeString16();
    const int32_t i16 = Level_GetParameterTypeint16(), real = Level_GetParameterTypeReal32();
    ParameterList* l = ParameterList_New(SCAMERA_PARAMETERS);
    l = ParameterList_AddParameter(l, offsetof(C, vHolderPosition), Level_GetParameterTypeObjectPos(),
                                   "Holder Position", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, fHolderGamma), angle, "Holder Gamma", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, zHolderModel), s16, "Holder Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, isVisibleOnComputer), Level_GetParameterTypebool8(),
                                   "Camera Visible on Computer", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, fCameraAlpha), angle, "Camera Alpha", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, fCameraGamma), angle, "Camera Gamma", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, zCameraModel), s16, "Camera Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, zCameraDestroyedModel), s16, "Camera Destroyed Model", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, nRotateGammaLeft), i16, "Rotate Gamma Left(d)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, nRotateGammaRight), i16, "Rotate Gamma Right(d)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, nRotateGammaSpeed), i16, "Rotate Gamma Speed (d/s)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, fGammaDelay), real, "Gamma Delay (s)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, nViewconeAlpha), i16, "Viewcone Alpha (d)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, nViewconeGamma), i16, "Viewcone Gamma (d)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, fViewconeLength), real, "Viewcone length (m)", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, tOn), Level_GetParameterTypeVarString(), "On Expression", 7,
                                   nullptr);
    return ParameterList_AddParameterMinMax(l, offsetof(C, fMaxDamageFactor), real, "Max damage factor", 7, 0.0,
                                            50.0);
}

// Extends the model object's serialize list when there is one; otherwise starts an empty list of
// the same extra size.
ParameterList* DeriveSerializeList(int32_t extra) {
    const ParameterList* base = ModelObj_GetSerializeParameterList();
    return base ? ParameterList_Derive(base, extra) : ParameterList_New(extra);
}

// Runtime holder state saved with games: six flags and counters added to the model object's list.
ParameterList* NewSerializeList() {
    using C = SCamera;
    const int32_t flag = Level_GetParameterTypebool8();
    ParameterList* l = DeriveSerializeList(6);
    l = ParameterList_AddParameter(l, offsetof(C, isDeadFriend), flag, "isDeadFriend", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, isOn), flag, "isOn", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, isDetection), flag, "isDetection", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, isLastDetection), flag, "isLastDetection", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(C, nDetectionTime), Level_GetParameterTypeint32(), "nDetectionTime", 7,
                                   nullptr);
    return ParameterList_AddParameter(l, offsetof(C, isDestroyed), flag, "isDestroyed", 7, nullptr);
}

// Runtime lens state saved with games. The list is sized from the table, so adding a row needs no
// other change.
ParameterList* NewLensSerializeList() {
    using L = SCameraLens;
    const int32_t flag = Level_GetParameterTypebool8(), real = Level_GetParameterTypeReal32();
    const int32_t i32 = Level_GetParameterTypeint32();
    struct Field {
        size_t nOffset;
        int32_t nType;
        const char* zLabel;
    };
    const Field fields[] = {
        {offsetof(L, vAlpha), real, "vAlpha"},
        {offsetof(L, vGamma), real, "vGamma"},
        {offsetof(L, vIdealGamma), real, "vIdealGamma"},
        {offsetof(L, nGammaDelay), i32, "nGammaDelay"},
        {offsetof(L, nRotateDirection), i32, "nRotateDirection"},
        {offsetof(L, vDamage), real, "vDamage"},
        {offsetof(L, vMaxDamage), real, "vMaxDamage"},
        {offsetof(L, eTeam), i32, "eTeam"},
        {offsetof(L, nTrackTimeOut), i32, "nTrackTimeOut"},
        {offsetof(L, isExplode), flag, "isExplode"},
        {offsetof(L, nSizeTimer), i32, "nSizeTimer"},
        {offsetof(L, nFrameTimer), i32, "nFrameTimer"},
        {offsetof(L, isBig), flag, "isBig"},
        {offsetof(L, isShowConeThisFrame), flag, "isShowConeThisFrame"},
        {offsetof(L, nFrame), i32, "nFrame"},
    };
    ParameterList* l = DeriveSerializeList(static_cast<int32_t>(std::size(fields)));
    for (const Field& f : fields)
        l = ParameterList_AddParameter(l, static_cast<int32_t>(f.nOffset), f.nType, f.zLabel, 7, nullptr);
    return l;
}

// The object is always initialised, but it is registered in the world and in its sector's interior
// only when a world is active.
void RegisterAt(QTask* task, const Real64x3* at) {
    World* world = World_ptActiveWorld;
    RigidDynCubeObj_Init(world, task, nullptr);
    if (!world) return;
    World_RegisterDynCubeObjFirstTimeRadius(world, task, at, Radius(task), kRegistrationClass);
    SectorObject_RegisterInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
}

// A registered object is moved in the world and in its sector; an unregistered one only gets the
// position written, which registration later uses.
void MoveTo(QTask* task, const Real64x3* at) {
    ModelObj* o = ModelObj_Get(task);
    if (o->ptWorld && DynCubeObj_IsRegistered(task)) {
        World_MoveDynCubeObjRadius(o->ptWorld, task, at, Radius(task));
        SectorObject_MoveInteriorDynCubeObj(o->ptWorld, task, at);
    } else {
        o->tDynCubeObj.tQObj.vPosition = *at;
    }
}

// Leaves the sector interior first, then the world if registered there.
void LeaveWorld(QTask* task) {
    SectorObject_RemoveInteriorDynCubeObj(task);
    if (World* world = ModelObj_Get(task)->ptWorld)
        if (DynCubeObj_IsRegistered(task)) World_RemoveDynCubeObj(world, task);
}

}  // namespace

// ---- Operations ----

QTaskType SCamera_GetQTaskType() { return SCamera_t.eHolder; }
QTaskType SCamera_GetLensQTaskType() { return SCamera_t.eLens; }
QTaskType SCamera_GetViewConeQTaskType() { return SCamera_t.eViewCone; }
ParameterList* SCamera_GetParameterList() { return SCamera_t.ptParameterList; }
ParameterList* SCamera_GetSerializeParameterList() { return SCamera_t.ptSerializeList; }
ParameterList* SCamera_GetLensSerializeParameterList() { return SCamera_t.ptLensSerializeList; }
QTaskList* SCamera_SCameraLensGetQTaskList() { return SCamera_t.ptLenses; }
uint32_t SCamera_GetAIDetectionQTaskMask() { return SCamera_t.bMask; }

void SCamera_SCameraLensGetPosition(QTask* lens, Real64x3* out) { *out = PositionOf(lens); }

void SCamera_ShowConeThisFrame(QTask* lens) { SCameraLens_Get(lens)->isShowConeThisFrame = 1; }

QTask* SCamera_GetTrackedTarget(QTask* lens) { return Tracked(SCameraLens_Get(lens)); }

// target must not be null. For humans it uses their original view position, for cameras the holder
// position, and for anything else the plain object position. The view position is also the point
// the lens aims at.
void SCamera_GetTargetPos(Real64x3* out, QTask* target) {
    const QTaskType human = Human_GetQTaskType();
    if (human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(target->nType, human))
        HumanView_GetOriginalViewPosition(out, target);
    else if (IsCamera(target))
        *out = SCamera_Get(target)->vHolderPosition;
    else
        *out = QObj_Get(target)->vPosition;
}

// Wraps into [-π, π). Non-finite input gives 0. For example, 7π/2 loses one whole turn to 3π/2,
// which is at least π and becomes -π/2.
float SCamera_LimitAngle(float x) {
    if (!std::isfinite(x)) return 0.0f;
    x -= REAL32_2PI * std::trunc(x / REAL32_2PI);
    if (x < -REAL32_PI) x += REAL32_2PI;
    if (x >= REAL32_PI) x -= REAL32_2PI;
    return x;
}

// ---- Holder ----

void* SCamera_CreateHandler(QTask* task, void*) {
    const Real64x3 origin = {0.0, 0.0, 0.0};
    RegisterAt(task, &origin);
    SCamera* h = SCamera_Get(task);
    ModelObj_Get(task)->mOrientation = kIdentity;
    h->vHolderPosition = origin;
    h->fHolderGamma = h->fCameraAlpha = h->fCameraGamma = 0.0f;
    CopyName(h->zHolderModel, "335_01_1");
    CopyName(h->zCameraModel, "335_02_1");
    CopyName(h->zCameraDestroyedModel, "335_03_1");
    h->isVisibleOnComputer = 1;
    h->nRotateGammaLeft = h->nRotateGammaRight = h->nRotateGammaSpeed = 45;
    h->fGammaDelay = 1.0f;
    h->nViewconeAlpha = h->nViewconeGamma = 90;
    h->fViewconeLength = 10.0f;
    h->isDeadFriend = h->isOn = h->isDetection = h->isLastDetection = 0;
    h->nDetectionTime = h->nDestroyedCounter = 0;
    h->isDestroyed = h->isSymbolsRegistered = 0;
    Level_InitLevelExpression(&h->tOn);
    h->fMaxDamageFactor = 0.5f;
    h->ptLens = QTask_NewFn(task, SCamera_t.eLens, nullptr);
    return nullptr;
}

void* SCamera_RunHandler(QTask* task) {
    // Children run first. The lens is a child, so its tick reads the isOn value set on the
    // previous tick.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    SCamera* h = SCamera_Get(task);
    // Once destroyed the camera stays off. The counter starts at 0, so the destroyed-camera event
    // goes out on the first destroyed tick and then once every SCAMERA_DESTROYED_ALERT_TICKS + 1
    // ticks, with team -1.
    if (h->isDestroyed) {
        h->isOn = 0;
        if (h->nDestroyedCounter > 0) {
            --h->nDestroyedCounter;
            return nullptr;
        }
        SendAIEvent(AIEVENT_DESTROYED_CAMERA, -1, kDestroyedAIFlags, kDestroyedAIRadius, &h->vHolderPosition, task);
        h->nDestroyedCounter = SCAMERA_DESTROYED_ALERT_TICKS;
        return nullptr;
    }
    // Without an expression isOn keeps its value: 0 from Create, or whatever was loaded. The int32
    // result is cut to uint8, so 256 reads as off.
    if (Level_LevelExpressionDefined(&h->tOn))
        h->isOn = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&h->tOn, task)));
    return nullptr;
}

void* SCamera_DeleteHandler(QTask* task) {
    SCamera* h = SCamera_Get(task);
    // Script symbols are removed only for holders that have a level task id.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&h->tOn);
    RigidDynCubeObj_SetLODVirModel(task, nullptr);
    LeaveWorld(task);
    return nullptr;
}

// Applies edited parameters to the holder and then to its children. The lens's update reads the
// holder's magic vertex and damage factor, so the holder must be moved and turned first. The
// holder's own orientation uses only its gamma.
void* SCamera_UpdateInternalDataHandler(QTask* task, void* context) {
    SCamera* h = SCamera_Get(task);
    // Non-finite angles from a task file would spread NaN into the world.
    h->fHolderGamma = Finite(h->fHolderGamma);
    h->fCameraAlpha = Finite(h->fCameraAlpha);
    h->fCameraGamma = Finite(h->fCameraGamma);
    h->fGammaDelay = Finite(h->fGammaDelay);
    h->fViewconeLength = Finite(h->fViewconeLength);
    h->fMaxDamageFactor = Finite(h->fMaxDamageFactor);
    UseModel(task, h->zHolderModel, sizeof h->zHolderModel);
    MoveTo(task, &h->vHolderPosition);
    Real32x9_CreateGamma(&ModelObj_Get(task)->mOrientation, h->fHolderGamma);
    Level_CompileLevelExpression(&h->tOn, task);
    // The lens's damage limit follows "Max damage factor" on every update.
    if (h->ptLens) SCameraLens_Get(h->ptLens)->vMaxDamage = h->fMaxDamageFactor;
    QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    return nullptr;
}

void* SCamera_ManipulateHandler(QTask* task, void*) { return SCamera_UpdateInternalDataHandler(task, nullptr); }

// After loading, moves the holder into the sector interior at its centre position.
void* SCamera_UpdateInternalDataAfterLoadHandler(QTask* task) {
    if (World* world = ModelObj_Get(task)->ptWorld)
        SectorObject_MoveInteriorDynCubeObj(world, task, RigidDynCubeObj_GetCenterPos(task));
    return nullptr;
}

// Exposes detection state to level scripts; "isExploded" reads isDestroyed. The flag stops double
// registration.
void* SCamera_RegisterScriptSymbolsHandler(QTask* task) {
    SCamera* h = SCamera_Get(task);
    if (h->isSymbolsRegistered) return nullptr;
    h->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "isDetection", LEVEL_VARIABLE_INT8, &h->isDetection);
    Level_RegisterLevelScriptVariable(task, "isLastDetection", LEVEL_VARIABLE_INT8, &h->isLastDetection);
    Level_RegisterLevelScriptVariable(task, "nDetectionTime", LEVEL_VARIABLE_INT32, &h->nDetectionTime);
    Level_RegisterLevelScriptVariable(task, "isExploded", LEVEL_VARIABLE_INT8, &h->isDestroyed);
    return nullptr;
}

void* SCamera_RemoveScriptSymbolsHandler(QTask* task) {
    SCamera* h = SCamera_Get(task);
    if (!h->isSymbolsRegistered) return nullptr;
    h->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isDetection", &h->isDetection);
    Level_RemoveLevelScriptVariable(task, "isLastDetection", &h->isLastDetection);
    Level_RemoveLevelScriptVariable(task, "nDetectionTime", &h->nDetectionTime);
    Level_RemoveLevelScriptVariable(task, "isExploded", &h->isDestroyed);
    return nullptr;
}

// Describes the camera to AI detection: the watching team, alive until destroyed, always active.
// Eye, centre and feet are all the holder position.
void* SCamera_AIDetectionGetInfoHandler(QTask* task, void* context) {
    auto* info = static_cast<AIDetectionInfo*>(context);
    const SCamera* h = SCamera_Get(task);
    info->bTypeMask = SCamera_t.bMask;
    info->eTeam = WatchingTeam();
    info->isAlive = h->isDestroyed ? 0 : 1;
    info->isActive = 1;
    info->vEye = info->vCentre = info->vFeet = h->vHolderPosition;
    return nullptr;
}

// The camera does not block a line of sight it is part of, as looker or target; it blocks every
// other line.
void* SCamera_AIDetectionLineOfSightHandler(QTask* task, void* context) {
    auto* filter = static_cast<AIDetectionLineOfSightFilter*>(context);
    filter->isBlocking = filter->ptLooker == task || filter->ptTarget == task ? 0 : 1;
    return nullptr;
}

// After the base attachment update moves the holder with its parent, only the gamma (heading) is
// kept, so the holder stays upright. The new heading and position are written back into the editor
// parameters.
void* SCamera_UpdateAttachmentHandler(QTask* task) {
    QTask_TriggerBaseHandlerNoContext(task, SCamera_t.eHolder, Attach_GetUpdateAttachmentEvent());
    SCamera* h = SCamera_Get(task);
    ModelObj* o = ModelObj_Get(task);
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(&o->mOrientation, &alpha, &beta, &gamma);
    h->fHolderGamma = Finite(gamma);
    Real32x9_CreateGamma(&o->mOrientation, h->fHolderGamma);
    h->vHolderPosition = o->tDynCubeObj.tQObj.vPosition;
    return nullptr;
}

void* SCamera_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SCamera_t.ptParameterList;
    return nullptr;
}

void* SCamera_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SCamera_t.ptSerializeList;
    return nullptr;
}

void* SCameraLens_GetSerializeParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SCamera_t.ptLensSerializeList;
    return nullptr;
}

// The lens goes first, as a line of its own under the holder.
void* SCamera_SerializeHandler(QTask* task, void* writer) { return Serialize_SerializeHandler(task, writer); }

// Loaded games can have a destroyed camera, so the lens model is chosen again from isDestroyed
// after the base load.
void* SCamera_DeSerializeHandler(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, SCamera_t.eHolder, Serialize_GetDeSerializeQTaskEvent(), context);
    SCamera* h = SCamera_Get(task);
    if (QTask* lens = h->ptLens) {
        if (h->isDestroyed)
            UseModel(lens, h->zCameraDestroyedModel, sizeof h->zCameraDestroyedModel);
        else
            UseModel(lens, h->zCameraModel, sizeof h->zCameraModel);
    }
    return nullptr;
}

// ---- Lens ----

void* SCamera_SCameraLensCreateHandler(QTask* lens, void*) {
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_Register(list, lens);
    if (SCamera_t.ptLenses) QTaskList_Register(SCamera_t.ptLenses, lens);
    const Real64x3 origin = {0.0, 0.0, 0.0};
    RegisterAt(lens, &origin);
    SCameraLens* l = SCameraLens_Get(lens);
    ModelObj_Get(lens)->mOrientation = kIdentity;
    l->ptHolder = lens->ptParent;
    l->vAlpha = l->vGamma = l->vIdealGamma = 0.0f;
    l->nGammaDelay = l->nRotateDirection = 0;
    l->vDamage = 0.0f;
    l->vMaxDamage = 0.5f;
    l->tView = AIDetectionView{};
    l->tView.mOrientation = kIdentity;
    l->eTeam = 0;
    l->ptTracked = nullptr;
    l->nTrackTimeOut = 0;
    l->ptMoveSound = l->ptShortBeep = l->ptLongBeep = nullptr;
    l->isExplode = 0;
    l->nSizeTimer = l->nFrameTimer = l->nFrame = 0;
    l->isBig = l->isShowConeThisFrame = 0;
    InitDetection(l);
    return nullptr;
}

// Does nothing for a lens whose parent is not a camera. It places the lens at the holder's magic
// vertex 0 and sets its model and tilt. The view cone is built at the lens's magic vertex 1, along
// the lens's orientation.
void* SCamera_SCameraLensUpdateInternalDataHandler(QTask* lens, void*) {
    SCameraLens* l = SCameraLens_Get(lens);
    if (!IsCamera(l->ptHolder)) return nullptr;
    SCamera* h = SCamera_Get(l->ptHolder);
    UseModel(lens, h->isDestroyed ? h->zCameraDestroyedModel : h->zCameraModel, SCAMERA_NAME_SIZE);
    Real64x3 at;
    GameFunctions_GetMagicVertex(&at, l->ptHolder, 0);
    MoveTo(lens, &at);
    h->fCameraAlpha = SCamera_LimitAngle(h->fCameraAlpha);
    l->vAlpha = h->fCameraAlpha;
    SetLensOrientation(lens);
    GameFunctions_GetMagicVertex(&l->tView.vPosition, lens, 1);
    l->tView.mOrientation = ModelObj_Get(lens)->mOrientation;
    // Whole degrees are halved before the conversion.
    l->tView.fAlpha = (h->nViewconeAlpha / 2) * static_cast<double>(kDegreesToRadians);
    l->tView.fGamma = (h->nViewconeGamma / 2) * static_cast<double>(kDegreesToRadians);
    // Metres become world units at 4096 per metre: the default 10 m gives 40960.
    l->tView.fLength = h->fViewconeLength * kUnitsPerMetre;
    // Negative limits are stored as 0, so the holder keeps only sweeps within 0 or more degrees
    // each way.
    h->nRotateGammaLeft = std::max<int16_t>(h->nRotateGammaLeft, 0);
    h->nRotateGammaRight = std::max<int16_t>(h->nRotateGammaRight, 0);
    return nullptr;
}

void* SCamera_SCameraLensRunHandler(QTask* lens) {
    SCameraLens* l = SCameraLens_Get(lens);
    if (!IsCamera(l->ptHolder)) return nullptr;
    SCamera* h = SCamera_Get(l->ptHolder);

    // Both timers count down from SCAMERA_TIMER_TICKS. One toggles the light between big and
    // small, and the other steps the map icon frame, wrapping to 0. Without a map resource the
    // frame stays 0.
    if (l->nSizeTimer > 0) --l->nSizeTimer;
    if (l->nSizeTimer == 0) {
        l->nSizeTimer = SCAMERA_TIMER_TICKS;
        l->isBig ^= 1;
    }
    if (l->nFrameTimer > 0) --l->nFrameTimer;
    if (l->nFrameTimer == 0) {
        l->nFrameTimer = SCAMERA_TIMER_TICKS;
        const ComputerMenuResource* resource = ComputerMenu_GetComputerMenuResource();
        const int32_t frames = resource ? resource->nCameraIconFrames : 0;
        l->nFrame = l->nFrame + 1 < frames ? l->nFrame + 1 : 0;
    }

    // On the tick detection first rises, the last alarm, if any, is updated with the tracked
    // target's position. Nothing is sent without an alarm control, an alarm or a target.
    if (h->isDetection && !h->isLastDetection) {
        QTask* control = AlarmControl_GetAlarmControl();
        QTask* target = Tracked(l);
        if (control && AlarmControl_GetLastAlarm(control) && target) {
            Real64x3 at;
            SCamera_GetTargetPos(&at, target);
            SendAIEvent(AIEVENT_CAMERAALARMUPDATE, l->eTeam, 0, 0.0f, &at, lens);
        }
    }
    h->isLastDetection = h->isDetection;

    l->vAlpha = SCamera_LimitAngle(l->vAlpha);
    // The order matters: detection fills the candidate lists, SCamera_RotateLens picks from them
    // and sets the countdown, and the sound step reads that countdown.
    if (h->isOn) {
        l->vAlpha = MoveTowards(l->vAlpha, h->fCameraAlpha, SCAMERA_ALPHA_STEP);
        GameFunctions_GetMagicVertex(&l->tView.vPosition, lens, 1);
        l->tView.mOrientation = ModelObj_Get(lens)->mOrientation;
        l->tView.nFlags = 0;
        AIDetection_RunDetection(&l->tDetection, &l->tView, l->ptHolder, WatchingTeam());
        SCamera_RotateLens(lens);
        SCamera_SCameraLensPlayDetectionSound(lens);
    } else {
        // A camera that is off tilts toward the droop angle, drops detection and goes silent. The
        // countdown is left as it is.
        l->vAlpha = MoveTowards(SCamera_LimitAngle(l->vAlpha), SCAMERA_DROOP_ALPHA, SCAMERA_ALPHA_STEP);
        h->isDetection = 0;
        StopLensSounds(l);
    }
    // A lens flagged by a hit explodes here, on its own tick, before the orientation is rebuilt
    // with this tick's angles.
    if (l->isExplode) ExplodeLens(lens);
    SetLensOrientation(lens);
    QTask_TriggerQTaskEventChildrenNoContext(lens, QTASK_EVENT_RUN);
    return nullptr;
}

// Releases the sounds and the tracked reference, leaves both lists, drops the model, leaves the
// world and clears detection.
void* SCamera_SCameraLensDeleteHandler(QTask* lens) {
    SCameraLens* l = SCameraLens_Get(lens);
    StopLensSounds(l);
    SetTracked(l, nullptr);
    if (QTaskList* list = GameFunctions_GetExplosionQTaskList()) QTaskList_RemoveSafe(list, lens);
    if (SCamera_t.ptLenses) QTaskList_RemoveSafe(SCamera_t.ptLenses, lens);
    RigidDynCubeObj_SetLODVirModel(lens, nullptr);
    LeaveWorld(lens);
    AIDetection_ClearDetection(&l->tDetection);
    return nullptr;
}

// Hits on a destroyed camera, or on a lens without a camera parent, are ignored. Damage adds up:
// with a limit of 0.5, hits of 0.2, 0.2 and 0.2 reach 0.6 on the third, and the lens explodes on
// its next run.
void* SCamera_SCameraLensWeaponHitHandler(QTask* lens, void* context) {
    SCameraLens* l = SCameraLens_Get(lens);
    if (!IsCamera(l->ptHolder) || SCamera_Get(l->ptHolder)->isDestroyed) return nullptr;
    const auto* hit = static_cast<const WeaponHitInfo*>(context);
    l->vDamage += Finite(hit->fDamage);
    if (l->vDamage >= l->vMaxDamage) l->isExplode = 1;
    const auto* ammo = static_cast<const AmmoType*>(hit->apWeaponData[1]);
    if (hit->ptShooter && ammo && ammo->isUsedForAccuracy) {
        // The handler only reads the reference, so one on the stack will do.
        QReference self{};
        self.ptObject = lens;
        QReference* target = &self;
        QTask_TriggerQTaskEvent(hit->ptShooter, Human_GetHitByYouQTaskEvent(), &target);
    }
    return nullptr;
}

// Works like the weapon hit, with the damage resolved from the explosion against the lens's
// position and radius.
void* SCamera_SCameraLensExplosionHitHandler(QTask* lens, void* context) {
    SCameraLens* l = SCameraLens_Get(lens);
    if (!IsCamera(l->ptHolder) || SCamera_Get(l->ptHolder)->isDestroyed) return nullptr;
    const auto* info = static_cast<const ExplosionHitInfo*>(context);
    l->vDamage += Finite(GameFunctions_ResolveExplosionHit(info, lens, &PositionOf(lens), Radius(lens)));
    if (l->vDamage >= l->vMaxDamage) l->isExplode = 1;
    return nullptr;
}

void* SCamera_SCameraLensAIDetectionLineOfSightHandler(QTask* lens, void* context) {
    return SCamera_AIDetectionLineOfSightHandler(SCameraLens_Get(lens)->ptHolder, context);
}

// Clients draw the lens light; the dedicated server never sends the event.
void* SCamera_SCameraLensEnterHandler(QTask* lens, void* context) {
    // Red is 128 while detecting or counting down. Idle, the light is yellow (100, 100) for camera
    // models whose name starts with "313" and green (0, 128) otherwise, at half strength on the
    // small phase. Nothing is drawn when the camera is off or no sprite was registered.
    SCameraLens* l = SCameraLens_Get(lens);
    const SCamera* h = IsCamera(l->ptHolder) ? SCamera_Get(l->ptHolder) : nullptr;
    if (h && h->isOn && SCamera_t.ptSprite) {
        float r = 128.0f, g = 0.0f;
        if (!h->isDetection && h->nDetectionTime == 0) {
            const bool isYellow = std::strncmp(h->zCameraModel, "313", 3) == 0;
            r = isYellow ? 100.0f : 0.0f;
            g = isYellow ? 100.0f : 128.0f;
            if (!l->isBig) {
                r *= 0.5f;
                g *= 0.5f;
            }
        }
        Real64x3 at;
        GameFunctions_GetMagicVertex(&at, lens, 0);
        Real32x2 screen{};
        float depth = 0.0f;
        // Only drawn when the point projects in front of the viewer. The half size is 1024 or 512
        // world units, scaled down by depth, and the sprite's four corners are placed around the
        // projected point.
        if (TransContext_ProjectWorldPos(&screen, &depth, &at) && depth > 0.0f) {
            const float half = l->isBig ? 1024.0f : 512.0f;
            const Real32x2 in = {half, half};
            Real32x2 size{};
            TransContext_ProjectSize(&size, &in, depth);
            const QSpriteCorners c = {screen.x - size.x, screen.y - size.y, screen.x + size.x, screen.y - size.y,
                                      screen.x - size.x, screen.y + size.y, screen.x + size.x, screen.y + size.y};
            QSprite_Register4AZ(&SCamera_t.ptSprite->tSprite, c, r, g, 0.0f, 1.0f, 0.5f, 0, 17039368u, 0);
        }
    }
    return QTask_TriggerBaseHandler(lens, SCamera_t.eLens, QTASK_EVENT_ENTER, context);
}

// The map computer asks through these; with no map resource (as on the
// dedicated server) they only keep their flags.
void* SCamera_SCameraLensDrawComputerObjectHandler(QTask* lens, void* context) {
    auto* info = static_cast<ComputerObjectInfo*>(context);
    SCameraLens* l = SCameraLens_Get(lens);
    // Only network games show cameras on the map, and only visible, undestroyed ones.
    if (!info || !IsNetworkGame() || !IsCamera(l->ptHolder)) return nullptr;
    const SCamera* h = SCamera_Get(l->ptHolder);
    if (!h->isVisibleOnComputer || h->isDestroyed) return nullptr;
    const ComputerMenuResource* resource = ComputerMenu_GetComputerMenuResource();
    if (!resource) return nullptr;
    info->ptPos = &PositionOf(lens);
    info->ptOrientation = &ModelObj_Get(lens)->mOrientation;
    info->vSize = 1.0f;
    info->eMarker = -1;
    info->eMarkerColor = 0;
    ComputerObject_DrawMarker(info);
    return nullptr;
}

// Clears the flag set by SCamera_ShowConeThisFrame, so the cone must be asked for again each
// frame.
void* SCamera_SCameraLensDrawCameraConeHandler(QTask* lens, void*) {
    SCameraLens* l = SCameraLens_Get(lens);
    l->isShowConeThisFrame = 0;
    return nullptr;
}

// Already registered lenses are left alone. Otherwise the lens is placed at the holder's magic
// vertex 0 before the base registration, so it enters the world at the holder's position, not at
// the origin.
void* SCamera_SCameraLensRegisterHandler(QTask* lens, void* context) {
    if (DynCubeObj_IsRegistered(lens)) return nullptr;
    SCameraLens* l = SCameraLens_Get(lens);
    if (l->ptHolder) {
        Real64x3 at;
        GameFunctions_GetMagicVertex(&at, l->ptHolder, 0);
        ModelObj_Get(lens)->tDynCubeObj.tQObj.vPosition = at;
    }
    return QTask_TriggerBaseHandler(lens, SCamera_t.eLens, DynCubeObj_GetRegisterQTaskEvent(), context);
}

// Sounds stop when the lens leaves the world; an unregistered lens is ignored.
void* SCamera_SCameraLensRemoveHandler(QTask* lens, void* context) {
    if (!DynCubeObj_IsRegistered(lens)) return nullptr;
    StopLensSounds(SCameraLens_Get(lens));
    return QTask_TriggerBaseHandler(lens, SCamera_t.eLens, DynCubeObj_GetRemoveQTaskEvent(), context);
}

void* SCamera_SCameraLensUpdateInternalDataAfterLoadHandler(QTask* lens) {
    if (World* world = ModelObj_Get(lens)->ptWorld)
        SectorObject_MoveInteriorDynCubeObj(world, lens, RigidDynCubeObj_GetCenterPos(lens));
    return nullptr;
}

// Tracked target, sounds and detection lists are not saved, so they are cleared after a load and
// rebuilt by the next runs.
void* SCameraLens_DeSerializeHandler(QTask* lens, void* context) {
    QTask_TriggerBaseHandler(lens, SCamera_t.eLens, Serialize_GetDeSerializeQTaskEvent(), context);
    SCameraLens* l = SCameraLens_Get(lens);
    StopLensSounds(l);
    SetTracked(l, nullptr);
    AIDetection_ClearDetection(&l->tDetection);
    return nullptr;
}

// Reports the holder as the lens's associated object; a lens without a camera parent leaves out
// unchanged.
void* SCameraLens_GetAssociatedObjectHandler(QTask* lens, void* out) {
    if (IsCamera(lens->ptParent)) *static_cast<QTask**>(out) = lens->ptParent;
    return nullptr;
}

// ---- Module ----

void SCamera_Open() {
    SCameraModule& m = SCamera_t;
    m.ptParameterList = NewParameterList();
    m.ptSerializeList = NewSerializeList();
    m.ptLensSerializeList = NewLensSerializeList();
    const QTaskType interior = SectorInteriorObject_GetQTaskType();
    const QTaskType h = m.eHolder = QTask_NewQTaskType("SCamera", sizeof(SCamera), interior, 0);
    QTask_LinkQTaskEventHandlerFn(h, QTASK_EVENT_CREATE, SCamera_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(h, QTASK_EVENT_RUN, SCamera_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(h, QTASK_EVENT_DELETE, SCamera_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(h, ParameterList_GetGetParameterListQTaskEvent(),
                                  SCamera_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(h, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SCamera_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(h, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           SCamera_UpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(h, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           SCamera_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(h, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           SCamera_RemoveScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerFn(h, AIDetection_GetGetDetectionInfoQTaskEvent(), SCamera_AIDetectionGetInfoHandler);
    QTask_LinkQTaskEventHandlerFn(h, AIDetection_GetLineOfSightQTaskEvent(), SCamera_AIDetectionLineOfSightHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(h, Attach_GetUpdateAttachmentEvent(), SCamera_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(h, Serialize_GetGetSerializeParameterList(), SCamera_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(h, Serialize_GetDeSerializeQTaskEvent(), SCamera_DeSerializeHandler);
    QTask_LinkQTaskEventHandlerFn(h, Serialize_GetSerializeQTaskEvent(), SCamera_SerializeHandler);
    Level_SetQTaskTypeSaved(h);

    const QTaskType l = m.eLens = QTask_NewQTaskType("SCameraLens", sizeof(SCameraLens), interior, 0);
    QTask_LinkQTaskEventHandlerFn(l, QTASK_EVENT_CREATE, SCamera_SCameraLensCreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, QTASK_EVENT_RUN, SCamera_SCameraLensRunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, QTASK_EVENT_DELETE, SCamera_SCameraLensDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(l, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SCamera_SCameraLensUpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(l, GameFunctions_GetWeaponHitQTaskEvent(), SCamera_SCameraLensWeaponHitHandler);
    QTask_LinkQTaskEventHandlerFn(l, GameFunctions_GetExplosionHitQTaskEvent(), SCamera_SCameraLensExplosionHitHandler);
    QTask_LinkQTaskEventHandlerFn(l, AIDetection_GetLineOfSightQTaskEvent(),
                                  SCamera_SCameraLensAIDetectionLineOfSightHandler);
    QTask_LinkQTaskEventHandlerFn(l, QTASK_EVENT_ENTER, SCamera_SCameraLensEnterHandler);
    QTask_LinkQTaskEventHandlerFn(l, ComputerObject_GetDrawComputerObjectQTaskEvent(),
                                  SCamera_SCameraLensDrawComputerObjectHandler);
    QTask_LinkQTaskEventHandlerFn(l, ComputerObject_GetDrawCameraConeQTaskEvent(),
                                  SCamera_SCameraLensDrawCameraConeHandler);
    QTask_LinkQTaskEventHandlerFn(l, DynCubeObj_GetRemoveQTaskEvent(), SCamera_SCameraLensRemoveHandler);
    QTask_LinkQTaskEventHandlerFn(l, DynCubeObj_GetRegisterQTaskEvent(), SCamera_SCameraLensRegisterHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(l, Level_GetUpdateInternalDataAfterLoadEvent(),
                                           SCamera_SCameraLensUpdateInternalDataAfterLoadHandler);
    QTask_LinkQTaskEventHandlerFn(l, Serialize_GetGetSerializeParameterList(),
                                  SCameraLens_GetSerializeParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(l, Serialize_GetDeSerializeQTaskEvent(), SCameraLens_DeSerializeHandler);
    Serialize_SaveQTaskTypeWithParent(l);

    const QTaskType v = m.eViewCone =
        QTask_NewQTaskType("SCameraLensViewCone", sizeof(RigidMagicObj), RigidMagicObj_GetQTaskType(), 0);
    for (QTaskEvent e : {GameFunctions_GetWeaponHitQTaskEvent(), GameFunctions_GetExplosionHitQTaskEvent(),
                         AIDetection_GetLineOfSightQTaskEvent(), QTaskEvent(QTASK_EVENT_COLLISION_EVAL),
                         QTaskEvent(QTASK_EVENT_GET_NEXT_Z), QTaskEvent(QTASK_EVENT_GET_MATERIAL),
                         QCube_GetGetClosestVertexQTaskEvent(), QTaskEvent(QTASK_EVENT_TRACE_LINES),
                         QTaskEvent(QTASK_EVENT_LINE_OF_SIGHT)})
        QTask_LinkQTaskEventHandlerFn(v, e, nullptr);
    Script_RegisterConst(kViewConeConstant, v);

    m.ptLenses = QTaskList_New(SCAMERA_MAX_LENSES);
    // The mask is allocated for the holder type. InitDetection and
    // SCamera_AIDetectionGetInfoHandler both use it, so it must exist before any lens is created.
    m.bMask = AIDetection_AllocateQTaskMask(h);
    m.ptSprite = GameFunctions_RegisterGameSprite(kSprite);
}

// Releases the reported references, the script constant, the detection mask and the lists. It
// deletes the types in the reverse of the order Open made them, then resets the module.
void SCamera_Close() {
    SCameraModule& m = SCamera_t;
    for (QReference*& r : m.aptReported)
        if (r) QTask_DeleteQTaskRef(r);
    Symbol* symbol = nullptr;
    if (Symbol_Find(kViewConeConstant, &symbol)) Script_RemoveSymbol(kViewConeConstant);
    if (m.eHolder != QTASK_TYPE_UNDEFINED) AIDetection_FreeQTaskMask(m.eHolder);
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    ParameterList_Delete(m.ptLensSerializeList);
    for (QTaskType t : {m.eViewCone, m.eLens, m.eHolder})
        if (t != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(t);
    if (m.ptLenses) QTaskList_Delete(m.ptLenses);
    m = SCameraModule{};
}
