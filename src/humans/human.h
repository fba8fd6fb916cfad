// Human type and record.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "game/missionscoresettings.h"
#include "multiplayer/clientupdate.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

// STAND-IN: the human's view task replaces this record of what the network
// reads of the view.
struct HumanViewState {
    Real64x3 vPosition;
    Real32x9 tOrientation;
    int32_t isZoomMode;
    float fZoom;  // 1 at the normal field of view
};

struct WeaponHandler;
struct WeaponType;

constexpr int32_t HUMAN_NUM_CHANNELS = 63;
// The input channel holding the numeric id of the weapon to select, as a real.
constexpr int32_t HUMAN_CHANNEL_SELECT_WEAPON = 13;

// STAND-IN: the human record replaces this, the part of a body that the
// network's update stream and the game's level change read and write.
// Position and world registration are those of the DynCubeObj base.
struct Human {
    DynCubeObj tDynCubeObj;
    uint8_t isDead;
    uint8_t isDisplay;  // isDisplayPlayer of a player, the in-play flag of a remote's last update
    uint8_t nState;
    uint8_t nSecondState;
    uint8_t bUpdateFlags;
    Real64x3 vNetworkPosition;  // of the last record applied to a remote
    Real32x3 vVelocity;
    float fAlpha, fAlphaSpeed, fGamma, fGammaSpeed;
    HumanViewState tView;
    ClientCompressionLoss tCompressionLoss;
    int32_t nLastUpdateStamp;  // of the last record applied to a remote
    int32_t nLastSmoothingTime;
    int32_t nUpdatesApplied;
    WeaponHandler* ptWeapon;  // the weapon inventory, a child task of the body; null none
    MissionStats tMissionStats;
    float avChannel[HUMAN_NUM_CHANNELS];
    // Of a player: the weapon the change-weapon action is to activate (-1
    // none), the weapon put away for the moment (binoculars, swimming), and
    // the editor's "Carry over weapons from previous mission".
    int32_t nChangeWeaponID;
    WeaponType* ptRestoreWeaponType;
    uint8_t isWeaponsCarryOver;
    // Of a player: the state of its pickup request (1 requested, 2 granted,
    // 3 refused), and equipment the server gave while another weapon was in
    // hand, taken once the change to the knife is done.
    int32_t eWeaponStatus;
    int32_t isEquipmentPending;
    int32_t nPendingWeaponID;
    int32_t nPendingRounds;
    // Of a remote: the ladder it climbs, as its activation gave it.
    int32_t nCurrentLadder;
    // The damage taken and the damage that kills.
    float fDamage;
    float fDamageLimit;
};

inline Human* Human_Get(QTask* task) { return reinterpret_cast<Human*>(task); }
inline const Human* Human_Get(const QTask* task) { return reinterpret_cast<const Human*>(task); }

// The in-play bit of an update's flags.
constexpr uint8_t HUMAN_UPDATE_FLAG_IN_PLAY = 1;

void Human_Open();
void Human_Close();

QTaskType Human_GetQTaskType();
// The human's statistics of the running mission.
MissionStats* Human_GetMissionStats(QTask* human);
QTaskEvent Human_GetUpdateAfterCarryOverQTaskEvent();
void Human_LockChannel(QTask* human);
void Human_UnlockChannel(QTask* human);
// Leaves the name as it is until the face variants exist.
void Human_MakeRandomFaceModel(char* modelName);
const Real64x3* Human_GetPos(const QTask* human);
int32_t Human_IsDead(const QTask* human);
// Puts the body on the side and dresses it with the model.
void Human_SetTeam(QTask* human, int32_t team, const char* modelName);
// Runs the death when the damage has reached the limit.
void Human_UpdateDie(QTask* human);
// Adds damage to a body part (0 to 16).
void Human_ResolveDamage(QTask* human, int32_t part, float damage);
// Alive again.
void Human_Revive(QTask* human);
// Plays one of the count sound names on the body.
void Human_HitSound(QTask* human, const char* const* soundNames, int32_t count);
// 4 fixed view override, 6 first-person follow, 7 third-person follow.
void Human_SetHumanCameraMode(QTask* human, int32_t mode);
