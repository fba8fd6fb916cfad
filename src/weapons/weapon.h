// Weapon handler and inventory.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct Human;
struct WeaponType;

struct AmmoType;
struct QReference;

constexpr int32_t WEAPON_SLOTS = 2;
constexpr int32_t WEAPON_SOUND_SEQUENCE = 10;
constexpr int32_t WEAPON_SOUND_NAME_SIZE = 32;

// Handler status values.
constexpr int32_t WEAPON_STATUS_READY = 0;
constexpr int32_t WEAPON_STATUS_FIRED = 1;
constexpr int32_t WEAPON_STATUS_SUCCESSION = 2;
constexpr int32_t WEAPON_STATUS_BUSY = 3;
constexpr int32_t WEAPON_STATUS_EMPTY = 4;
constexpr int32_t WEAPON_STATUS_WAIT_SERVER = 5;
constexpr int32_t WEAPON_STATUS_COOKED = 6;

// One per weapon type, in weapon-id order, so an item's position is its id.
struct WeaponItem {
    int32_t anClip[WEAPON_SLOTS];  // rounds in the clip per fire slot
    WeaponType* ptWeaponType;
    int32_t iWeaponTypeID;
    int32_t iFireMode;  // 0..2
    uint8_t isActive;  // carried
    uint8_t isLaserDotOn;
};

// One per ammunition type: the pool and its limit (-1: unlimited).
struct AmmoItem {
    int32_t nAmmoCount;
    int32_t nAmmoLimit;
    AmmoType* ptAmmoType;
    int32_t iAmmoTypeID;
};

// A carried weapon's slot: clip and pool with the type's per-round facts.
struct FireTypeAmmoInfo {
    AmmoType* ptAmmoType;  // null: none
    int32_t nClip;
    int32_t nPool;
    int32_t nBulletsPerRound;
    int32_t nRoundsPerClip;
};

struct WeaponSlotState {
    int32_t isFiring;
    int32_t isPressed;
    int32_t isReleased;
    int32_t nPressTick;
    int32_t nLastFireTick;
    int32_t nShownClip;
    int32_t nShotsInSuccession;
};

struct WeaponSoundEntry {
    QReference* ptSound;
    char zName[WEAPON_SOUND_NAME_SIZE];
    float fStopTime;
    int32_t isStarted;
};

struct WeaponHandler {
    QTask tQTask;
    WeaponItem* ptHudItem;
    WeaponItem* ptCurrent;
    int32_t iActiveWeapon;
    int32_t iLastSlot;
    int32_t nStatus;
    int32_t isUnlimitedAmmo;
    int32_t isAutomaticFire;
    int32_t nTotalRoundsFired;
    int32_t nBusyTicks;
    float fKickDamping, fCrosshairDamping, fKickAlpha, fKickGamma;
    int32_t eTeam;
    QReference* ptOperator;
    float fHitProbability;
    WeaponSlotState atSlot[WEAPON_SLOTS];
    int32_t nOverlayStatus;
    QTask* ptOverlay;
    char azSound[2][WEAPON_SOUND_NAME_SIZE];  // what each channel plays; empty: nothing
    // Both lists are allocated once at creation, sized to the defined types.
    WeaponItem* patWeapon;
    int32_t nWeaponItems;
    AmmoItem* patAmmo;
    int32_t nAmmoItems;
    QReference* ptGunShot;
    QReference* ptLaserDot;
    int32_t isThermoVision;
    WeaponSoundEntry atSoundSequence[WEAPON_SOUND_SEQUENCE];
    int32_t nSoundSequence;
    int32_t isCookGrenade;
    int32_t nCookTicks;
    int32_t nAutoFireTicks;
    int32_t iOwnerLevelID;
    int32_t isKickBack;
    int32_t isMayFire;
    int32_t aisBurstContinue[WEAPON_SLOTS];
    // The object number of the last fire message applied to each slot: a
    // projectile made on the release carries it.
    uint8_t anObjectNumber[WEAPON_SLOTS];
};

// A weapon message as the handler applies it (fire, release, reload, zoom or
// activate); the fields a kind does not use stay 0.
struct WeaponMessage {
    int32_t iWeaponID;
    int32_t iSlot;
    int32_t iFireMode;
    int32_t nTicksHeld;
    uint8_t nObjectNumber;
    Real64x3 vPosition;  // world units
    Real32x9 tOrientation;
    float fZoom;
    char zWeaponID[32];
    int32_t nTimeStamp;  // the sender's session time, from the header; 0 when not sent
};

// What an owner answers for "Weapon_GetParentParameters".
struct WeaponParentParameters {
    Real64x3 vPosition;
    Real32x9 tOrientation;
    int32_t isSpread;
};

