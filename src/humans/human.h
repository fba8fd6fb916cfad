// Human type and record: the body shared by the local player, the humans of
// remote clients and the AI soldiers, the list of every human, and the body's
// platform carrying and attachment.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "foundation/state.h"
#include "foundation/tasklist.h"
#include "humans/humananim.h"
#include "humans/humandamage.h"
#include "level/missionstats.h"
#include "models/bonedyncubeobj.h"
#include "world/worldquery.h"

struct AIDetectionInfo;
struct AreaCriteriaCount;
struct GunPickupEventData;
struct ParameterList;
struct WeaponHandler;
struct WeaponType;
struct WeaponTypeAnim;

constexpr int32_t HUMAN_NUM_CHANNELS = 63;
// The input channel holding the numeric id of the weapon to select, as a real.
constexpr int32_t HUMAN_CHANNEL_SELECT_WEAPON = 13;
constexpr uint32_t HUMAN_MAX_HUMANS = 128;
constexpr int32_t HUMAN_POSITION_HISTORY = 30;
constexpr int32_t HUMAN_NUM_TEAM_CRITERIA = 8;
constexpr int32_t HUMAN_FEET_SOUND_SEQUENCE = 31;
constexpr int32_t HUMAN_MODEL_NAME_SIZE = 16;
constexpr uint32_t HUMAN_QTASK_GROUP = 1;
// Distances while nothing was found below or above.
constexpr double HUMAN_NO_DISTANCE = 1073741824.0;
constexpr float HUMAN_STEP_HEIGHT = 819.2f;
// The first-person view model every human starts with.
constexpr char HUMAN_DEFAULT_VIEW_MODEL[] = "005_01_1";
// What a network body wears when the model its client named cannot be used.
constexpr char HUMAN_DEFAULT_MODEL_GOOD[] = "tolve1_1";
constexpr char HUMAN_DEFAULT_MODEL_BAD[] = "resg1_1";
// The bones the body's animation and death code look up by name.
constexpr int32_t HUMAN_REQUIRED_BONES = 22;
extern const char* const Human_apzRequiredBones[HUMAN_REQUIRED_BONES];

// Bits of bAllowedMoves.
constexpr uint8_t HUMAN_MOVE_STAND = 0x1;
constexpr uint8_t HUMAN_MOVE_CROUCH = 0x2;
constexpr uint8_t HUMAN_MOVE_LIE = 0x4;
constexpr uint8_t HUMAN_MOVE_JUMP = 0x8;

