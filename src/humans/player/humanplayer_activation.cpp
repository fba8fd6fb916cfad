/*
 * Turns the player's activate input into actions on switches, doors, cabinets, wires, ladders and
 * fences, and carries the body through the climbs and wire slides that follow.
 * HumanPlayer_InitActivate takes the evaluated activate task and locks activation; for ladders,
 * fences and wires it only raises an isInit flag, which the climb routine consumes on a later call
 * to place the body, lock it with ClimbLock and change state. A matching isDeInit flag, or
 * LeaveWire for wires, undoes the lock with ClimbUnlock. In network games switches, doors, ladders
 * and fall damage go out as ACTI and DAMG messages rather than being applied here. The same file
 * handles in-air steering and landing damage, opening the map computer, counting the player inside
 * activation areas and sending AI noise events.
 */
#include "humans/player/humanplayer_activation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/humanai.h"
#include "level/gamematerial.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "objects/door.h"
#include "objects/ladder.h"
#include "objects/switch.h"
#include "objects/wire.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefsound.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"

namespace {

// Taken from the vertical speed once on every call of HumanPlayer_InAirControl, before the input
// push is added.
constexpr float kGravity = 84.74169f;  // units per tick per tick
// Land turns a speed in units per tick into m/s by multiplying by 30 and dividing by 4096; for
// example, 2253 units per tick gives 2253 * 30 / 4096 = 16.5 m/s, which is exactly the damage
// threshold.
constexpr double kTicksPerSecond = 30.0;
constexpr double kUnitsPerMetre = 4096.0;
constexpr double kFallDamageSpeed = 16.5;  // m/s
// Damage is (v - 16.5) * 0.07 of vMaxDamage; landing at 20.5 m/s gives 4 * 0.07 = 0.28 of the
// maximum.
constexpr double kFallDamagePerMetrePerSecond = 0.07;
// The view kick grows linearly up to this speed: at 4 m/s it is half of kImpactKick (-512), and
// from 8 m/s on it is the full kick.
constexpr float kFullImpactSpeed = 8.0f;  // m/s
constexpr float kImpactKick = -1024.0f;
constexpr int32_t kLandingPart = HUMANDAMAGE_PART_CHEST;
constexpr float kNoiseRadius = 20480.0f;
constexpr float kLandingNoiseRadius = 16384.0f;
constexpr int32_t kNoiseFlags = 1090;
// Eight times kRung; a mount at the top moves the body by this amount along +z.
constexpr float kLadderTopDrop = -9830.4f;
// In double: the float rung would cut a whole number of rungs to one less.
constexpr double kRung = 1228.8;
// A mount from the top starts at rungs - 6, and FirstRung never goes above that same step.
constexpr int32_t kLadderTopRungs = 6;
constexpr int32_t kLadderBottom = 2, kLadderTop = 3;
constexpr int32_t kClimbCamera = 3, kNormalCamera = 1;
constexpr int32_t kComputerAction = 8;

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

State* MachineOf(QTask* player) { return &Human_Get(player)->tState; }

// Only the body's tState machine is driven here; the map computer uses the Action machine instead.
void ChangeState(QTask* player, int32_t state) { HumanPlayer_ChangeState(MachineOf(player), state, player); }

bool Held(const Human* h, int32_t channel) { return h->avChannel[channel] != 0.0f; }
// True only on the first tick the channel goes non-zero, so holding the button down does not fire
// again.
bool Pressed(const Human* h, int32_t channel) { return Held(h, channel) && h->avLastChannel[channel] == 0.0f; }

bool IsOfType(const QTask* task, QTaskType type) {
    // False for a null task or for an undefined type, so callers can pass a type lookup's result
    // straight in.
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// Undoes the lock taken in HumanPlayer_InitActivate and forgets the object; used wherever nothing
// will carry the activation any further.
void Release(QTask* player) {
    Human_UnlockActivate(player);
    Human_SetActivateTask(player, nullptr);
}

Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }
const Real32x9* OrientationOf(QTask* task) { return &ModelObj_Get(task)->mOrientation; }

float HeadingOf(const Real32x9* orientation) {
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(orientation, &alpha, &beta, &gamma);
    // Only the third of the three angles is used as the heading.
    return gamma;
}

// The offset from origin expressed in the frame's axes (its columns).
Real64x3 InFrame(const Real32x9* frame, const Real64x3& origin, const Real64x3& point) {
    const Real64x3 d{point.x - origin.x, point.y - origin.y, point.z - origin.z};
    Real64x3 local;
    // The transpose undoes the frame's rotation when the frame is a pure rotation, so FromFrame(f,
    // o, InFrame(f, o, p)) returns p.
    Real32x9_MulTransposedReal64x3(&local, frame, &d);
    return local;
}

Real64x3 FromFrame(const Real32x9* frame, const Real64x3& origin, const Real64x3& local) {
    Real64x3 turned;
    Real32x9_MulReal64x3(&turned, frame, &local);
    return Real64x3{origin.x + turned.x, origin.y + turned.y, origin.z + turned.z};
}

void ZeroSpeeds(Human* h) { h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = Real32x3{}; }

// The body put where a climb holds it, still and facing the heading.
void PlaceForClimb(QTask* player, const Real64x3& at, float heading) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human_PopPosition(player, &at);
    // Ground, impact and sliding speeds are cleared so that no earlier motion carries into the
    // climb.
    p->tGroundMoveSpeed = Real32x3{};
    ZeroSpeeds(&p->tHuman);
    Human_PopOrientation(player, heading);
}