// Contexts of the fire types' release, zoom and switch handlers.
struct WeaponReleaseContext {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    Human* ptOperator;
    Real64x3 vPosition;
    Real32x9 tOrientation;
    Real32x3 vMovement;
    int32_t nTicksHeld;
    QTask* ptParameters;
    WeaponType* ptWeaponType;
    int32_t nShotsInSuccession;
    int32_t nRoundsUsed;
    int32_t nDelayTicks;
    int32_t anUnused[2];
    uint8_t nObjectNumber;  // of the slot's last fire message
};
struct WeaponZoomContext {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    QTask* ptParameters;
    float fZoom;
};
struct WeaponSwitchContext {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    WeaponType* ptNew;
    WeaponType* ptOld;
};

void Weapon_Open();
void Weapon_Close();

QTaskType Weapon_GetQTaskType();
// Creates the handler as the owner's child, with an item per defined weapon
// and ammunition type.
WeaponHandler* Weapon_New(QTask* owner, int32_t ownerLevelID = -1);

// The weapon events; each travels as its game message ("WSFR", "WSRS",
// "WSRL", "WSZM", "WSAT"), which this module registers with the session manager.
QTaskEvent Weapon_GetFireQTaskEvent();
QTaskEvent Weapon_GetReleaseQTaskEvent();
QTaskEvent Weapon_GetReloadQTaskEvent();
QTaskEvent Weapon_GetZoomQTaskEvent();
QTaskEvent Weapon_GetActivateQTaskEvent();
QTaskEvent Weapon_GetDeActivateQTaskEvent();
// "Weapon_CreateProjectile", answered by projectile types at type level.
QTaskEvent Weapon_GetCreateProjectileQTaskEvent();
// Its context: what the gun or the launcher hands the projectile type.
struct ProjectileRequest {
    QTask* ptTarget;  // the shooter's current target, or null
    QTask* ptOperator;  // the human firing, or null
    WeaponHandler* ptHandler;
    QTask* ptOwner;  // the handler's owner
    const Real64x3* pvPosition;  // launch point
    Real32x3 vMovement;  // the operator's movement this tick, units per tick
    const Real32x9* pmAim;
    const Real32x9* pmOrientation;  // of the projectile
    float fSpeed;  // metres per second
    float fRange;  // metres
    int32_t nTicksHeld;
    int32_t nFuse;  // ticks
    uint8_t nObjectNumber;
    WeaponType* ptWeaponType;
    AmmoType* ptAmmoType;  // or null
    QTask* ptParameters;  // the projectile type's parameter task
    int32_t nFireTimeStamp;  // of the shot's fire message; 0 for a shot of this machine
};
// Owner events.
QTaskEvent Weapon_GetGetParentParametersQTaskEvent();
QTaskEvent Weapon_GetGetWeaponPrecisionQTaskEvent();
QTaskEvent Weapon_GetGetWeaponObjectQTaskEvent();
// Context of "GetWeaponObject": the owner answers its index-th weapon model.
struct WeaponObjectRequest {
    QTask* ptObject;  // out; null when there are fewer
    int32_t nIndex;
    int32_t isFirstPerson;  // out: the model of the first-person view
};
QTaskEvent Weapon_GetPositionOverlayQTaskEvent();
// Sizes of the weapon messages. Each starts with a 20-byte header: code, time
// stamp, 8 owner NetworkID, 12 level task id of a gun holder, 16 u8
// owner-is-player flag.
constexpr int32_t WEAPON_WSFR_SIZE = 48;  // 20 u8 weapon type id, 21 u8 fire slot, 23 u8 object number
constexpr int32_t WEAPON_WSRS_SIZE = 68;
constexpr int32_t WEAPON_WSRL_SIZE = 20;
constexpr int32_t WEAPON_WSZM_SIZE = 24;
constexpr int32_t WEAPON_WSAT_SIZE = 52;
// The size of a weapon message of the code, 0 for any other code.
int32_t Weapon_GetMessageSize(int32_t code);
// Orientation as three angles on the wire; a degenerate or non-finite matrix
// packs as (0, 0, 0), non-finite angles unpack as the identity.
void Weapon_PackOrientation(const Real32x9* orientation, float angles[3]);
void Weapon_UnPackOrientation(const float angles[3], Real32x9* orientation);
// Writes the message of the code (header and body, unwritten bytes 0) into
// out, which holds at least the code's size; the size written, 0 for another code.
int32_t Weapon_WriteMessage(WeaponHandler* handler, int32_t code, const WeaponMessage* message, uint8_t* out);
// On the server: whether a weapon message a player sent (the message without
// its envelope) may be applied and relayed, checked against the sender's own
// body; a refusal names its reason. Messages of this machine always pass.
int32_t Weapon_IsRemoteEventAllowed(const uint8_t* message, int32_t size, int32_t sender, const char** reason);
// On the server: whether a player's shot (WSFR without its envelope) goes off
// on the server's copy of his weapon now: rounds in it and not busy. Other
// messages, and shots the event checks refuse for other reasons, pass.
int32_t Weapon_IsRemoteFireReady(const uint8_t* message, int32_t size, int32_t sender, const char** reason);
// The fire origin may lie this far from the sender's eye: 4 m.
constexpr double WEAPON_MAX_FIRE_OFFSET = 16384.0;