struct Human {
    BoneDynCubeObj tBoneDynCubeObj;
    Real64x3 tEditorPosition;
    float vEditorGamma;
    int32_t eTeam;
    char zModel[HUMAN_MODEL_NAME_SIZE];
    char zViewModel[HUMAN_MODEL_NAME_SIZE];
    char* pzWeapon;  // the "Weapon" line; owned
    MissionStats tMissionStats;
    float avLastChannel[HUMAN_NUM_CHANNELS];
    float avChannel[HUMAN_NUM_CHANNELS];
    uint8_t isLockChannel;
    HumanDamage Damage;
    uint8_t isDead;
    uint8_t isActive;
    Real32x9 tDeadOrientation;
    State tState;
    const int32_t* ptStateAnimData;
    int32_t nStateAnimDataCount;  // entries of ptStateAnimData
    uint8_t isDeathAnimationDone;
    int32_t nDeadGroundTicks;
    int32_t ePose;
    WeaponHandler* ptWeapon;  // the weapon inventory, a child task of the body
    uint8_t isWeaponReady, isWeaponFire, isWeaponAlternateFire, isWeaponFired;
    float vWeaponHitProbability;
    QTask* ptHumanView;
    int32_t eHumanCameraMode;
    uint8_t isThirdPerson;
    float vAlpha, vIdealAlpha, vBeta, vIdealBeta, vGamma, vIdealGamma;
    uint8_t isLockOrientation;
    HumanAnim tAnim;
    Real32x3 tDeltaTranslation;
    uint8_t isDisableDeltaTranslation;
    uint8_t isDisableDeltaTranslationScale;
    float vAnimTimeScale;
    uint8_t isRotateUpperBody;
    Quat32 tUpperBodyOrientation;
    Real32x3 tSlidingSpeed;
    Real32x3 tSlidingTarget;
    Real32x3 tMoveSpeed;
    Real32x3 tSpeed;
    Real32x3 tImpactSpeed;
    Real32x3 tTotalSpeed;
    Real32x3 tMoveDelta;
    Real64x3 tPrevPos;
    Real32x3 tAcceleration;
    uint8_t isDisableCollision, isGroundCollision, isObjectCollision, isRoofCollision, isHumanCollision;
    TraceLinesResult tGroundTrace;
    double vDistanceToGround;
    float vTurn;
    float vGroundAngle;
    float vGroundAngleFactor;
    float vCollisionZOffset;
    float vGroundZOffset;
    double vDistanceToRoof;
    QReference* ptGroundQTaskRef;
    // Weak: a ladder or gun deleted under a climber must not leave it dangling.
    QReference* ptAttachQTaskRef;
    Real64x3 tAttachPos;
    Real32x9 tAttachOrientation;
    QReference* ptEvaluateActivateQTaskRef;
    QReference* ptActivateQTaskRef;
    uint8_t isLockActivate;
    uint8_t isCheckActivateButton;
    int32_t nActivateTime;
    int32_t nLastDrawTick;
    uint8_t isDelete;
    QTask* ptShadow;
    Real64x3 tShadowPos;
    int32_t isShadowExtrudeFixed;
    int32_t isShadowVisible;
    int32_t isShadow;
    int32_t isNoBloodPool;
    int32_t isShadowPosValid;
    float vShadowExtrude;
    float vShadowDistance;
    Real32x3 tShadowNormal;
    QTask* ptHumanAI;
    QReference* ptHitSoundRef;
    int32_t nNextHitTick;
    int32_t nNextGunShotMissTick;
    int32_t nFeetSoundSequence;
    uint8_t isSymbolsCreated;
    int32_t nIgnoreLightEffectTimer;
    int32_t nActiveTicks;
    float vVisibilityFactor;
    float vStepHeight;
    float vLightLevel;
    uint8_t isOnFoot;
    uint8_t isRunning;
    uint8_t isBodyAtRest;
    uint8_t isBloodPoolDone;
    uint8_t bAllowedMoves;
    Real32x3 tBoneCollisionPush;
    Real32x3 tHitDirection;
    Real32x3 tAveragedGroundNormal;
    Real32x3 tFlashLight;
    int32_t isPositionPopped;
    int32_t nClimbLadderSoundSequence;
    float vWaterDepth;
    int32_t nWaterIndex;
    int32_t nPositionTime;
    Real64x3 atPositionHistory[HUMAN_POSITION_HISTORY];
    Real64x3 tGroundRelativePos, tGroundPrevPos, tGroundOriginalPos;
    Real32x3 tGroundSpeed;
    Real32x9 tGroundInverseOriginalOrientation, tGroundRelativeOrientation;
    uint8_t isProtectedFromFallDamage;
    uint8_t isUpdatePlatformPos, isPlatformMoving, isGroundRigidObj;
    uint8_t isInSmoke;
    // Revived or teleported since the last run: the position history is not
    // where the body was, and the next run fills every slot.
    uint8_t isHistoryStale;
    QReference* ptCoughSoundRef;
    QTask* ptSector;
};

inline Human* Human_Get(QTask* task) { return reinterpret_cast<Human*>(task); }
inline const Human* Human_Get(const QTask* task) { return reinterpret_cast<const Human*>(task); }

// The in-play bit of an update's flags.
constexpr uint8_t HUMAN_UPDATE_FLAG_IN_PLAY = 1;

// The context of "HumanCloseCombatDamage".
struct HumanCloseCombatDamageInfo {
    float fDamage;
    QTask* ptAttacker;  // the striking human, may be null
};

