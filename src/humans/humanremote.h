// Remote humans: the body of a player whose input runs on another machine,
// steered by the player-update records of its owner through two smoothing
// splines, and the server's hits on it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "humans/human.h"
#include "humans/clientupdaterecord.h"
#include "humans/spline.h"

struct BoneRecord;
struct ExplosionHitInfo;
struct WeaponHitInfo;

// The lower-body states and upper-body actions a record may name.
constexpr int32_t HUMANREMOTE_MAX_STATE = 108;
constexpr int32_t HUMANREMOTE_MAX_ACTION = 12;
// A record names no state or action with this byte.
constexpr uint8_t HUMANREMOTE_NONE = 255;
// Kinds of the damage and kill messages.
constexpr int32_t HUMANREMOTE_KIND_BULLET = 0;
constexpr int32_t HUMANREMOTE_KIND_EXPLOSION = 1;
constexpr int32_t HUMANREMOTE_KIND_FALL = 2;
constexpr int32_t HUMANREMOTE_KIND_CLOSE_COMBAT = 3;
constexpr int32_t HUMANREMOTE_KIND_MINE = 4;
constexpr int32_t HUMANREMOTE_KIND_MINE_FIELD = 5;
// Ticks the radio marker shows after a radio message.
constexpr int32_t HUMANREMOTE_RADIO_TICKS = 100;
// Sizes of the damage and kill messages.
constexpr int32_t HUMANREMOTE_DAMG_SIZE = 64;
constexpr int32_t HUMANREMOTE_KILL_SIZE = 32;

struct HumanRemote {
    Human tHuman;
    Spline tPositionSpline;     // units
    Spline tOrientationSpline;  // x pitch, y 0, z heading, radians
    Real64x3 tLastPosition;     // of the last record
    Real64x3 tLastOrientation;  // pitch, 0, heading of the last record
    int32_t nNetworkState;      // -1 none
    int32_t nAppliedState;
    int32_t nNetworkAction;  // -1 none
    int32_t nAppliedAction;
    float vTwist;  // smoothed pitch bending the back
    uint8_t isInPlay;
    uint8_t isSwimming;
    int32_t nLastStamp;  // -1 none
    int32_t nRadioTimer;
    int32_t nRadioTimerStart;
    int32_t nLadder;     // level task id of the ladder climbed, -1 none
    int32_t nLastMoved;  // Timer_Read of the last record that moved
    ClientCompressionLoss tCompressionLoss;
    int32_t nElectricDamageTimeOut;  // ticks until a fence may hurt the body again
    // The path check of the last record filled in the update pass numbered
    // nBlockedPass (0: none): its ends, pose and answer.
    uint32_t nBlockedPass;
    Real64x3 vBlockedFrom, vBlockedTo;
    int32_t nBlockedPose;
    uint8_t isBlockedAnswer;
};

inline HumanRemote* HumanRemote_Get(QTask* task) { return reinterpret_cast<HumanRemote*>(task); }
inline const HumanRemote* HumanRemote_Get(const QTask* task) { return reinterpret_cast<const HumanRemote*>(task); }

void HumanRemote_Open();
void HumanRemote_Close();
QTaskType HumanRemote_GetQTaskType();

// The body of a remote player under parent at position and heading, dressed in
// the model (a network game swaps an unusable one for the team's default);
// createArgs is the human's creation record and may be null.
QTask* HumanRemote_New(QTask* parent, const Real64x3* position, float heading, const char* modelName, int32_t team,
                       void* createArgs);
// Takes a received record: its message's time stamp and the average time
// between the owner's records (ms).
void HumanRemote_HandleUpdate(QTask* remote, const ClientUpdate* record, int32_t timeStamp, int32_t interval);
// Bytes 4 to 28 of a record from the splines; the caller writes the id.
void HumanRemote_FillGameMessageUpdate(QTask* remote, ClientUpdate* record);
// Around a pass that fills every body's record for many receivers while the
// world stands still: a body's path is then checked once for all of them.
void HumanRemote_BeginUpdatePass();
void HumanRemote_EndUpdatePass();
// How long the splines take to reach a key, from the average interval (ms).
int32_t HumanRemote_GetSplineTime(int32_t interval);
// The age of a message (ms), 0 for one from the future.
int32_t HumanRemote_GetNetTime(int32_t timeStamp);
// out = position + velocity (units per ms) × (age + duration).
void HumanRemote_ExtrapolatePos(Real64x3* out, const Real64x3* position, const Real64x3* velocity, int32_t age,
                                int32_t duration);