// What a fire type's "Weapon_Fire" handler gets for one applied shot: the
// inputs, then the outputs the handler presets.
struct WeaponFireContext {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    Human* ptOperator;  // null without operator
    Real64x3 vPosition;  // world units
    Real32x9 tOrientation;
    Real32x3 vMovement;
    int32_t nTicksHeld;  // 0..255
    uint8_t nObjectNumber;
    QTask* ptParameters;  // the slot's parameter object
    WeaponType* ptWeaponType;
    int32_t nShotsInSuccession;
    int32_t nRoundsUsed;
    int32_t nDelayTicks;
    float fKickDamping;
    float fCrosshairDamping;  // preset 1.0
    float fKickAlpha;
    float fKickGamma;
    int32_t nFireTimeStamp;  // the session time of the shot's message; 0 for a shot of this machine
};

// Links the weapon events to the forms of the game mode (0 single player).
void Weapon_InitHandlers();

// Setup.
void Weapon_SetHumanOperator(WeaponHandler* handler, QTask* human);
QTask* Weapon_GetHumanOperator(WeaponHandler* handler);
void Weapon_SetTeam(WeaponHandler* handler, int32_t team);
int32_t Weapon_GetTeam(WeaponHandler* handler);
void Weapon_SetUnlimitedAmmoStatus(WeaponHandler* handler, int32_t flag);
int32_t Weapon_GetUnlimitedAmmoStatus(WeaponHandler* handler);
void Weapon_SetWeaponHitProbability(WeaponHandler* handler, float probability);
float Weapon_GetWeaponHitProbability(WeaponHandler* handler);
int32_t Weapon_SetStatus(WeaponHandler* handler, int32_t status);
int32_t Weapon_GetStatus(WeaponHandler* handler);
int32_t Weapon_SetKickBack(WeaponHandler* handler, float alpha, float gamma, float kickDamping, float crosshairDamping);
void Weapon_GetKickBack(WeaponHandler* handler, float* alpha, float* gamma, float* kickDamping,
                        float* crosshairDamping);
int32_t Weapon_IsKickBack(WeaponHandler* handler);
void Weapon_ResetKickBack(WeaponHandler* handler);

// Inventory; weapons are named by their id text, ammunition by its id text.
WeaponItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* handler, const char* weaponID);
// The item of a defined weapon type.
WeaponItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* handler, const WeaponType* type);
AmmoItem* Weapon_GetAmmoTypeItemFromAmmoType(WeaponHandler* handler, const char* ammoID);
int32_t Weapon_GetWeaponTypeIndexFromWeaponTypeItem(WeaponHandler* handler, const WeaponItem* item);
WeaponItem* Weapon_GetWeaponTypeItemFromIndex(WeaponHandler* handler, int32_t index);
WeaponItem* Weapon_GetCurrentWeaponTypeItem(WeaponHandler* handler);
WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* handler);
int32_t Weapon_GetActiveFireMode(WeaponHandler* handler);
QTask* Weapon_GetGunShotQTask(WeaponHandler* handler);
void Weapon_SetStatusDisplayWeaponType(WeaponHandler* handler, const char* weaponID);
WeaponType* Weapon_GetStatusDisplayWeaponType(WeaponHandler* handler);
// 1 when the weapon was not carried before.
int32_t Weapon_EnableWeaponType(WeaponHandler* handler, const char* weaponID, int32_t giveAmmo);
void Weapon_DisableWeaponType(WeaponHandler* handler, const char* weaponID, int32_t emptyPools);
int32_t Weapon_IsWeaponTypeEnabled(WeaponHandler* handler, const char* weaponID);
void Weapon_DisableAllWeaponTypes(WeaponHandler* handler);
void Weapon_ClearAllWeapons(WeaponHandler* handler);
void Weapon_ActivateAllWeapons(WeaponHandler* handler);
void Weapon_AddAmmoForWeapon(WeaponHandler* handler, const char* weaponID, int32_t slot0, int32_t slot1);
void Weapon_SetAmmoForWeapon(WeaponHandler* handler, const char* weaponID, int32_t clip, int32_t slot0,
                             int32_t slot1);