void Human_Open();
void Human_Close();

QTaskType Human_GetQTaskType();
QTaskType HumanShadow_GetQTaskType();
ParameterList* Human_GetParameterList();
ParameterList* Human_GetSerializeParameterList();
ParameterList* Human_GetSerializeStateParameterList();
QTaskList* Human_GetHumanQTaskList();
QTaskEvent Human_GetHumanUpdateQTaskEvent();
QTaskEvent Human_GetHumanWeaponFireQTaskEvent();
QTaskEvent Human_GetHumanWeaponReloadQTaskEvent();
QTaskEvent Human_GetEvaluateGunShotQTaskEvent();
QTaskEvent Human_GetCloseCombatDamageQTaskEvent();
QTaskEvent Human_GetKilledByYouQTaskEvent();
QTaskEvent Human_GetHitByYouQTaskEvent();
QTaskEvent Human_GetUpdateAfterCarryOverQTaskEvent();
uint32_t Human_GetAIDetectionQTaskMask();

// The handlers other human types call as their base.
void* Human_CreateHandler(QTask* task, void* context);
void* Human_RunHandler(QTask* task);
void* Human_DeleteHandler(QTask* task);
void* Human_UpdateInternalDataHandler(QTask* task, void* context);
// Runs the human's "Weapon" line on its inventory (the carry-over update). In
// a network game the line arms nothing unless isNetworkToo is set, as it is
// for the level's soldiers, which the server and every client run alike.
void Human_RunWeaponLine(QTask* human, int32_t isNetworkToo);

// The human's statistics of the running mission; null for no task.
MissionStats* Human_GetMissionStats(QTask* human);
// The damage taken and the damage that kills.
float Human_GetDamage(const QTask* human);
float Human_GetDamageLimit(const QTask* human);

// Accessors; none checks its argument unless said.
const Real64x3* Human_GetPos(const QTask* human);
const Real32x9* Human_GetOrientation(const QTask* human);
int32_t Human_GetState(const QTask* human);
int32_t Human_GetTeam(const QTask* human);
int32_t Human_IsDead(const QTask* human);
int32_t Human_IsActive(const QTask* human);
int32_t Human_IsPlayer(const QTask* human);
int32_t Human_IsAI(const QTask* human);
int32_t Human_IsOnMovingPlatform(const QTask* human);
int32_t Human_isInsideSpawnArea(const QTask* human);
// The current weapon is a laser designator.
int32_t Human_IsLaserDesignatorActive(const QTask* human);
Hierarchy* Human_GetHierarchy(const QTask* human);
// The current weapon's animation set that fits the skeleton; null without a weapon.
WeaponTypeAnim* Human_GetWeaponTypeAnimPtr(const QTask* human);
// What the body's agent aims at; null for no body or no agent.
QTask* Human_GetTarget(const QTask* human);
// The weapon shows its overlay and its second fire slot zooms.
int32_t Human_IsZoomFireModeActive(const QTask* human);
// The room of the active world holding the body; null outdoors or without a world.
QTask* Human_GetSector(const QTask* human);
// The next weapon type after `after` in the inventory of the pickup's weapon's
// category; null when none, or without an inventory or a known weapon.
WeaponType* Human_GetNextEnabledWeaponTypeSameCategoryFromGunPickup(QTask* human, QTask* pickup, WeaponType* after);
void Human_SetHumanAIQTask(QTask* human, QTask* agent);
// 4 fixed view override, 6 first-person follow, 7 third-person follow.
void Human_SetHumanCameraMode(QTask* human, int32_t mode);
void Human_SetRunning(QTask* human, int32_t flag);
void Human_SetIgnoreLightEffectOnVisibilityTimer(QTask* human, int32_t ticks);
void Human_SetFireTimeStamp(int32_t stamp);
int32_t Human_GetFireTimeStamp();
void Human_NotifyPositionUpdated(QTask* human);
// Deleted at its next run.
void Human_Delete(QTask* human);
void Human_PrintDebugTextOnPlayer();

