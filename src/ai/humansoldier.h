// AI soldier body: a human that no player drives. Its agent (a child task)
// hands it 63 request values each tick; the body turns them into a signal word,
// runs its state machine on it and then moves, animates and fires like any
// other human. The body also answers aiming and cheap position queries.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/human.h"

struct WeaponTypeAnim;

// The current state of the upper-body machine.
using HumanSoldierUpperBodyFn = void (*)(QTask* soldier);

// Bits of bSoldierFlags.
constexpr uint32_t HUMANSOLDIER_FLAG_FULL_BODY = 0x1;

// Signal bits the body's own code sets outside the rebuild.
constexpr uint32_t HUMANSOLDIER_SIGNAL_ANIM_DONE = 1u << 0;
constexpr uint32_t HUMANSOLDIER_SIGNAL_ON_GROUND = 1u << 1;
constexpr uint32_t HUMANSOLDIER_SIGNAL_UPPER_ANIM_DONE = 1u << 4;
constexpr uint32_t HUMANSOLDIER_SIGNAL_HIT = 1u << 16;
constexpr uint32_t HUMANSOLDIER_SIGNAL_DIE = 1u << 17;
constexpr uint32_t HUMANSOLDIER_SIGNAL_WALK = 1u << 18;
constexpr uint32_t HUMANSOLDIER_SIGNAL_GRENADE_RELEASE = 1u << 27;
constexpr uint32_t HUMANSOLDIER_SIGNAL_CLOSE_COMBAT_STRIKE = 1u << 28;
// Bits kept from one rebuild to the next.
constexpr uint32_t HUMANSOLDIER_SIGNAL_CARRIED = 0x1803C00E;

// Request channels the body reads beyond the plain signal channels.
constexpr int32_t HUMANSOLDIER_CHANNEL_FIRE = 6;
constexpr int32_t HUMANSOLDIER_CHANNEL_WALK_TOGGLE = 23;
constexpr int32_t HUMANSOLDIER_CHANNEL_ACTIVATE = 27;
constexpr int32_t HUMANSOLDIER_CHANNEL_WEAPON = 31;

// Death progress.
constexpr int32_t HUMANSOLDIER_ALIVE = 0;
constexpr int32_t HUMANSOLDIER_DYING = 1;
constexpr int32_t HUMANSOLDIER_DEAD_AT_REST = 2;

// Aim yaw limit, radians (60 degrees).
constexpr float HUMANSOLDIER_MAX_AIM_YAW = 1.0471976f;

struct HumanSoldier {
    Human tHuman;
    HumanSoldierUpperBodyFn pfUpperBodyState;
    uint32_t bSoldierFlags;
    int32_t nBoneHeirachy;  // editor field, no behaviour
    int32_t nStandAnimation;  // editor field, no behaviour
    uint8_t isWalk;
    uint8_t isStandActionRepeat;
    float vHitReactionThreshold;
    float vDamageTaken;
    float vMovementSpeedScale;
    int32_t nActivationTarget;  // level task id last taken from channel 27
    int32_t nLieDownHitTicks;
    uint8_t isHeavyHitPlayed;
    uint8_t isSeenDeadByCamera;
    uint8_t isGrenadeReleased;
    uint8_t isStrikeDealt;
    uint32_t abSeenDeadBySquadBitField0;  // squads 0..31
    uint32_t abSeenDeadBySquadBitField1;  // squads 32..63
    int32_t eDeathCause;  // 0 explosion, 1 shotgun, 2 gun, 3 pistol, 4 other
    float vKillingHitDamage;
    int32_t nDeathProgress;  // HUMANSOLDIER_ALIVE, _DYING, _DEAD_AT_REST
    float vAimYaw;  // radians, within +-HUMANSOLDIER_MAX_AIM_YAW
    float vAimPitch;  // radians
};

inline HumanSoldier* HumanSoldier_Get(QTask* task) { return reinterpret_cast<HumanSoldier*>(task); }
inline const HumanSoldier* HumanSoldier_Get(const QTask* task) { return reinterpret_cast<const HumanSoldier*>(task); }

void HumanSoldier_Open();
void HumanSoldier_Close();
QTaskType HumanSoldier_GetQTaskType();
// Whether the task is a soldier body (false for null).
int32_t HumanSoldier_IsSoldier(const QTask* task);
// The body's agent; null when the body was left without one.
QTask* HumanSoldier_GetAgent(const QTask* soldier);

// Accessors the states and the agent use.
int32_t HumanSoldier_IsFullBody(const QTask* soldier);
void HumanSoldier_SetFullBody(QTask* soldier, int32_t isOn);
int32_t HumanSoldier_GetWalkMode(const QTask* soldier);
void HumanSoldier_SetWalkMode(QTask* soldier, int32_t isOn);
int32_t HumanSoldier_GetStandActionRepeat(const QTask* soldier);
void HumanSoldier_SetStandActionRepeat(QTask* soldier, int32_t isOn);
float HumanSoldier_GetMovementSpeedScale(const QTask* soldier);
void HumanSoldier_SetMovementSpeedScale(QTask* soldier, float scale);
int32_t HumanSoldier_GetDeathProgress(const QTask* soldier);
void HumanSoldier_SetDeathProgress(QTask* soldier, int32_t progress);
float HumanSoldier_GetAimYaw(const QTask* soldier);
float HumanSoldier_GetAimPitch(const QTask* soldier);