// The object a climb starts on, its start flag cleared; null, with the
// activation let go, when the object is gone.
QTask* TakeClimbObject(QTask* player, uint8_t* startFlag) {
    *startFlag = 0;
    // The start flag is already cleared, so a missing object ends the attempt after one call
    // rather than retrying on every tick.
    QTask* object = Human_GetActivateTask(player);
    if (!object) Release(player);
    return object;
}

// Body, view and actions held still while a climb carries the body.
void ClimbLock(QTask* player) {
    Human* h = Human_Get(player);
    Human_LockActivate(player);
    Human_LockOrientation(player);
    if (h->ptHumanView) {
        HumanView_LockOrientation(h->ptHumanView);
        HumanView_ClearOrientation(h->ptHumanView);
    }
    Human_DisableCollision(player);
    Human_DisableShadow(player);
    Human_SnapFromGround(player);
    Human_DisableDeltaTranslationScale(player);
    Human_SetHumanCameraMode(player, kClimbCamera);
    HumanPlayer_LockAction(player);
}

// Reverses ClimbLock step by step; the view's ClearOrientation and SnapFromGround have no
// counterpart here.
void ClimbUnlock(QTask* player) {
    Human* h = Human_Get(player);
    Human_UnlockActivate(player);
    Human_UnlockOrientation(player);
    if (h->ptHumanView) HumanView_UnlockOrientation(h->ptHumanView);
    Human_EnableShadow(player);
    Human_EnableCollision(player);
    Human_EnableDeltaTranslationScale(player);
    Human_SetHumanCameraMode(player, kNormalCamera);
    HumanPlayer_UnlockAction(player);
}

// The place in the list that Ladder_GetLadder answers for this ladder; -1 none.
int32_t LadderIndex(QTask* ladder) {
    // The scan stops at the first null; the index found is sent as the value of a network ladder
    // message, and -1 when the ladder is not in the list.
    for (int32_t i = 0;; ++i) {
        QTask* l = Ladder_GetLadder(i);
        if (!l) return -1;
        if (l == ladder) return i;
    }
}

// The rung the body mounts from below: its height over the foot in whole
// rungs, one more for a swimmer, kept where six rungs remain above.
int32_t FirstRung(double bodyZ, double bottomZ, double topZ, int32_t rungs, bool isSwimming) {
    // Clamping first handles a top below the bottom. Example: bottom 0, top 12288 (10 rungs), body
    // at 3000 gives 3000 / 1228.8 = 2.44, so step 2, or 3 for a swimmer; highest is 10 - 6 = 4. A
    // body at 9000 would give step 7, which is cut back to 4.
    const double z = std::clamp(bodyZ, std::min(bottomZ, topZ), std::max(bottomZ, topZ));
    int32_t step = static_cast<int32_t>((z - bottomZ) / kRung) + (isSwimming ? 1 : 0);
    // A ladder under six rungs has no rung to climb to: it is mounted at its foot.
    const int32_t highest = std::max(0, rungs - kLadderTopRungs);
    return std::clamp(step, 0, highest);
}