// Locks and switches.
void Human_LockChannel(QTask* human);
void Human_UnlockChannel(QTask* human);
void Human_LockOrientation(QTask* human);
void Human_UnlockOrientation(QTask* human);
void Human_LockActivate(QTask* human);
void Human_UnlockActivate(QTask* human);
void Human_DisableCollision(QTask* human);
void Human_EnableCollision(QTask* human);
void Human_DisableDeltaTranslation(QTask* human);
void Human_EnableDeltaTranslation(QTask* human);
void Human_DisableDeltaTranslationScale(QTask* human);
void Human_EnableDeltaTranslationScale(QTask* human);
void Human_DisableShadow(QTask* human);
void Human_EnableShadow(QTask* human);
void Human_SetActivateTask(QTask* human, QTask* task);
QTask* Human_GetActivateTask(const QTask* human);
void Human_SetEvaluateActivateTask(QTask* human, QTask* task);
QTask* Human_GetEvaluateActivateTask(const QTask* human);

// Sounds; each answers the sound started, null when none.
QTask* Human_PlaySound(QTask* human, const char* sound, const Real64x3* position);
// At most one hit sound every 30 to 59 ticks.
void Human_HitSound(QTask* human, const char* const* soundNames, int32_t count);
QTask* Human_PlayDeathSound(QTask* human, const char* prefix, int32_t count);
void Human_MakeLadderFootstepSound(QTask* human);
void Human_CreateSwimStrokeSound(QTask* human);

// Model and team. The face counter advances on every call; generic names
// ("rsg_1" and the like) take face variant 1, 2 or 3 in turn.
void Human_MakeRandomFaceModel(char* modelName);
void Human_UpdateModel(QTask* human);
// Puts the body on the side and dresses it with the model; in a network game
// a model that is missing or lacks a needed bone becomes the team's default.
void Human_SetTeam(QTask* human, int32_t team, const char* modelName);
// Whether the boned model exists and has every bone the body needs; the first
// missing bone through missingBone (null when the model itself is missing).
int32_t Human_IsModelUsable(const char* modelName, const char** missingBone);
// Stops the program when a team's default model or the view model cannot be used; run when a
// network level has loaded.
void Human_CheckTeamModels();

// Platforms and attachment.
void Human_SetGroundTask(QTask* human, QTask* task);
QTask* Human_GetGroundTask(const QTask* human);
void Human_UpdatePlatformMovement(QTask* human, int32_t carryPosition, int32_t carryOrientation, Real64x3* position);
void Human_UpdatePlatformPos(QTask* human, int32_t rebasePosition, int32_t rebaseOrientation);
void Human_AttachToTask(QTask* human, QTask* task, const Real64x3* position, const Real32x9* orientation);
void Human_DetachFromTask(QTask* human);
QTask* Human_GetAttachTask(const QTask* human);
void Human_Attach(QTask* human);
void* Human_AttachHandler(QTask* human, void* request);
void Human_PopPosition(QTask* human, const Real64x3* position);
void Human_PopOrientation(QTask* human, float gamma);

// Runs the death when the damage has reached the limit, once per death; on a
// server the owner's client drops the weapon in hand and a carried bomb.
void Human_UpdateDie(QTask* human);
// Adds damage to a body part (0 to 16) times its multiplier; another part or
// a non-finite amount changes nothing, a negative amount counts as 0.
void Human_ResolveDamage(QTask* human, int32_t part, float damage);
// Alive again, at rest, with its shadow and blood pool reset.
void Human_Revive(QTask* human);