// Follows the position spline unless a wall stands between the last record
// and it; skipTrace moves without looking.
void HumanRemote_MoveInWorld(QTask* remote, int32_t skipTrace);
// Both splines at rest at the position and heading now, the last position there.
void HumanRemote_RestartSplines(QTask* remote, const Real64x3* position, float heading);
// The server has put the body in the world (a spawn): it faces its heading
// and its eye stands there now, so that what its player does before the
// body's next tick (a first shot) is judged from where the body is.
void HumanRemote_SettleView(QTask* remote);
// Alive, in the world, and no moving record for more than that many seconds.
int32_t HumanRemote_IsIdleFor(QTask* remote, int32_t seconds);
void HumanRemote_SetRadioTimer(QTask* remote, int32_t ticks);
// The shared per-tick update: ground light, body, view, animation, water.
void HumanRemote_Update(QTask* remote);
// Whether the last record had its owner in play.
int32_t HumanRemote_IsInPlay(const QTask* remote);
ClientCompressionLoss* HumanRemote_GetCompressionLoss(QTask* remote);

// Handlers.
void* HumanRemote_CreateHandler(QTask* remote, void* context);
void* HumanRemote_RunHandler(QTask* remote);
void* HumanRemote_RunDelayedHandler(QTask* remote);
void* HumanRemote_EnterHandler(QTask* remote, void* context);
void* HumanRemote_DeleteHandler(QTask* remote);
void* HumanRemote_UpdateInternalDataHandler(QTask* remote, void* context);
void* HumanRemote_RemoveDynCubeObjHandler(QTask* remote, void* context);
void* HumanRemote_HumanUpdateHandler(QTask* remote, void* context);
// On the host: damage to a living body in the world, the damage message to
// the victim (and a bullet's or stab's attacker), and the kill message to the
// host's own server role when it dies. Elsewhere nothing.
void* HumanRemote_WeaponHitHandler(QTask* remote, void* context);
void* HumanRemote_ExplosionHitHandler(QTask* remote, void* context);
// On the server: a live fence's shock, decided here and sent to the body's
// client in a damage message; once per electric time-out.
void* HumanRemote_ElectricDamageHandler(QTask* remote, void* context);
// The damage message, field by field, little-endian; the hit point and the
// direction only when given (else those bytes stay 0).
void HumanRemote_WriteDamageMessage(uint8_t* out, int32_t time, float damage, int32_t part, int32_t kind,
                                    int32_t victimID, int32_t attackerID, const Real64x3* point,
                                    const Real32x3* direction);
// The kill message, field by field, little-endian.
void HumanRemote_WriteKillMessage(uint8_t* out, int32_t time, int32_t attackerID, int32_t victimID, int32_t part,
                                  int32_t kind, int32_t weaponID, int32_t isSpawnKill);
// The kind of an explosion's messages: mine, mine field or another explosion.
int32_t HumanRemote_GetExplosionKind(const ExplosionHitInfo* explosion);
// A flash-bang blinds only the player's own machine.
void* HumanRemote_FlashBangHandler(QTask* remote, void* context);
void* HumanRemote_DrawComputerObjectHandler(QTask* remote, void* context);
void HumanRemote_DrawTextAboveHead(QTask* remote);

// The bone callbacks that bend the back by the view pitch.
void HumanRemote_LowerBackCallback(QTask* remote, BoneRecord* parent, BoneRecord* bone);
void HumanRemote_UpperBackCallback(QTask* remote, BoneRecord* parent, BoneRecord* bone);
void HumanRemote_ShouldersCallback(QTask* remote, BoneRecord* parent, BoneRecord* bone);