void StartLadder(QTask* player, QTask* ladder) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Real64x3 bottom, top, localBottom, localTop;
    GameFunctions_GetMagicVertex(&bottom, ladder, kLadderBottom);
    GameFunctions_GetMagicVertex(&top, ladder, kLadderTop);
    GameFunctions_GetMagicVertexLocal(&localBottom, ladder, kLadderBottom);
    GameFunctions_GetMagicVertexLocal(&localTop, ladder, kLadderTop);
    // The ladder's own count allows for the vertices' float rounding.
    const QTaskType ladderType = Ladder_GetQTaskType();
    const bool isLadder = ladderType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(ladder->nType, ladderType);
    const int32_t rungs =
        isLadder ? Ladder_Get(ladder)->nSteps : static_cast<int32_t>(std::fabs(localBottom.z - localTop.z) / kRung);
    // Turned half a circle from the ladder's own heading.
    const float heading = HeadingOf(OrientationOf(ladder)) + REAL32_PI;
    if (p->isLadderActivateTop) {
        PlaceForClimb(player, top, heading);
        // Mounting from the top starts six rungs below the top rung; a ladder with fewer than six
        // rungs starts at step 0.
        p->nCurrentStep = std::max(0, rungs - kLadderTopRungs);
        const Real32x3 up{0, 0, 1};
        Human_MoveFree(player, kLadderTopDrop, &up, 1);
    } else {
        const int32_t step = FirstRung(PositionOf(player)->z, bottom.z, top.z, rungs, p->isSwimming != 0);
        // The body is set that share of the way from the bottom vertex to the top one; with 10
        // rungs and step 2 it is placed 0.2 of the way up. With 0 rungs the share is 0, which is
        // the foot.
        const double share = rungs > 0 ? double(step) / double(rungs) : 0.0;
        const Real64x3 at{bottom.x + (top.x - bottom.x) * share, bottom.y + (top.y - bottom.y) * share,
                          bottom.z + (top.z - bottom.z) * share};
        PlaceForClimb(player, at, heading);
        p->nCurrentStep = step;
    }
    // Clearing the init flag makes later calls of HumanPlayer_ClimbLadder wait for
    // isDeInitClimbLadder instead of starting the climb again.
    p->isInitClimbLadder = 0;
    p->isClimbLadder = 1;
    ClimbLock(player);
    p->nSteps = rungs;
    Human_AttachToTask(player, ladder, PositionOf(ladder), OrientationOf(ladder));
    // 46 after a mount from the top, 45 after a mount from below.
    ChangeState(player, p->isLadderActivateTop ? 46 : 45);
}

// Back on foot after a climb: the lock undone, the pose's first animation at once.
void EndClimb(QTask* player) {
    ClimbUnlock(player);
    HumanAnim_SetAnimationAndTimeFromState(player, 0, 0, 0.0f);
}

// The wire's frame and the body's place along it, the grab coordinate kept
// clear of the ends; false when the body is outside that stretch.
struct WireGrab {
    // The wire's orientation; its local y axis runs along the wire.
    Real32x9 mFrame;
    // The player's position in that frame, measured from the wire's origin.
    Real64x3 vLocal;
    // The grab limits along local y: vertex 0 plus the margin and vertex 1 minus the margin; with
    // v0.y = 0 and v1.y = 20000 the grab stays within [margin, 20000 - margin].
    double fLow, fHigh;
};

WireGrab MeasureWire(QTask* player, QTask* wire) {
    WireGrab g{};
    Wire_GetOrientation(&g.mFrame, wire);
    g.vLocal = InFrame(&g.mFrame, *PositionOf(wire), *PositionOf(player));
    Real64x3 v0, v1;
    GameFunctions_GetMagicVertexLocal(&v0, wire, 0);
    GameFunctions_GetMagicVertexLocal(&v1, wire, 1);
    g.fLow = v0.y + HUMANPLAYER_WIRE_END_MARGIN;
    g.fHigh = v1.y - HUMANPLAYER_WIRE_END_MARGIN;
    return g;
}

double ClampGrab(const WireGrab& g) {
    // The lower bound first: a wire too short for both margins holds at it.
    if (g.vLocal.y < g.fLow) return g.fLow;
    if (g.vLocal.y > g.fHigh) return g.fHigh;
    return g.vLocal.y;
}

// Inclusive at both bounds. When fLow is above fHigh no y can pass, so LeaveWire lets go on the
// first running check.
bool IsOnWire(const WireGrab& g) { return !(g.vLocal.y < g.fLow) && !(g.vLocal.y > g.fHigh); }