// Movement requests. The forward speed turned by angle about z, in the body frame.
void Human_MoveOnGround(QTask* human, float speed, float angle);
// The body-frame vector times factor: the next step, or a jump there without collision.
void Human_MoveFree(QTask* human, float factor, const Real32x3* vector, int32_t teleport);
// Scales the lower-body animation's time step by the slope: slower uphill, up to 1.2 downhill.
void Human_RunningControl(QTask* human, float step);
// Gravity and air drag for one tick in the air.
void Human_InAirControl(QTask* human);
// Leaves the ground (jump, swim, climb).
void Human_SnapFromGround(QTask* human);
void Human_UpdatePosition(QTask* human);
// 1 when a turn by angle about z sweeps the body-frame points a and b free of
// steep faces; else 0 with the sides hit (1 front, 2 back, 4 right, 8 left)
// and the mean normal of the faces.
int32_t Human_IsGammaRotationAllowed(QTask* human, const Real32x9* orientation, const Real64x3* position,
                                     const Real32x3* a, const Real32x3* b, float angle, int32_t* sides,
                                     Real32x3* normal);
// The tick's move: platform, conveyor, slope, requests and impacts, then the
// collisions, the dead body's fall, and the body placed in the world.
void Human_Move(QTask* human);
// Clips the horizontal step from `from` to `to` against the world's objects
// around the body (28 lines at most, one query): walls slide it, corners and
// narrow gaps stop it, a probe inside a wall pushes out; a roof rebuilds
// bAllowedMoves. Signal gets 0x4 on contact; step = to - from.
void Human_ObjectCollision(QTask* human, const Real64x3* from, Real64x3* to, Real32x3* step, uint32_t* signal);
// Finds the ground under `to`: stands the body on it (signal 0x2) when the
// feet are at most range above it, notes a roof below 1.8 m (0x8), the ground
// task, slope, material, light and shadow. Step = to - from.
void Human_GroundCollision(QTask* human, const Real64x3* from, Real64x3* to, Real32x3* step, uint32_t* signal,
                           double range);
// Places the body on the ground up to 1000 m below it.
void Human_SnapToGround(QTask* human);
// One step of a dead body that is not at rest: gravity, the bone lines that
// hold it off the world, friction near the ground, and rest after 150 ticks
// near the ground once its death animation is done. Replaces to.
void Human_HandleDeathCollision(QTask* human, const Real64x3* from, Real64x3* to);
// The push out of the world of a dead body's 14 bone lines, in tBoneCollisionPush.
void Human_CheckBoneCollision(QTask* human);
// Cancels a horizontal step that comes within 0.75 m of another living human.
void Human_HumanCollision(QTask* human, const Real64x3* from, Real64x3* to, Real32x3* step);
// Eases the averaged ground normal toward the ground just ahead of the body.
void Human_InterpolateZAxisToAveragedGroundNormal(QTask* human);
// Announces a living, active body to the game's listening objects.
void Human_Notify(QTask* human);
// Finds the object the body may activate and drives the one it activates.
void Human_UpdateActivate(QTask* human);
// The turn by input and the orientation of this tick; a lying or dead body lies along the ground.
void Human_UpdateBody(QTask* human);
// Keeps the cough sound of a body in smoke going.
void Human_MaintainCough(QTask* human);

// ---- World queries and game events ----

// The network time stamp of the client shot being resolved; below 1 none.
extern int32_t Human_nFireTimeStamp;
// The AI-detection type bit of the humans, and the area criterion bit of each team.
extern uint32_t Human_bAIDetectionQTaskMask;
extern int32_t Human_abAreaActivateCriteriaHuman[HUMAN_NUM_TEAM_CRITERIA];
// Footstep sound indexes 0 to 7, in the order the feet use them.
extern const int32_t Human_anFeetSoundSequence[HUMAN_FEET_SOUND_SEQUENCE];

// The history slot of the shot fired at stamp (network milliseconds) when the
// clock reads now at the tick: lag = (now - stamp) / 30 ticks, taken across
// the clock's wrap and held to 0..29.
int32_t Human_GetPositionHistorySlot(int32_t tick, int32_t now, int32_t stamp);
// With a stamp of 1 or more the server moves every registered body to where it
// stood when that shot was fired; below 1 they all go back where they were.
// Callers set it around their own traces only and clear it before returning.
void Human_SetFireTimeStamp(int32_t stamp);
int32_t Human_GetFireTimeStamp();
// A body leaving puts itself back first and is no longer moved back later.
void Human_ForgetRewound(QTask* human);
// The run's entry of the body's position in its history.
void Human_RecordPositionHistory(QTask* human);
// Links the answers to other modules' events; called by the open.
void Human_LinkQueryHandlers(QTaskType type);
// Puts rewound bodies back and forgets the module's counters.
void Human_ResetQueries();

