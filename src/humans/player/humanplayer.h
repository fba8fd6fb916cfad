// Player type and lifecycle: the human this machine's user steers, its
// record, creation, per-tick bookkeeping, spawning, save-slot requests and the
// in-play tests the rest of the game reads.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "foundation/state.h"
#include "level/levelexpression.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "humans/clientupdaterecord.h"
#include "script/symbol.h"

struct ClientUpdate;
struct WeaponType;

// The lower-body states and upper-body actions of the player.
constexpr int32_t HUMANPLAYER_NUM_STATES = 109;
constexpr int32_t HUMANPLAYER_NUM_ACTIONS = 11;
constexpr int32_t HUMANPLAYER_STATE_STAND = 0;
constexpr int32_t HUMANPLAYER_STATE_NETWORK_WAIT = 56;
constexpr int32_t HUMANPLAYER_ACTION_IDLE = 1;
constexpr int32_t HUMANPLAYER_STATE_CONTEXT_SIZE = 104;
constexpr int32_t HUMANPLAYER_MAX_AMMO_LIMITS = 64;
// Signal bits of the lower-body machine.
constexpr uint32_t HUMANPLAYER_SIGNAL_FIRE = 0x200;
constexpr uint32_t HUMANPLAYER_SIGNAL_DEAD = 0x20000;
// Debug-toggle channels, set only by recorded frames.
constexpr int32_t HUMANPLAYER_CHANNEL_INVISIBLE = 50;
constexpr int32_t HUMANPLAYER_CHANNEL_INVINCIBLE = 51;
constexpr int32_t HUMANPLAYER_CHANNEL_UNLIMITED_AMMO = 52;
constexpr int32_t HUMANPLAYER_CHANNEL_SUICIDE = 53;
constexpr int32_t HUMANPLAYER_CHANNEL_PRINT_POSITION = 54;
constexpr int32_t HUMANPLAYER_CHANNEL_ALL_WEAPONS = 55;
constexpr int32_t HUMANPLAYER_CHANNEL_INVENTORY = 47;
// eWeaponStatus of the change-weapon action.
constexpr int32_t HUMANPLAYER_WEAPON_STATUS_FINISHED = 4;

// The tuning written by HumanPlayer_UpdateParameters.
struct HumanPlayerGeneral {
    float vMovementSpeedScale;
    float vForwardJumpSpeed;  // units per tick
    float vUpwardJumpSpeed;
    float vInAirControlSpeed;
    float vPeekLengthSideways;  // units
    float vPeekLengthUp;
    int32_t nPeekTime;  // ticks
    float vMaxDamageScale;
    float vElectricFenceDamageScale;
    float vThrowingBaseVelocity;  // km/h
};

struct HumanPlayerAmmoLimit {
    int32_t nCount;
    struct {
        int32_t nAmmoID;
        int32_t nMax;
    } atLimit[HUMANPLAYER_MAX_AMMO_LIMITS];
};

constexpr int32_t HUMANPLAYER_MAX_WEAPON_CYCLE = 64;
struct HumanPlayerWeaponCycle {
    int32_t nCount;
    int32_t anWeaponID[HUMANPLAYER_MAX_WEAPON_CYCLE];
};