// The running checks of both wire routines; true when the wire was let go.
bool LeaveWire(QTask* player, uint8_t* flag, bool deleteSounds) {
    Human* h = Human_Get(player);
    QTask* wire = Human_GetActivateTask(player);
    const bool onWire = wire && IsOnWire(MeasureWire(player, wire));
    // The body stays on only while the wire exists, the body is inside the grab stretch, activate
    // has not been pressed again and the body is alive; a fresh press of activate drops it.
    if (onWire && !Pressed(h, HUMANPLAYER_CHANNEL_ACTIVATE) && !h->isDead) return false;
    *flag = 0;
    ClimbUnlock(player);
    if (wire) Wire_SetInUse(wire, 0);
    if (deleteSounds) HumanPlayer_DeleteSoundTasks(player);
    // A dead body goes to the die state and a live one falls.
    ChangeState(player, h->isDead ? HUMANPLAYER_STATE_DIE : HUMANPLAYER_STATE_FALL);
    return true;
}

// Sends the float's raw bits as a little-endian 32-bit word.
void PutF32(uint8_t* p, float v) { Network_WriteU32LE(p, std::bit_cast<uint32_t>(v)); }

// The landing: the view kick, the damage and its sound, the noise.
void Land(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    Real32x3 motion{};
    QTask* ground = QReference_GetQTask(h->ptGroundQTaskRef);
    // On a rigid dynamic cube the ground's movement since tGroundPrevPos is removed from the
    // speed, so landing on a moving object counts the relative speed.
    if (h->isGroundRigidObj && IsOfType(ground, RigidDynCubeObj_GetQTaskType())) {
        const Real64x3& now = *PositionOf(ground);
        motion = Real32x3{float(now.x - h->tGroundPrevPos.x), float(now.y - h->tGroundPrevPos.y),
                          float(now.z - h->tGroundPrevPos.z)};
    }
    double units;
    // A protected fall counts only the vertical speed; otherwise the full 3-D speed is used.
    if (p->isAirborneProtected) {
        units = std::fabs(double(h->tSpeed.z));
    } else {
        const double x = h->tSpeed.x - motion.x, y = h->tSpeed.y - motion.y, z = h->tSpeed.z - motion.z;
        units = std::sqrt(x * x + y * y + z * z);
    }
    const double v = units * kTicksPerSecond / kUnitsPerMetre;
    if (h->ptHumanView)
        HumanView_ApplyImpact(h->ptHumanView, kImpactKick * std::clamp(float(v) / kFullImpactSpeed, 0.0f, 1.0f));
    if (v > kFallDamageSpeed) {
        const float damage = float((v - kFallDamageSpeed) * kFallDamagePerMetrePerSecond) * h->Damage.vMaxDamage;
        h->Damage.nLastPart = kLandingPart;
        // No damage is taken during network warm-up, while invincible or when already dead.
        const bool isWarmUp = IsNetworkGame() && NetGame_GetMode() == NETMANAGER_MODE_WARMUP;
        if (!HumanPlayer_IsInvincible() && !h->isDead && !isWarmUp) {
            // In a network game the damage goes out as a DAMG message to local ID 0 and is not
            // added here.
            if (IsNetworkGame()) {
                uint8_t m[HUMANPLAYER_DAMG_SIZE];
                const int32_t local = NetGame_GetLocalNetworkID();
                HumanPlayer_WriteFallDamageMessage(m, NetGame_GetTimer(), damage, local);
                NetGame_SendGameMessage(0, local, 0, m, sizeof m);
            } else {
                h->Damage.atPart[kLandingPart].vDamage += damage;
                h->Damage.vDamage += damage;
            }
        }
        // The sound follows the computed damage even when the damage itself was not applied.
        if (const char* sound = HumanPlayer_GetFallSound(damage, h->Damage.vMaxDamage); sound && h->ptHumanView)
            SoundSys_NewSoundFn(h->ptHumanView, sound);
    }
    // Every landing makes this noise, however slow it was.
    HumanPlayer_SendAINoise(player, HUMANPLAYER_AIEVENT_GROUNDIMPACT, kLandingNoiseRadius, PositionOf(player), player);
}

}  // namespace

// ---- Activation ----