// ---- The tick ----
// One tick of the soldier: the state machine on the signal word, the walk
// toggle, the upper-body machine, then the body's own turn, animation,
// movement, weapon status and announcement.
void HumanSoldier_Update(QTask* soldier);
// Rebuilds the signal word from the channels, the animations and walk mode;
// runs the activation and the weapon switch the channels ask for.
uint32_t HumanSoldier_StateSignalHandler(State* state, void* soldier);
// The agent's activation of the level task named by the activation target.
void HumanSoldier_HandleActivation(QTask* soldier);
// Calls the current upper-body handler.
void HumanSoldier_MaintainUpperBodyState(QTask* soldier);
void HumanSoldier_IdleUpperBodySignalHandler(QTask* soldier);
void HumanSoldier_RaiseWeaponUpperBodySignalHandler(QTask* soldier);
void HumanSoldier_AimUpperBodySignalHandler(QTask* soldier);
void HumanSoldier_FireUpperBodySignalHandler(QTask* soldier);
void HumanSoldier_ReloadUpperBodySignalHandler(QTask* soldier);
void HumanSoldier_TenseUpperBodySignalHandler(QTask* soldier);
void HumanSoldier_HitUpperBodySignalHandler(QTask* soldier);
// Takes the body off the mounted gun it mans.
void HumanSoldier_DeactivateStationaryGun(QTask* soldier);

// ---- Handlers ----
void* HumanSoldier_CreateHandler(QTask* soldier, void* context);
void* HumanSoldier_RunHandler(QTask* soldier);
void* HumanSoldier_RunDelayedHandler(QTask* soldier);
void* HumanSoldier_UpdateInternalDataAfterLoadHandler(QTask* soldier);
void* HumanSoldier_DeleteHandler(QTask* soldier);
void* HumanSoldier_GetParameterListHandler(QTask* soldier, void* context);
void* HumanSoldier_UpdateInternalDataHandler(QTask* soldier, void* context);
void* HumanSoldier_GetShadowInfoHandler(QTask* soldier, void* info);
// "HumanUpdate": the agent's request block (63 reals) becomes the body's input
// channels unless they are locked; then the tick's update.
void* HumanSoldier_HumanUpdateHandler(QTask* soldier, void* channels);
void* HumanSoldier_TriggerAnimTriggerHandler(QTask* soldier, void* trigger);
void* HumanSoldier_WeaponGetParentParametersHandler(QTask* soldier, void* params);
void* HumanSoldier_ParentChangedQTaskEvent(QTask* soldier, void* context);
void* HumanSoldier_EvaluateActivateHandler(QTask* soldier, void* request);
void* HumanSoldier_GetActivateHandler(QTask* soldier, void* context);
void* HumanSoldier_ActivateHandler(QTask* soldier, void* context);
void* HumanSoldier_DrawActionItemHandler(QTask* soldier, void* context);
void* HumanSoldier_GetSerializeParameterListHandler(QTask* soldier, void* context);
void* HumanSoldier_DeSerializeHandler(QTask* soldier, void* reader);
void* HumanSoldier_SerializeHandler(QTask* soldier, void* writer);
// The carry-over update: the level arms its soldiers in a network game too,
// since the server and every client run them from the level file.
void* HumanSoldier_UpdateAfterCarryoverHandler(QTask* soldier);

// ---- Aiming and body queries ----
// Bone callbacks installed on the model's skeleton.
void HumanSoldier_ShouldersCallback(QTask* soldier, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_LowerBackCallback(QTask* soldier, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_UpperBackCallback(QTask* soldier, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_HeadCallback(QTask* soldier, BoneRecord* parent, BoneRecord* bone);
// Head and centre from the state instead of the skeleton: the local offset
// and the world position, each when asked for (null: not wanted).
void HumanSoldier_GetCheapHeadBonePosition(QTask* soldier, Real32x3* local, Real64x3* world);
// The world position only.
void HumanSoldier_GetCheapHeadBonePosition(QTask* soldier, Real64x3* world);
void HumanSoldier_GetCheapCenterBonePosition(QTask* soldier, Real32x3* local, Real64x3* world);
void HumanSoldier_UpdateVisibilityFactor(QTask* soldier);
void HumanSoldier_UpdateSector(QTask* soldier);
// The agent's current sector; null without an agent.
QTask* HumanSoldier_GetCurrentSectorQTask(QTask* soldier);
// The animation id the index table gives the state; -1 out of range.
int32_t HumanSoldier_GetWeaponTypeAnimFromState(int32_t state);

// ---- Damage and death (the damage module) ----
void HumanSoldier_InitDamagePartTable();