struct HumanPlayer {
    Human tHuman;
    State Action;
    uint8_t isLockAction;
    uint8_t isWalk;
    int32_t nWeaponCycle;
    int32_t nChangeWeaponID;  // -1 none
    int32_t nWeaponCategory;
    int32_t nFireType;
    int32_t ePrecisionType;
    float vIdealModifiedPrecision, vActualModifiedPrecision;
    float vIdealWeaponPrecision, vActualWeaponPrecision;
    int32_t eCurrentUpperBody, eRequestedUpperBody;
    int32_t nHumanPlayerActivateTime, nHumanPlayerActivateTimer;
    uint8_t isProgressBar;
    int32_t nHumanPlayerHealTimer;
    int32_t nCabinetAnim;
    uint8_t isInitClimbLadder, isClimbLadder, isDeInitClimbLadder, isLadderActivateTop;
    int32_t nSteps, nCurrentStep, nStepChange;
    uint8_t isInitClimbFence, isClimbFence, isDeInitClimbFence;
    uint8_t isInitClimbWire, isClimbWire;
    int32_t nWireTimeFrame, nClimbWireSoundSequence;
    uint8_t isInitSlideWire, isSlideWire;
    Real32x3 tSlideWireDirection;
    float vSlideWireSpeed;
    uint8_t isInitPeek, isPeek;
    float avDamageFlash0, avDamageFlash1, avDamageFlash2, avDamageFlash3;
    float vFlashBangFlash;
    int32_t nElectricDamageTimeOut;
    uint8_t isDisplayPlayer;  // in play
    uint8_t isPlayerActivateLocked;
    int32_t nSavesUsed;
    uint8_t isSwimming, isUnderWater;
    uint8_t isWeaponsCarryOver;
    uint8_t isQuitComputer;
    int32_t eWeaponStatus;  // 0 idle, 1 started, 2 activating, 3 refused, 4 finished
    int32_t nGrenadeTickTime, nGrenadeHeldTime;
    float vMovementSpeedScale;
    uint8_t tStateContext[HUMANPLAYER_STATE_CONTEXT_SIZE];
    int32_t nSpeedHack;
    int32_t nPerfectShotTimer;
    uint8_t isPrintPlayerPosition, isInvisible, isInvincible, isUnlimitedAmmo;
    uint8_t isFire, isFirstFire;
    int32_t nJumpWaitTimer;
    float vCrossHairDamping;
    int32_t nTBATimeout;
    float vFatigue;
    QReference *ptBreatheQTaskRef, *ptBreatheStopQTaskRef;
    float vVisibilityGamma, vVisibilityMinimum, vVisibilityMaximum;
    uint8_t isResetVisibility;
    // Slot + 1 of each request, 0 none.
    int32_t nBeginSaveSlot, nLoadSlot, nSaveSlot, nQuickLoadSlot;
    QReference *ptSlideSoundQTaskRef, *ptActivateSoundQTaskRef;
    int32_t nRotationSampleTime;  // -1 none
    float vSampledViewAlpha, vSampledGamma;
    float vViewAlphaSpeed, vGammaSpeed;
    Real32x3 tGroundMoveSpeed;
    WeaponType* ptRestoreWeaponType;
    QReference* ptKillerQTaskRef;
    QReference* ptRunningSoundQTaskRef;
    WeaponType* ptDropWeaponType;
    int32_t nPickupItemID, nPickupItemValue;
    // Equipment the server granted while another weapon was in hand, taken
    // once the change to the knife is done.
    int32_t nEquipWeaponID, nEquipValue;
    int32_t isForceUpdate;
    int32_t isPickupRequest, isDropWeapon, isEquip;
    int32_t isAirborneProtected;
    int32_t isInsideC4BombArea;
    int32_t isWeaponActivated;
    ClientCompressionLoss tUpdateCompression;
    int32_t nBreathPhase, nBreathHoldTicks;
    LevelExpression DisableSpottedIncrease;
    // The crawl loop while crawling; weak and never saved.
    QReference* ptCrawlSoundQTaskRef;
};