void HumanPlayer_InitActivate(QTask* player, int32_t kind) {
    // Each case either returns and keeps the activation locked for a state or climb routine to
    // release, or breaks to Release at the end.
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    Human_SetActivateTask(player, Human_GetEvaluateActivateTask(player));
    Human_LockActivate(player);
    h->nActivateTime = 0;
    QTask* object = Human_GetActivateTask(player);
    // A press counts as fresh when the activate channel was zero on the last sample; cases that
    // check it do nothing while the button is still held from before.
    const bool fresh = h->avLastChannel[HUMANPLAYER_CHANNEL_ACTIVATE] == 0.0f;
    switch (kind) {
        case HUMANPLAYER_ACTIVATE_SWITCH:
            // Offline the switch is pressed on every call; in a network game a message is sent,
            // and only on a fresh press.
            if (object && !IsNetworkGame()) Switch_Pressed(object, 0);
            else if (object && fresh) HumanPlayer_SendActivateMessage(object, kind, 1);
            break;
        case HUMANPLAYER_ACTIVATE_DOOR:
            if (!object) break;
            if (Door_IsLocked(object)) {
                if (Door_IsPickable(object)) {
                    ChangeState(player, HUMANPLAYER_STATE_ACTIVATE_DOOR);
                    return;
                }
                // The door answers its own "Activate" and releases the player then.
                return;
            }
            if (!fresh) break;
            if (IsNetworkGame()) {
                const int32_t status = Door_GetDoorStatus(object);
                // Only door statuses 0 and 1 send the toggle request; any other status sends
                // nothing and the activation is released.
                if (status == 0 || status == 1) HumanPlayer_SendActivateMessage(object, kind, 1);
            } else {
                Door_ToggleOpenDoorEx(object, PositionOf(player));
                Human_SendDoorAIEvent(object, player);
            }
            break;
        case HUMANPLAYER_ACTIVATE_CABINET:
        case HUMANPLAYER_ACTIVATE_TERMINAL:
        case HUMANPLAYER_ACTIVATE_STATIONARY_GUN:
        case HUMANPLAYER_ACTIVATE_GENERIC_TBA:
        case HUMANPLAYER_ACTIVATE_PLACE_EXPLOSIVE: {
            if (!fresh) break;
            // Each of the five kinds maps to its own activate state; anything that reaches the
            // final branch is PLACE_EXPLOSIVE.
            const int32_t state = kind == HUMANPLAYER_ACTIVATE_CABINET           ? HUMANPLAYER_STATE_ACTIVATE_CABINET
                                  : kind == HUMANPLAYER_ACTIVATE_TERMINAL        ? HUMANPLAYER_STATE_ACTIVATE_TERMINAL
                                  : kind == HUMANPLAYER_ACTIVATE_STATIONARY_GUN  ? HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN
                                  : kind == HUMANPLAYER_ACTIVATE_GENERIC_TBA     ? HUMANPLAYER_STATE_ACTIVATE_GENERIC_TBA
                                                                                 : HUMANPLAYER_STATE_ACTIVATE_PLACE_EXPLOSIVE;
            ChangeState(player, state);
            return;
        }
        case HUMANPLAYER_ACTIVATE_WIRE:
            if (!object || !fresh) break;
            // The flag picks which routine takes over: HumanPlayer_SlideWire for a sliding wire,
            // HumanPlayer_ClimbWire otherwise.
            if (Wire_IsSliding(object)) p->isInitSlideWire = 1;
            else p->isInitClimbWire = 1;
            return;
        case HUMANPLAYER_ACTIVATE_LADDER:
            if (!object || !fresh) break;
            // Offline nothing is sent; in either mode HumanPlayer_ClimbLadder starts the climb
            // from the flag.
            if (IsNetworkGame()) HumanPlayer_SendActivateMessage(object, kind, LadderIndex(object));
            p->isInitClimbLadder = 1;
            return;
        case HUMANPLAYER_ACTIVATE_FENCE:
            if (!object || !fresh) break;
            p->isInitClimbFence = 1;
            return;
        case HUMANPLAYER_ACTIVATE_C4_BOMB:
            // C4 and silent kill change state without checking for an object or a fresh press.
            ChangeState(player, HUMANPLAYER_STATE_ACTIVATE_C4);
            return;
        case HUMANPLAYER_ACTIVATE_SILENT_KILL:
            ChangeState(player, HUMANPLAYER_STATE_SILENT_KILL);
            return;
        default:
            // No object gives these kinds: nothing would ever release them.
            break;
    }
    Release(player);
}

void HumanPlayer_WriteActivateMessage(uint8_t* out, int32_t time, int32_t kind, int32_t objectID, int32_t sender,
                                      int32_t value) {
    // Writes 24 bytes, all little-endian: code, time, kind, object ID, sender and value at offsets
    // 0, 4, 8, 12, 16 and 20.
    Network_WriteU32LE(out, uint32_t(NetManager_Code("ACTI")));
    Network_WriteI32LE(out + 4, time);
    Network_WriteI32LE(out + 8, kind);
    Network_WriteI32LE(out + 12, objectID);
    Network_WriteI32LE(out + 16, sender);
    Network_WriteI32LE(out + 20, value);
}