void Weapon_AddAmmoToAmmoType(WeaponHandler* handler, const char* ammoID, int32_t count);
void Weapon_LimitAmmoType(WeaponHandler* handler, const char* ammoID, int32_t limit);
void Weapon_SubtractAmmoFromActiveWeapon(WeaponHandler* handler, int32_t slot, int32_t count);
int32_t Weapon_GetAmmoAvailableForActiveWeapon(WeaponHandler* handler, int32_t slot);
void Weapon_GetFireTypeAmmoInfo(WeaponHandler* handler, int32_t slot, FireTypeAmmoInfo* info);
void Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(WeaponHandler* handler, const WeaponItem* item, int32_t slot,
                                                  FireTypeAmmoInfo* info);
int32_t Weapon_IsWeaponSelectable(WeaponHandler* handler, const char* weaponID);
int32_t Weapon_IsWeaponSelectable(WeaponHandler* handler, const WeaponType* type);
// The next carried weapon of a category after the given one (from the start for none).
WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler* handler, int32_t category,
                                                        const WeaponType* after);
WeaponItem* Weapon_GetWeaponTypeItemFromCategory(WeaponHandler* handler, int32_t category);
int32_t Weapon_IsActiveWeaponMissileLauncher(WeaponHandler* handler);
float Weapon_GetSummedMovementSlowDown(WeaponHandler* handler);
int32_t Weapon_IsThermoVisionActive(WeaponHandler* handler);
void Weapon_SetThermoVision(WeaponHandler* handler, int32_t flag);
// The shop and inventory line of the category's first carried weapon.
void Weapon_CategoryDescription(WeaponHandler* handler, int32_t category, char* out, int32_t size);
// Whether a weapon of type's category is held with full ammunition.
int32_t Weapon_IsInInventoryAndFull(WeaponHandler* handler, WeaponType* type, int32_t isAmmoPurchase, int32_t slot);
void Weapon_UpdateOwnersMissionScoreShots(WeaponHandler* handler, int32_t slot, int32_t rounds);

// Sounds. On a server the sound back end is inert: a sound ends as soon as it
// is started, so the sequence moves on one entry per tick.
void Weapon_PlaySound(WeaponHandler* handler, int32_t channel, const char* name);
void Weapon_StopSound(WeaponHandler* handler, int32_t channel);
void Weapon_StopAllSound(WeaponHandler* handler);
void Weapon_AddSoundToSoundSequence(WeaponHandler* handler, const char* name, float stopTime);
void Weapon_DeleteFirstSoundInSoundSequence(WeaponHandler* handler);
void Weapon_ClearSoundSequence(WeaponHandler* handler);
void Weapon_MaintainSoundSequence(WeaponHandler* handler);

// Scope overlay: 0 none, 2 shown.
void Weapon_SetOverlayStatus(WeaponHandler* handler, int32_t status);
int32_t Weapon_GetOverlayStatus(WeaponHandler* handler);
void Weapon_SetOverlayQTask(WeaponHandler* handler, QTask* overlay);
QTask* Weapon_GetOverlayQTask(WeaponHandler* handler);
void Weapon_SetOverlaySprite(WeaponHandler* handler, QTask* sprite);
void Weapon_RemoveOverlaySprite(WeaponHandler* handler);

// The firing road.
void Weapon_Fire(WeaponHandler* handler, int32_t slot);
void Weapon_ReleaseFire(WeaponHandler* handler, int32_t slot);
void Weapon_UpdateStatus(WeaponHandler* handler);
void Weapon_Reload(WeaponHandler* handler);
void Weapon_Zoom(WeaponHandler* handler, float zoom);
void Weapon_Activate(WeaponHandler* handler, const char* weaponID, int32_t isLocal);
// Hands a built message to the handler's event (single player: at once).
void Weapon_SendWeaponEvent(WeaponHandler* handler, QTaskEvent event, WeaponMessage* message);
// The per-tick step: the run-delayed pass calls it after the owner's update.
void Weapon_RunStep(WeaponHandler* handler);

void* Weapon_SingleFireHandler(QTask* task, void* message);
void* Weapon_SingleReleaseHandler(QTask* task, void* message);
void* Weapon_SingleReloadHandler(QTask* task, void* message);
void* Weapon_SingleZoomHandler(QTask* task, void* message);
void* Weapon_SingleActivateHandler(QTask* task, void* message);
void* Weapon_SingleDeActivateHandler(QTask* task, void* message);
// The network forms: the context is the session's game-message context, and
// the packet it holds is read field by field; a short or foreign one is dropped.
void* Weapon_MultiFireHandler(QTask* task, void* context);
void* Weapon_MultiReleaseHandler(QTask* task, void* context);
void* Weapon_MultiReloadHandler(QTask* task, void* context);
void* Weapon_MultiZoomHandler(QTask* task, void* context);
void* Weapon_MultiActivateHandler(QTask* task, void* context);
void* Weapon_MultiDeActivateHandler(QTask* task, void* context);