inline HumanPlayer* HumanPlayer_Get(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
inline const HumanPlayer* HumanPlayer_Get(const QTask* task) { return reinterpret_cast<const HumanPlayer*>(task); }

void HumanPlayer_Open();
void HumanPlayer_Close();

QTaskType HumanPlayer_GetQTaskType();
// This machine's player, or null (a dedicated server has none).
QTask* HumanPlayer_GetQTask();
// The player under parent at position (may be null) and heading, dressed in
// the model and on the team, with its input child; context goes to the
// creation. Null when the task cannot be made.
QTask* HumanPlayer_New(QTask* parent, const Real64x3* position, float heading, const char* modelName, int32_t team,
                       void* context);
// Places the player at the spawn point with that id and restarts it standing.
void HumanPlayer_Spawn(QTask* player, int32_t spawnPointID);
// Back to standing after a teleport.
void HumanPlayer_GoToDefaultState(QTask* player);

// Save-slot requests, performed by the next delayed run.
void HumanPlayer_SetQuickLoadSlot(QTask* player, int32_t slot);
int32_t HumanPlayer_GetQuickLoadSlot(QTask* player, int32_t* slot);
void HumanPlayer_BeginSaveToSlot(QTask* player, int32_t slot);
void HumanPlayer_FinishSaveToSlot(QTask* player, int32_t slot);
void HumanPlayer_LoadFromSlot(QTask* player, int32_t slot);
void HumanPlayer_QuitComputer(QTask* player);
int32_t HumanPlayer_IsSaveAllowed(QTask* player);
// The map computer's battery, 0 to 1, from the saves left at the profile's difficulty.
float HumanPlayer_GetBatteryLevel(QTask* player);

int32_t HumanPlayer_IsInvisible();
int32_t HumanPlayer_IsInvincible();
int32_t HumanPlayer_isInPlay();
// True when this machine's player exists, is in play and stands outside every spawn area.
int32_t HumanPlayer_isInPlayOutsideSpawnArea();
ScriptValue HumanPlayer_isInPlayCB(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_isDeadCB(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_PrintUpdateStatsCB(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_DefineWeaponCycleCB(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_DefineAmmoLimitCB(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_DisableAllWeapons(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_EnableWeapon(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_GetPrimaryWeaponModel(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_GetPrimaryWeaponID(ScriptContext context, ScriptArgs* args);
int32_t HumanPlayer_GetConsoleID();
int32_t HumanPlayer_GetLogConsoleID();
float HumanPlayer_GetDeltaTranslationScale();
void HumanPlayer_IncreaseSpottedCount(QTask* player);

void HumanPlayer_SelectWeapon(QTask* player, int32_t flag);
void HumanPlayer_FillGameMessageUpdate(QTask* player, ClientUpdate* record);
// The ammunition limits of the player tuning: their count, and the ammunition
// id and maximum of entry index (below the count).
int32_t HumanPlayer_GetNumberOfAmmoLimits();
int32_t HumanPlayer_GetAmmoLimitID(int32_t index);
int32_t HumanPlayer_GetMaxAmmoLimit(int32_t index);

// Handlers.
void* HumanPlayer_CreateHandler(QTask* task, void* context);
void* HumanPlayer_RunHandler(QTask* task);
void* HumanPlayer_RunDelayedHandler(QTask* task);
void* HumanPlayer_DeleteHandler(QTask* task);
void* HumanPlayer_EnterHandler(QTask* task, void* context);
void* HumanPlayer_GetParameterListHandler(QTask* task, void* context);
void* HumanPlayer_UpdateInternalDataHandler(QTask* task, void* context);
void* HumanPlayer_UpdateInternalDataAfterLoadHandler(QTask* task);
void* HumanPlayer_RemoveDynCubeObjHandler(QTask* task, void* context);
void* HumanPlayer_HumanUpdateHandler(QTask* task, void* context);
void* HumanPlayer_GunPickupHandler(QTask* task, void* context);
// Clears the "allowed" word of an editor create request while a player exists.
void* HumanPlayer_DUVCreateHandler(QTask* task, void* context);
// Once per tick after the channels are taken (the per-tick update).
void HumanPlayer_Update(QTask* player);

// The tuning record, the two damage tables (the multiplayer one is also every
// remote human's), the ammunition limits and the weapon cycle.
extern HumanPlayerGeneral HumanPlayer_tGeneral;
extern HumanDamagePartData HumanPlayer_atDamagePartData[HUMANDAMAGE_NUM_PARTS];
extern HumanDamagePartData HumanPlayer_atDamagePartDataMultiplayer[HUMANDAMAGE_NUM_PARTS];
extern HumanPlayerAmmoLimit HumanPlayer_tAmmoLimit;
extern HumanPlayerWeaponCycle HumanPlayer_tWeaponCycle;
HumanDamagePartData* HumanPlayer_GetDamagePartDataMultiplayer();
// The object whose weapon hit killed the player, or null.
QTask* HumanPlayer_GetKillerQTask(const QTask* player);

// The lower-body state and upper-body action tables, and the animation slot
// each state plays (remote humans animate from the same table).
extern StateFn HumanPlayer_apfState[HUMANPLAYER_NUM_STATES];
extern StateFn HumanPlayer_apfExitState[HUMANPLAYER_NUM_STATES];
extern StateFn HumanPlayer_apfAction[HUMANPLAYER_NUM_ACTIONS];
extern StateFn HumanPlayer_apfExitAction[HUMANPLAYER_NUM_ACTIONS];
extern const int32_t HumanPlayer_atStateAnimData[HUMANPLAYER_NUM_STATES];
const int32_t* HumanPlayer_GetStateAnimData();