void HumanPlayer_SendActivateMessage(QTask* object, int32_t kind, int32_t value) {
    uint8_t m[HUMANPLAYER_ACTI_SIZE];
    const int32_t local = NetGame_GetLocalNetworkID();
    // The object goes out as its level task ID, so receivers can find it by ID.
    HumanPlayer_WriteActivateMessage(m, NetGame_GetTimer(), kind, Level_GetLevelQTaskIDFromQTask(object), local,
                                     value);
    NetGame_SendGameMessage(0, local, 0, m, sizeof m);
}

void HumanPlayer_WriteFallDamageMessage(uint8_t* out, int32_t time, float damage, int32_t localID) {
    // The whole buffer is zeroed first, so any bytes past offset 28 go out as zero.
    std::memset(out, 0, HUMANPLAYER_DAMG_SIZE);
    Network_WriteU32LE(out, uint32_t(NetManager_Code("DAMG")));
    Network_WriteI32LE(out + 4, time);
    PutF32(out + 8, damage);
    Network_WriteI32LE(out + 12, HUMANPLAYER_FALL_DAMAGE_PART);
    Network_WriteI32LE(out + 16, HUMANPLAYER_FALL_DAMAGE_KIND);
    Network_WriteI32LE(out + 20, localID);
    // The local ID is written twice, at offsets 20 and 24.
    Network_WriteI32LE(out + 24, localID);
}

// ---- Climbs ----

void HumanPlayer_ClimbLadder(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    QTask* ladder = Human_GetActivateTask(player);
    // A missing ladder clears the flag and releases the activation, so the attempt is not retried.
    if (p->isInitClimbLadder) {
        if (!ladder) {
            p->isInitClimbLadder = 0;
            Release(player);
            return;
        }
        StartLadder(player, ladder);
        return;
    }
    // After the climb has started, nothing happens until isDeInitClimbLadder is set.
    if (!p->isDeInitClimbLadder) return;
    p->isClimbLadder = 0;
    p->isDeInitClimbLadder = 0;
    EndClimb(player);
    // Detached only after the climb lock is undone; a dead body then goes to the die state.
    Human_DetachFromTask(player);
    if (p->tHuman.isDead) ChangeState(player, HUMANPLAYER_STATE_DIE);
}

void HumanPlayer_ClimbFence(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    if (p->isInitClimbFence) {
        QTask* fence = TakeClimbObject(player, &p->isInitClimbFence);
        if (!fence) return;
        const Real32x9* frame = OrientationOf(fence);
        // The body is measured in the fence's frame and then placed at the fence origin's local y
        // and z, keeping only its distance x along the fence. Example: an offset of (500, -300,
        // 40) places it at local (500, 0, 0) with the heading unchanged.
        const Real64x3 offset = InFrame(frame, *PositionOf(fence), *PositionOf(player));
        const Real64x3 at = FromFrame(frame, *PositionOf(fence), Real64x3{offset.x, 0, 0});
        // A body on the fence's positive-y side is turned half a circle.
        PlaceForClimb(player, at, HeadingOf(frame) + (offset.y >= 0.0 ? REAL32_PI : 0.0f));
        p->isClimbFence = 1;
        ClimbLock(player);
        ChangeState(player, 49);
        return;
    }
    if (p->isDeInitClimbFence) {
        p->isClimbFence = 0;
        p->isDeInitClimbFence = 0;
        EndClimb(player);
        // The activate task is cleared directly here; the lock itself was already undone by
        // ClimbUnlock inside EndClimb.
        Human_SetActivateTask(player, nullptr);
        if (h->isDead) ChangeState(player, HUMANPLAYER_STATE_DIE);
        return;
    }
    // While the fence climb runs, each call sends a fence noise from the body.
    HumanPlayer_SendAINoise(player, HUMANPLAYER_AIEVENT_FENCE, kNoiseRadius, PositionOf(player), player);
}

void HumanPlayer_ClimbWire(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    if (!p->isInitClimbWire) {
        // Every call after the start runs the wire's running checks, which may drop the body.
        LeaveWire(player, &p->isClimbWire, false);
        return;
    }
    QTask* wire = TakeClimbObject(player, &p->isInitClimbWire);
    if (!wire) return;
    const WireGrab g = MeasureWire(player, wire);
    const double grab = ClampGrab(g);
    // The body hangs at the clamped grab point on the wire's axis, with local x and z at 0.
    const Real64x3 at = FromFrame(&g.mFrame, *PositionOf(wire), Real64x3{0, grab, 0});
    // A grab past the wire origin faces the other way, so the body turns back toward the origin.
    PlaceForClimb(player, at, HeadingOf(&g.mFrame) + (grab > 0.0 ? REAL32_PI : 0.0f));
    p->isClimbWire = 1;
    ClimbLock(player);
    ChangeState(player, 50);
}