void* Human_TraceLinesHandler(QTask* human, void* request);
void* Human_LineOfSightHandler(QTask* human, void* request);
void* Human_GetClosestVertexHandler(QTask* human, void* request);
void* Human_ObjectCollisionEvaluateHandler(QTask* human, void* filter);
void* Human_Particle2DCollisionEvaluateHandler(QTask* human, void* filter);
void* Human_WeaponCollisionEvaluateHandler(QTask* human, void* filter);
void* Human_AIDetectionGetInfoHandler(QTask* human, void* info);
// The handler's answer in two halves: the fields that decide whether a
// detector takes the human at all, then its three sample points.
void Human_GetAIDetectionStatus(QTask* human, AIDetectionInfo* info);
void Human_GetAIDetectionPoints(QTask* human, AIDetectionInfo* info);
void* Human_AIDetectionLineOfSightHandler(QTask* human, void* filter);
// "HumanEvaluateGunShot": the near misses of the bullets about to be traced.
void* Human_EvaluateGunShotHandler(QTask* human, void* shot);
// Passes an AI event to the body's agent unless the body both caused and is the subject of it.
void* Human_AISendEventHandler(QTask* human, void* info);
// Whether a child of the body answers the AI event at all: the handler above
// does nothing for a body with none (valid while the task tree stands still).
bool Human_IsAIEventHeard(QTask* human);
void* Human_AICheckFirePathHandler(QTask* human, void* request);
void* Human_ExplosionHitHandler(QTask* human, void* explosion);
void* Human_DeathZoneHitTestHandler(QTask* human, void* test);
// The context is a reference to the victim or target.
void* Human_KilledByYouHandler(QTask* human, void* victimRef);
void* Human_HitByYouHandler(QTask* human, void* targetRef);
void* Human_AmmoPickupHandler(QTask* human, void* info);
void* Human_GunPickupHandler(QTask* human, void* info);
// Takes the weapon of the pickup: a new one with its load, rounds added to the
// ammunition of one already carried.
void Human_PickupGun(QTask* human, WeaponType* type, const GunPickupEventData* info);
// A pickup of the weapon type dropped from the hand of the weapon's operator,
// with the clip rounds ammo[0] and the two counts of flags; null without a type.
QTask* Human_CreateGunPickup(WeaponHandler* weapon, WeaponType* type, const int32_t* ammo, const int32_t* flags);
// The same with the ammunition of the active profile's difficulty (1.0, 0.9,
// 0.8); null without a profile.
QTask* Human_CreateGunPickupFromGameDifficulty(WeaponHandler* weapon, WeaponType* type);
void Human_AreaActivateAllHumansCB(AreaCriteriaCount* count);
void Human_AreaActivateTeamCB(AreaCriteriaCount* count);
void* Human_EnterHandler(QTask* human, void* request);
void* Human_DrawComputerObjectHandler(QTask* human, void* marker);
void* Human_ComputerMapFollowQTaskEventHandler(QTask* human, void* answer);
void* Human_GetShadowInfoHandler(QTask* human, void* info);
void* Human_SoundUpdateParameterListHandler(QTask* human, void* request);
void* Human_WeaponGetParentParametersHandler(QTask* human, void* params);
void* Human_GetWeaponObjectHandler(QTask* human, void* request);
void* Human_GetHumanCameraInfoHandler(QTask* human, void* info);
void* Human_TriggerAnimTriggerHandler(QTask* human, void* trigger);
void* Human_SmokeAreaHandler(QTask* human, void* smoke);
void* Human_GetGrenadeHeldTimeHandler(QTask* human, void* request);
void* Humam_NodeLinkCheckHandler(QTask* human, void* request);