void HumanPlayer_SlideWire(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    if (!p->isInitSlideWire) {
        LeaveWire(player, &p->isSlideWire, true);
        return;
    }
    QTask* wire = TakeClimbObject(player, &p->isInitSlideWire);
    if (!wire) return;
    const WireGrab g = MeasureWire(player, wire);
    Real64x3 v0, v1, start;
    GameFunctions_GetMagicVertexLocal(&start, wire, 0);
    // Hanging under the wire, 0.75 m below it.
    Real64x3 at = FromFrame(&g.mFrame, *PositionOf(wire), Real64x3{start.x, ClampGrab(g), start.z});
    at.z -= HUMANPLAYER_WIRE_END_MARGIN;
    GameFunctions_GetMagicVertex(&v0, wire, 0);
    GameFunctions_GetMagicVertex(&v1, wire, 1);
    // The world-space direction from vertex 0 to vertex 1; for a level wire (d.z of 0) it is kept
    // as it is.
    Real32x3 d{float(v1.x - v0.x), float(v1.y - v0.y), float(v1.z - v0.z)};
    float heading = HeadingOf(&g.mFrame);
    // Always downhill, facing the way down.
    if (d.z > 0.0f) {
        d = Real32x3{-d.x, -d.y, -d.z};
        heading += REAL32_PI;
    }
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A wire whose two ends coincide gives a zero direction, so the division never runs.
    p->tSlideWireDirection = length > 0.0f ? Real32x3{d.x / length, d.y / length, d.z / length} : Real32x3{};
    PlaceForClimb(player, at, heading);
    p->vSlideWireSpeed = 0.0f;
    p->isSlideWire = 1;
    ClimbLock(player);
    // Any earlier slide sound is deleted before a new one starts, so only one reference is held.
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptSlideSoundQTaskRef);
    if (h->ptHumanView)
        if (QTask* sound = SoundSys_NewSoundFn(h->ptHumanView, "wire_slide_1"))
            p->ptSlideSoundQTaskRef = QTask_NewQTaskRef(sound);
    ChangeState(player, 51);
}

// ---- Air control ----

void HumanPlayer_InAirControl(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // Gravity is added before the input push, so the landing check uses the speed after this
    // tick's gravity.
    h->tSpeed.z -= kGravity;
    const float s = HumanPlayer_tGeneral.vInAirControlSpeed;
    const uint32_t signal = h->tState.bStateSignal;
    const bool left = signal & HUMANPLAYER_SIGNAL_LEFT, right = signal & HUMANPLAYER_SIGNAL_RIGHT;
    Real32x3 local{0, 0, 0};
    // Holding both left and right cancels out; forward wins over backward.
    if (left != right) local.x = left ? -s : s;
    if (signal & HUMANPLAYER_SIGNAL_FORWARD) local.y = s;
    else if (signal & HUMANPLAYER_SIGNAL_BACKWARD) local.y = -s;
    Real32x3 turned;
    // The push is built in the body's frame and then turned into world axes.
    Real32x9_MulReal32x3(&turned, OrientationOf(player), &local);
    h->tSpeed.x += turned.x;
    h->tSpeed.y += turned.y;
    h->tSpeed.z += turned.z;
    if (!(signal & HUMANPLAYER_SIGNAL_ON_GROUND)) {
        // Taken again on every airborne tick, so Land uses the protection from the last tick
        // before touchdown.
        p->isAirborneProtected = h->isProtectedFromFallDamage;
        return;
    }
    Land(player);
}

const char* HumanPlayer_GetFallSound(float damage, float maxDamage) {
    // Returns null for zero, negative or NaN damage. With maxDamage 100: 5 gives player_fall_1, 15
    // gives player_fall_2 and 25 gives player_fall_3.
    if (!(damage > 0.0f)) return nullptr;
    if (damage < 0.1f * maxDamage) return "player_fall_1";
    if (damage < 0.2f * maxDamage) return "player_fall_2";
    return "player_fall_3";
}

// ---- Map computer ----

int32_t HumanPlayer_IsActivateComputer(QTask* player) {
    const Human* h = Human_Get(player);
    // Any fresh press of map, log or objectives counts; the HQ channel counts only outside network
    // games.
    if (Pressed(h, HUMANPLAYER_CHANNEL_COMPUTER_MAP) || Pressed(h, HUMANPLAYER_CHANNEL_COMPUTER_LOG) ||
        Pressed(h, HUMANPLAYER_CHANNEL_COMPUTER_OBJECTIVES))
        return 1;
    return !IsNetworkGame() && Pressed(h, HUMANPLAYER_CHANNEL_COMPUTER_HQ) ? 1 : 0;
}

void HumanPlayer_ActivateComputer(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    const Human* h = &p->tHuman;
    int32_t page = 1;
    // With several channels held, the page is chosen by priority: HQ (offline only) is 4, then
    // objectives 2, then log 3, and anything else is 1.
    if (!IsNetworkGame() && Held(h, HUMANPLAYER_CHANNEL_COMPUTER_HQ)) page = 4;
    else if (Held(h, HUMANPLAYER_CHANNEL_COMPUTER_OBJECTIVES)) page = 2;
    else if (Held(h, HUMANPLAYER_CHANNEL_COMPUTER_LOG)) page = 3;
    Computer_SetStartupMode(page);
    if (h->ptHumanView) HumanView_DisableZoomMode(h->ptHumanView);
    // The computer runs on the player's Action machine, not on tState.
    HumanPlayer_ChangeState(&p->Action, kComputerAction, player);
}

// ---- Area criterion ----

void HumanPlayer_AreaActivateCB(AreaCriteriaCount* count) {
    QTask* area = count->ptArea;
    // The area's count as it was on entry, compared after the player's check to decide whether to
    // send an update.
    const int32_t before = AreaActivateQTask_GetNumberOfActive(area);
    const bool isNetwork = IsNetworkGame();
    if (isNetwork && NetGame_GetLocalNetworkID() != 0) {
        // Clients learn the count from the server.
        AreaActivateQTask_DisableDetection(area, 1);
        return;
    }
    // Only the task with level ID 0 is checked, and only when it is a human player.
    QTask* player = Level_GetQTaskFromLevelQTaskID(0);
    if (IsOfType(player, HumanPlayer_GetQTaskType()) && AreaActivateQTask_IsInsideArea(area, Human_GetPos(player))) {
        if (isNetwork)
            if (const int32_t client = NetGame_FindClientFromHuman(player); client >= 0) count->nClientID = client;
        ++count->nCount;
    }
    if (isNetwork && count->nCount != before) NetGame_SendAreaActivate(area, count->nCount, count->nClientID);
}

// ---- Noises ----

void HumanPlayer_SendAIEvent(HumanAIEventInfo* info) {
    // Nothing is sent while the player is invisible.
    if (!HumanPlayer_IsInvisible()) HumanAI_SendEvent(info);
}

void HumanPlayer_SendAINoise(QTask* source, int32_t event, float radius, const Real64x3* position, QTask* object) {
    HumanAIEventInfo info{};
    info.eType = event;
    // The team comes from the source human; the position is stored as a pointer, not copied.
    info.iTeam = Human_Get(source)->eTeam;
    info.nFlags = kNoiseFlags;
    info.fRange = radius;
    info.pvPosition = position;
    info.ptRelated = object;
    info.ptSource = source;
    HumanPlayer_SendAIEvent(&info);
}

void HumanPlayer_SendWalkEvent(QTask* player, int32_t isRunning) {
    float radius = kNoiseRadius;
    // A ground material whose step sound names a plain sound carries that sound as far.
    if (const GameMaterial* material = Human_Get(player)->tGroundTrace.ptFrontMaterial) {
        const char* name = isRunning ? material->azRunSound[0] : material->azWalkSound[0];
        QTask* def = name && name[0] ? SoundSys_GetSoundDef(name) : nullptr;
        // For example, a sound def with fRadius 10 gives 10 * 4096 * 0.75 = 30720; any other kind
        // of def keeps kNoiseRadius.
        if (IsOfType(def, SoundDefSound_GetQTaskType())) radius = reinterpret_cast<SoundDefSound*>(def)->fRadius * 4096.0f * 0.75f;
    }
    Real64x3 at = *PositionOf(player);
    // The noise comes from the view position when the body has a view.
    if (QTask* view = Human_Get(player)->ptHumanView) HumanView_GetViewPosition(&at, view);
    HumanPlayer_SendAINoise(player, HUMANPLAYER_AIEVENT_WALK, radius, &at, player);
}

void Human_SendDoorAIEvent(QTask* door, QTask* human) {
    // The door is passed as the related object, and the noise comes from the human's position.
    HumanPlayer_SendAINoise(human, HUMANPLAYER_AIEVENT_DOOR, kNoiseRadius, PositionOf(human), door);
}
