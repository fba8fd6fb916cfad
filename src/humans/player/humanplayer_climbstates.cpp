/*
 * Runs the player's climbing, wire, peek, map-computer, hit, death, network-wait, free-flight and
 * lying or crawling states. Each Init function sets the animation entry, upper-body stance and
 * weapon precision, then installs its Run function in state->pfState, so Init must run before Run.
 * Each Run function reads state->bStateSignal every tick and switches through
 * HumanPlayer_ChangeState. The ladder and fence save the entry pose in context word 0 and restore
 * it on leaving. Death moves on by swapping pfState (Die, then Die2, then NetworkWait) without
 * changing the state number.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "world/gamefunctions.h"
#include "level/inputport.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humandamage.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_actions.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "level/netgame.h"
#include "objects/fence.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/world.h"

namespace {

// Animation trigger bit in bStateSignal that marks the end of one climbing or wire cycle;
// TakeStopTrigger consumes it.
constexpr uint32_t kStopAnimation = 0x100000;
// The four direction signals; crawling and lying test these for a translation, and kMoveOrTurn
// adds the turn signal for states where turning alone also counts.
constexpr uint32_t kMoveKeys = HUMANPLAYER_SIGNAL_LEFT | HUMANPLAYER_SIGNAL_RIGHT | HUMANPLAYER_SIGNAL_FORWARD |
                               HUMANPLAYER_SIGNAL_BACKWARD;
constexpr uint32_t kMoveOrTurn = kMoveKeys | HUMANPLAYER_SIGNAL_TURN;
constexpr float kStopChange = 118.765785f;
constexpr float kHitStopChange = 14.845723f;
constexpr float kFlatStopChange = 890.7434f;
constexpr float kCrawlChange = 27.30667f;
constexpr float kCrawl = 136.53334f;  // 1 m/s
constexpr float kBlend = 0.2f;
// With 4096 units per metre (kStepBack's 2048 is 0.5 m), one rung is 1228.8 units, or 0.3 m.
constexpr float kRung = 0.3f * 4096.0f;
constexpr float kStepBack = -2048.0f;  // 0.5 m
constexpr float kTopStep = 2457.6f;  // 0.6 m
constexpr float kLadderNoiseRadius = 81920.0f;
constexpr float kSlideGravity = 44.600887f;
constexpr float kSlideDrag = 0.99f;
// A landing during a ladder slide ends the slide only within 4096 units (1 m) above the ladder's
// foot vertex.
constexpr double kSlideFootHeight = 4096.0;
constexpr float kWireStep = 221.86667f;
constexpr float kZipWireGravity = 89.201775f;
constexpr float kPeekRate = 15000.0f;
constexpr float kFlyStep = 1638.4f;
constexpr float kFlyBoost = 10.0f;
constexpr float kLowStep = HUMAN_STEP_HEIGHT;
constexpr float kHighStep = 2048.0f;
// Rungs counted down from the top from which forward leaves the ladder over its top; see TopRung.
constexpr int32_t kLadderTopRungs = 6;
// Ticks the player must stay in dead mode before fire switches to spectating.
constexpr int32_t kDeadModeWait = 60;
// Bits of the input port's uiPressed word tested in the network wait.
constexpr uint64_t kFireButton = 0x80000;
constexpr uint64_t kAlternateFireButton = 0x100000;
constexpr int32_t kDeathCamera = 5;
constexpr int32_t kChannelBinoculars = 37, kChannelThermal = 43;
constexpr int32_t kChannelFirstCategory = 26, kChannelLastCategory = 34;

// Words of the state scratch area these states own (byte offsets).
constexpr int32_t kSavedPose = 0;
// kSavedPose holds the ePose saved by the ladder and fence states and read back by SavedPose.
constexpr int32_t kOldCrawlSound = 52;  // kept 0: a save must not carry a pointer
// From this byte the flat state stores a copy of the model orientation taken as it is entered.
constexpr int32_t kFlatOrientation = 56;

// Maps the alternating wire index 0 or 1 to a sound suffix; with the +1 it yields "wire_drag_1",
// then "wire_drag_2".
const int32_t kClimbWireSoundSequence[2] = {0, 1};

// Side and forward target speeds that the crawl passes to HumanPlayer_MoveOnGround, each scaled by
// vMovementSpeedScale.
struct CrawlSpeed {
    float vSide, vForward;
};
// Indexed by 4 × (2 forward + 1 backward) + (2 right + 1 left).
const CrawlSpeed kCrawlTable[16] = {
    {0, 0},       {-kCrawl, 0},      {kCrawl, 0},      {0, 0},  //
    {0, -kCrawl}, {-kCrawl, -kCrawl}, {kCrawl, -kCrawl}, {0, 0},  //
    {0, kCrawl},  {-kCrawl, kCrawl},  {kCrawl, kCrawl},  {0, 0},  //
    {0, 0},       {0, 0},            {0, 0},           {0, 0},
};

// The states receive their owner as void*; these casts read it as the player's task or as its
// player record.
QTask* TaskOf(void* player) { return static_cast<QTask*>(player); }
HumanPlayer* PlayerOf(void* player) { return static_cast<HumanPlayer*>(player); }

// A channel counts as held while its value this tick is nonzero. Pressed is true only on the first
// such tick, when the previous tick's copy was still zero.
bool Held(const Human* h, int32_t channel) { return h->avChannel[channel] != 0.0f; }
bool Pressed(const Human* h, int32_t channel) { return Held(h, channel) && h->avLastChannel[channel] == 0.0f; }

// Puts the arguments in the order HumanPlayer_ChangeState takes them.
void Change(State* state, void* player, int32_t next) { HumanPlayer_ChangeState(state, next, player); }

// ePose 1 maps to crouch and 2 to flat; 0 and any other value map to stand.
int32_t PoseState(int32_t pose) {
    if (pose == 1) return HUMANPLAYER_STATE_CROUCH;
    if (pose == 2) return HUMANPLAYER_STATE_FLAT;
    return HUMANPLAYER_STATE_STAND;
}

// Common entry: the animation entry, no upper-body stance, precision kind.
void Enter(State* state, QTask* player, int32_t entry, float blend, int32_t precision, StateFn run) {
    HumanAnim_SetAnimationAndTimeFromState(player, entry, 0, blend);
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, precision);
    state->pfState = run;
}

// The factor scales the animation's time step. The ladder uses 0 to hold the pose between rungs,
// and get-on-top uses a negative factor after placing its animation at the end.
void SetStep(QTask* player, float factor) { HumanAnim_ScaleAnimationTimeStep(player, factor); }

bool IsWalking(const State* state) { return (state->bStateSignal & HUMANPLAYER_SIGNAL_WALKING) != 0; }
bool IsDead(const State* state) { return (state->bStateSignal & HUMANPLAYER_SIGNAL_DEAD) != 0; }
bool AnimDone(const State* state) { return (state->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_DONE) != 0; }
bool OnGround(const State* state) { return (state->bStateSignal & HUMANPLAYER_SIGNAL_ON_GROUND) != 0; }

// The stop trigger of the climbing animations: cleared once seen.
bool TakeStopTrigger(State* state) {
    if (!(state->bStateSignal & kStopAnimation)) return false;
    state->bStateSignal &= ~kStopAnimation;
    return true;
}

// Returns a pointer, so the fly state can write the position directly.
Real64x3* PositionOf(QTask* task) { return &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition; }

// Moves 0.5 m back along local y and then applies the move with Human_UpdatePosition.
void StepBack(QTask* player) {
    const Real32x3 back{0, 1, 0};
    Human_MoveFree(player, kStepBack, &back, 1);
    Human_UpdatePosition(player);
}

// Off the top of a ladder or over a fence: 1.5 m on and 2 m up at once.
void StepOverTop(QTask* player) {
    const Real32x3 local{0, 6144.0f, 8192.0f};
    Real32x3 turned;
    Real32x9_MulReal32x3(&turned, &ModelObj_Get(player)->mOrientation, &local);
    const Real64x3& at = *PositionOf(player);
    const Real64x3 to{at.x + turned.x, at.y + turned.y, at.z + turned.z};
    Human_PopPosition(player, &to);
    PlayerOf(player)->tGroundMoveSpeed = Real32x3{};
}

// Returns null with no sound when the player has no view.
QTask* PlayOnView(QTask* player, const char* name) {
    QTask* view = Human_Get(player)->ptHumanView;
    return view ? SoundSys_NewSoundFn(view, name) : nullptr;
}

// Replaces the sound held by ref. The old one is deleted first, and a new reference is made only
// when a sound was actually created.
void KeepSound(QReference** ref, QTask* sound) {
    QTask_DeleteQTaskAndQTaskRefSafe(ref);
    if (sound) *ref = QTask_NewQTaskRef(sound);
}

// SavePose must run before a climb zeroes ePose, or the restored pose would always be stand.
int32_t SavedPose(QTask* player) { return HumanPlayer_GetContextWord(player, kSavedPose); }
void SavePose(QTask* player) { HumanPlayer_SetContextWord(player, kSavedPose, Human_Get(player)->ePose); }

// Shared exit into water, used by the ladder and the ladder slide once deep water is signalled.
void IntoWater(State* state, QTask* player) {
    HumanPlayer_PlaySound("water_land_02");
    Change(state, player, HUMANPLAYER_STATE_TREAD_WATER);
}

// Draws from the game state's random state, not from a local generator.
uint32_t RandomBelow(uint32_t limit) { return Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), limit); }

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// The lowest rung the top can be left from; a short ladder's is its foot.
int32_t TopRung(const HumanPlayer* p) { return std::max(0, p->nSteps - kLadderTopRungs); }

}  // namespace

// Spreads kRung × factor over the animation's ticks (total time ÷ 160). For a total of 4800 there
// are 30 ticks, and factor 2 gives 81.92 per call, or 0.6 m (two rungs) per cycle. Running uses
// step 1.75 with factor 3.5, which finishes in about 17 ticks at 143.36 per call and covers the
// same 0.6 m.
void HumanPlayer_Climb(QTask* player, int32_t isDown, float factor) {
    // At least one tick of animation: a missing or empty animation still climbs.
    const int32_t ticks = std::max(1, HumanAnim_GetAnimationTotalTime(player) / 160);
    const float v = kRung * factor / float(ticks);
    const Real32x3 up{0, 0, 1};
    Human_MoveFree(player, isDown ? -v : v, &up, 0);
}

// ---- Ladder ----

int32_t HumanPlayer_InitStateClimbLadder(State* state, void* owner) {
    // Zeroes vertical peek, clears the swimming flag and saves the pose before forcing ePose to 0.
    // Step 0 holds the animation until a rung step starts.
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    Human* h = &p->tHuman;
    if (h->ptHumanView) {
        HumanView_Get(h->ptHumanView)->tPeekSpeed.z = 0.0f;
        HumanView_Get(h->ptHumanView)->tPeekOffset.z = 0.0f;
    }
    p->isSwimming = 0;
    SavePose(player);
    h->ePose = 0;
    Enter(state, player, 45, 0.0f, 0, HumanPlayer_RunStateClimbLadder);
    p->nStepChange = 0;
    SetStep(player, 0.0f);
    return 0;
}

// Each tick stops ground motion and commits a finished rung at the stop trigger. It starts a new
// rung only when none is in progress, so a started cycle always completes. It then advances the
// current rung and checks activate (slide), death and deep water.
int32_t HumanPlayer_RunStateClimbLadder(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    Human* h = &p->tHuman;
    const bool walking = IsWalking(state);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    // Read before TakeStopTrigger clears the stop bit; only the direction bits are used from it.
    const uint32_t sig = state->bStateSignal;
    // End of a rung cycle: nCurrentStep moves by +1 or -1 and the animation freezes until the next
    // input.
    if (TakeStopTrigger(state)) {
        SetStep(player, 0.0f);
        p->nCurrentStep += p->nStepChange;
        p->nStepChange = 0;
        Human_MakeLadderFootstepSound(player);
    } else if ((sig & (HUMANPLAYER_SIGNAL_FORWARD | HUMANPLAYER_SIGNAL_BACKWARD)) && !walking) {
        HumanPlayer_SendAINoise(player, HUMANPLAYER_AIEVENT_LADDER, kLadderNoiseRadius, PositionOf(player), player);
    }
    if (p->nStepChange == 0) {
        if (sig & HUMANPLAYER_SIGNAL_FORWARD) {
            // State 47 is get-off-top. It is taken instead of climbing once nCurrentStep reaches
            // TopRung, for example rung 4 of a 10-rung ladder.
            if (p->nCurrentStep >= TopRung(p)) {
                Change(state, owner, 47);
                return 0;
            }
            p->nStepChange = 1;
        } else if (sig & HUMANPLAYER_SIGNAL_BACKWARD) {
            // At rung 0 backward leaves at the foot: 0.5 m back, then the pose saved on entry.
            if (p->nCurrentStep <= 0) {
                p->isDeInitClimbLadder = 1;
                StepBack(player);
                Change(state, owner, PoseState(SavedPose(player)));
                return 0;
            }
            p->nStepChange = -1;
        }
    }
    if (p->nStepChange != 0) {
        const bool down = p->nStepChange < 0;
        // Going down plays the cycle backward. Running plays it 1.75× faster and pairs that with
        // factor 3.5, which keeps each cycle at two rungs (see HumanPlayer_Climb).
        SetStep(player, (down ? -1.0f : 1.0f) * (walking ? 1.0f : 1.75f));
        HumanPlayer_Climb(player, down ? 1 : 0, walking ? 2.0f : 3.5f);
    }
    // A fresh activate press starts the slide (state 48) from any rung, even mid-step.
    if (Pressed(h, HUMANPLAYER_CHANNEL_ACTIVATE)) {
        Change(state, owner, 48);
        return 0;
    }
    // Death only flags the ladder for de-init; the dead signal is acted on elsewhere.
    if (IsDead(state)) p->isDeInitClimbLadder = 1;
    if (sig & HUMANPLAYER_SIGNAL_DEEP_WATER) {
        p->isDeInitClimbLadder = 1;
        StepBack(player);
        IntoWater(state, player);
    }
    return 0;
}

int32_t HumanPlayer_InitStateClimbLadderGetOnTop(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    // Starts at the animation's end with step -1; faster when running (step -2).
    HumanAnim_SetAnimationAtEndFromState(player, 46, 0.0f);
    SetStep(player, -1.0f);
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, 0);
    state->pfState = HumanPlayer_RunStateClimbLadderGetOnTop;
    return 0;
}

int32_t HumanPlayer_RunStateClimbLadderGetOnTop(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    SetStep(player, IsWalking(state) ? -1.0f : -2.0f);
    if (TakeStopTrigger(state)) Human_MakeLadderFootstepSound(player);
    // At the end it raises the player 0.6 m, which matches the 0.6 m drop made on entering
    // get-off-top, and returns to the ladder state 45.
    if (AnimDone(state)) {
        const Real32x3 up{0, 0, 1};
        Human_MoveFree(player, kTopStep, &up, 0);
        Change(state, owner, 45);
    } else if (IsDead(state)) {
        PlayerOf(owner)->isDeInitClimbLadder = 1;
    }
    return 0;
}

int32_t HumanPlayer_InitStateClimbLadderGetOffTop(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    // The 0.6 m drop lets the animation start lower on the ladder; StepOverTop later moves 1.5 m
    // on and 2 m up from there.
    Enter(state, player, 47, 0.0f, 0, HumanPlayer_RunStateClimbLadderGetOffTop);
    const Real32x3 up{0, 0, 1};
    Human_MoveFree(player, -kTopStep, &up, 0);
    return 0;
}

int32_t HumanPlayer_RunStateClimbLadderGetOffTop(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    SetStep(player, IsWalking(state) ? 1.0f : 2.0f);
    if (TakeStopTrigger(state)) Human_MakeLadderFootstepSound(player);
    // Only when the animation ends is the player popped over the top and put back in the saved
    // pose.
    if (AnimDone(state)) {
        p->isDeInitClimbLadder = 1;
        StepOverTop(player);
        Change(state, owner, PoseState(SavedPose(player)));
    } else if (IsDead(state)) {
        p->isDeInitClimbLadder = 1;
    }
    return 0;
}

// Collision is off for the whole slide; RunStateClimbLadderSlideDown turns it back on near the
// foot. The slide sound's reference is kept so it can be deleted on landing.
int32_t HumanPlayer_InitStateClimbLadderSlideDown(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    p->tHuman.ePose = 0;
    Enter(state, player, 48, 0.0f, 0, HumanPlayer_RunStateClimbLadderSlideDown);
    Human_DisableCollision(player);
    KeepSound(&p->ptSlideSoundQTaskRef, PlayOnView(player, "wire_slide_1"));
    return 0;
}

// Each tick it applies gravity, then 0.99 drag to all three axes. From rest, one tick gives z
// speed (0 − 44.600887) × 0.99 ≈ -44.16. The slide lands when this tick's fall exceeds the
// distance to ground, for example 30 units away at -44 per tick.
int32_t HumanPlayer_RunStateClimbLadderSlideDown(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    Human* h = &p->tHuman;
    // Pushed every tick, so the action menu's no-draw timeout never runs out during the slide.
    ActionMenuScreen_SetNoDrawTimeout(ActionMenuScreen_GetQTask(), 10);
    Real64x3 foot{};
    // With no activated ladder the foot stays at the origin, and the height test compares against
    // z = 0.
    if (QTask* ladder = Human_GetActivateTask(player)) GameFunctions_GetMagicVertex(&foot, ladder, 0);
    h->tSpeed.z -= kSlideGravity;
    h->tSpeed = Real32x3{h->tSpeed.x * kSlideDrag, h->tSpeed.y * kSlideDrag, h->tSpeed.z * kSlideDrag};
    bool landed = h->vDistanceToGround > -4096.0 && -double(h->tSpeed.z) > h->vDistanceToGround;
    // Ground touched high on the ladder does not end the slide.
    if (landed) {
        // A landing more than 1 m above the foot is cancelled and sliding continues.
        if (PositionOf(player)->z - foot.z < kSlideFootHeight) Human_EnableCollision(player);
        else landed = false;
    }
    const bool deep = (state->bStateSignal & HUMANPLAYER_SIGNAL_DEEP_WATER) != 0;
    if (!landed && !deep) return 0;
    // Leaving: 0.5 m back, all speeds zeroed, slide sounds deleted, collision restored, then water
    // or the saved pose.
    StepBack(player);
    h->tSpeed = h->tImpactSpeed = Real32x3{};
    HumanPlayer_DeleteSoundTasks(player);
    Human_EnableCollision(player);
    p->isDeInitClimbLadder = 1;
    if (deep) IntoWater(state, player);
    else Change(state, owner, PoseState(SavedPose(player)));
    return 0;
}

// ---- Fence and wires ----

int32_t HumanPlayer_InitStateClimbFence(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    SavePose(player);
    p->tHuman.ePose = 0;
    Enter(state, player, 49, 0.0f, 0, HumanPlayer_RunStateClimbFence);
    // The fence's activation time in seconds is turned into ticks at 30 per tick-second, for
    // example 1.5 s giving 45.
    p->nHumanPlayerActivateTime = static_cast<int32_t>(Fence_GetActivateTime() * 30.0f);
    p->nHumanPlayerActivateTimer = 0;
    // The sound is started but no reference is kept, so nothing here stops it.
    PlayOnView(player, "tba_fenceclimb");
    return 0;
}

int32_t HumanPlayer_RunStateClimbFence(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    // Counts up to the activation time and then holds there.
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) ++p->nHumanPlayerActivateTimer;
    if (AnimDone(state)) {
        p->isDeInitClimbFence = 1;
        // After the climb the player is popped 1.5 m on and 2 m up, the saved pose is written
        // straight into ePose, and the fall state lands them.
        StepOverTop(player);
        p->tHuman.ePose = SavedPose(player);
        Change(state, owner, HUMANPLAYER_STATE_FALL);
    } else if (IsDead(state)) {
        p->isDeInitClimbFence = 1;
    }
    return 0;
}

int32_t HumanPlayer_InitStateClimbWire(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    p->tHuman.ePose = 0;
    Enter(state, player, 50, 0.0f, 0, HumanPlayer_RunStateClimbWire);
    // -1 in nWireTimeFrame is written on every wire climb entry.
    p->nWireTimeFrame = -1;
    return 0;
}

int32_t HumanPlayer_RunStateClimbWire(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    // The stop trigger ends a hand-over-hand step; a new one starts only once the previous one has
    // finished.
    if (TakeStopTrigger(state)) {
        SetStep(player, 0.0f);
        p->nStepChange = 0;
    }
    if (p->nStepChange == 0) {
        const uint32_t sig = state->bStateSignal;
        if (sig & HUMANPLAYER_SIGNAL_FORWARD) p->nStepChange = 1;
        // Backwards wins when both are held.
        if (sig & HUMANPLAYER_SIGNAL_BACKWARD) p->nStepChange = -1;
        if (p->nStepChange != 0) {
            SetStep(player, float(p->nStepChange));
            char name[24];
            // Alternates 0, 1, 0, … so consecutive steps play "wire_drag_1" and "wire_drag_2"; the
            // 24-byte buffer fits either name.
            const int32_t n = p->nClimbWireSoundSequence & 1;
            std::snprintf(name, sizeof name, "wire_drag_%d", kClimbWireSoundSequence[n] + 1);
            PlayOnView(player, name);
            p->nClimbWireSoundSequence = (n + 1) & 1;
        }
    }
    // While a step runs, the player moves 221.86667 units per tick along local y, forward or back.
    if (p->nStepChange != 0) {
        const Real32x3 forward{0, 1, 0};
        Human_MoveFree(player, float(p->nStepChange) * kWireStep, &forward, 1);
    }
    return 0;
}

int32_t HumanPlayer_InitStateSlideWire(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    h->ePose = 0;
    Enter(state, player, 51, 0.0f, 0, HumanPlayer_RunStateSlideWire);
    // All inherited velocities are cleared so only the wire speed drives the slide.
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = Real32x3{};
    return 0;
}

// The speed along the wire gains -d.z × gravity and then loses 1% to drag. For a direction with
// d.z = -0.5, one tick from rest gives (0 + 44.6) × 0.99 ≈ 44.16. The speed is written along the
// direction, and fall damage is suppressed on every tick.
int32_t HumanPlayer_RunStateSlideWire(State* /*state*/, void* owner) {
    HumanPlayer* p = PlayerOf(owner);
    const Real32x3& d = p->tSlideWireDirection;
    p->vSlideWireSpeed = (p->vSlideWireSpeed - d.z * kZipWireGravity) * kSlideDrag;
    const float v = p->vSlideWireSpeed;
    p->tHuman.tSpeed = Real32x3{d.x * v, d.y * v, d.z * v};
    p->tHuman.isProtectedFromFallDamage = 1;
    return 0;
}

// ---- Peek and map computer ----

int32_t HumanPlayer_InitStatePeek(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    const int32_t pose = Human_Get(player)->ePose;
    // Crouched or flat keep their own idle entry; any other pose uses entry 0. The upper-body
    // stance is left as it was.
    const int32_t entry = pose == 1 ? HUMANPLAYER_STATE_CROUCH : pose == 2 ? HUMANPLAYER_STATE_FLAT : 0;
    HumanAnim_SetAnimationAndTimeFromState(player, entry, 0, kBlend);
    HumanPlayer_SetWeaponPrecision(player, 0);
    state->pfState = HumanPlayer_RunStatePeek;
    return 0;
}

// The turn and look channels become peek offsets rather than rotation. Sideways peek is clamped to
// ±vPeekLengthSideways, and upward peek (crouched or flat only) is clamped to 0..vPeekLengthUp.
// The speeds are the lengths divided by nPeekTime, with at least 1 tick so the division is
// defined.
int32_t HumanPlayer_RunStatePeek(State* /*state*/, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    HumanPlayer_CheckBinoculars(player, 1);
    const HumanPlayerGeneral& g = HumanPlayer_tGeneral;
    const float ticks = float(std::max(1, g.nPeekTime));
    float* c = h->avChannel;
    if (QTask* view = h->ptHumanView) {
        HumanView* v = HumanView_Get(view);
        if (c[HUMANPLAYER_CHANNEL_TURN] != 0.0f) {
            v->tPeekSpeed.x = g.vPeekLengthSideways / ticks;
            // The channel value times 15000 is added to the current offset, so a turn of 0.001
            // shifts the peek by 15 units.
            v->tPeekOffset.x = std::clamp(c[HUMANPLAYER_CHANNEL_TURN] * kPeekRate + v->tPeekOffset.x,
                                          -g.vPeekLengthSideways, g.vPeekLengthSideways);
        }
        if ((h->ePose == 1 || h->ePose == 2) && c[HUMANPLAYER_CHANNEL_LOOK] != 0.0f) {
            const PlayerProfile* profile = Config_GetActivePlayerProfile();
            // With no active profile the sign is -1, the same as a profile with normal mouse look
            // set.
            const float sign = profile && profile->iMouseLookNormal == 0 ? 1.0f : -1.0f;
            v->tPeekSpeed.z = g.vPeekLengthUp / ticks;
            v->tPeekOffset.z =
                std::clamp(v->tPeekOffset.z + sign * c[HUMANPLAYER_CHANNEL_LOOK] * kPeekRate, 0.0f, g.vPeekLengthUp);
        }
    }
    // The mouse moves only the peek offset.
    c[HUMANPLAYER_CHANNEL_TURN] = c[HUMANPLAYER_CHANNEL_LOOK] = 0.0f;
    return 0;
}

namespace {

// Null unless the activated task's type derives from the stationary-gun type, and also when that
// type is undefined.
QTask* ActivatedGun(QTask* player) {
    QTask* task = Human_GetActivateTask(player);
    const QTaskType gun = StationaryGun_GetQTaskType();
    return task && gun != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, gun) ? task : nullptr;
}

// The computer closes on the computer key, either viewer key, weapon switching, any category
// channel from 26 to 34, the quit flag, a hit or death.
bool LeavesComputer(State* state, QTask* player) {
    const HumanPlayer* p = HumanPlayer_Get(player);
    const Human* h = &p->tHuman;
    if (HumanPlayer_IsActivateComputer(player) || Held(h, kChannelBinoculars) || Held(h, kChannelThermal) ||
        Held(h, HUMANPLAYER_CHANNEL_NEXT_WEAPON) || Held(h, HUMANPLAYER_CHANNEL_PREV_WEAPON) || p->isQuitComputer)
        return true;
    for (int32_t c = kChannelFirstCategory; c <= kChannelLastCategory; ++c)
        if (Held(h, c)) return true;
    return (state->bStateSignal & (HUMANPLAYER_SIGNAL_HIT | HUMANPLAYER_SIGNAL_DEAD)) != 0;
}

// The page keys with a pressed computer key: 0 when another page was opened.
int32_t GotoPage(QTask* player) {
    if (!HumanPlayer_IsActivateComputer(player)) return 1;
    const Human* h = Human_Get(player);
    const struct {
        int32_t nChannel, nPage;
    } keys[] = {{HUMANPLAYER_CHANNEL_COMPUTER_MAP, 1},
                {HUMANPLAYER_CHANNEL_COMPUTER_LOG, 3},
                {HUMANPLAYER_CHANNEL_COMPUTER_HQ, 4},
                {HUMANPLAYER_CHANNEL_COMPUTER_OBJECTIVES, 2}};
    for (const auto& k : keys)
        if (Held(h, k.nChannel)) return ComputerMenu_GotoMenu(k.nPage);
    return 1;
}

// False when no weapon type is current.
bool IsCurrentWeapon(WeaponHandler* weapon, const char* scriptID) {
    const WeaponType* type = Weapon_GetCurrentWeaponType(weapon);
    return type && type->iWeaponID == WeaponType_GetIDFromScriptID(scriptID);
}

// Unlocks the view and body, finishes a pending save, deletes the computer, stops the restored
// weapon's overlay and fire, and releases the microphone. nBeginSaveSlot stores the slot plus one,
// so 0 means no save is pending and a stored 4 saves slot 3.
void CloseComputer(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    p->isQuitComputer = 0;
    if (h->ptHumanView) HumanView_UnlockOrientation(h->ptHumanView);
    Human_UnlockOrientation(player);
    if (p->nBeginSaveSlot) {
        HumanPlayer_FinishSaveToSlot(player, p->nBeginSaveSlot - 1);
        p->nBeginSaveSlot = 0;
    }
    Computer_Delete();
    h->tImpactSpeed = Real32x3{};
    WeaponHandler* weapon = h->ptWeapon;
    if (p->ptRestoreWeaponType && weapon) {
        Weapon_SetOverlayStatus(weapon, 0);
        Weapon_Fire(weapon, 0);
        Weapon_ReleaseFire(weapon, 0);
    }
    // A held viewer key is handed to HumanPlayer_CheckBinoculars only when both viewer weapon
    // types exist and that viewer is not already the current weapon.
    const bool viewers = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_BINOCULARS") &&
                         WeaponType_GetWeaponTypeScriptID("WEAPON_ID_THERMICAL");
    if (viewers && weapon) {
        if (Held(h, kChannelBinoculars) && !IsCurrentWeapon(weapon, "WEAPON_ID_BINOCULARS"))
            HumanPlayer_CheckBinoculars(player, 0);
        if (Held(h, kChannelThermal) && !IsCurrentWeapon(weapon, "WEAPON_ID_THERMICAL"))
            HumanPlayer_CheckBinoculars(player, 0);
    }
    GameState_LockMicrophone(nullptr);
}

}  // namespace

// Pauses an activated stationary gun, gives the microphone to the view, and shows an idle entry
// for the pose. It requests upper-body stance 4 unless the player is flat, then locks orientation
// and creates the computer.
int32_t HumanPlayer_InitStateComputer(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    if (QTask* gun = ActivatedGun(player)) StationaryGun_Pause(gun);
    GameState_LockMicrophone(h->ptHumanView);
    const int32_t entry = h->ePose == 1 ? HUMANPLAYER_STATE_CROUCH : h->ePose == 2 ? HUMANPLAYER_STATE_FLAT : 0;
    HumanAnim_SetAnimationAndTimeFromState(player, entry, 0, kBlend);
    if (h->ePose != 2) HumanPlayer_RequestUpperBody(player, 4);
    HumanPlayer_SetWeaponPrecision(player, 0);
    if (h->ptHumanView) HumanView_LockOrientation(h->ptHumanView);
    Human_LockOrientation(player);
    Computer_New(player);
    state->pfState = HumanPlayer_RunStateComputer;
    return 0;
}

int32_t HumanPlayer_RunStateComputer(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    if (!LeavesComputer(state, player)) return 0;
    // The weapon-switch channels are zeroed once the computer is to be left, before page keys and
    // closing are handled.
    h->avChannel[HUMANPLAYER_CHANNEL_NEXT_WEAPON] = h->avChannel[HUMANPLAYER_CHANNEL_PREV_WEAPON] = 0.0f;
    // Opening another page keeps the player in the computer state.
    if (GotoPage(player) == 0) return 0;
    CloseComputer(player);
    if (IsDead(state)) {
        Change(state, owner, HUMANPLAYER_STATE_DIE);
    } else if (state->nStatePreviousState == HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN) {
        if (QTask* gun = ActivatedGun(player)) StationaryGun_Unpause(gun, player);
        Change(state, owner, HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN);
    } else {
        Change(state, owner, PoseState(h->ePose));
    }
    return 0;
}

// ---- Hit ----

int32_t HumanPlayer_InitStateHit(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    // r is 0..2, so standing hits pick one of anState[2..4] for the last damaged part.
    const uint32_t r = RandomBelow(3);
    int32_t entry;
    if (h->ePose == 1) entry = 34;
    else if (h->ePose == 2) entry = 81;
    else entry = HumanDamage_GetDamagePartData(&h->Damage, h->Damage.nLastPart)->anState[2 + r];
    HumanAnim_SetAnimationAndTimeFromState(player, entry, 0, kBlend);
    // The reaction lasts a quarter second whatever its animation's length.
    if (h->tAnim.ptActiveLowerController)
        SetStep(player, float(HumanAnim_GetAnimationTotalTime(player)) / 4800.0f / 0.25f);
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, 0);
    state->pfState = HumanPlayer_RunStateHit;
    return 0;
}

// Death takes priority over the reaction ending; otherwise the pose's own state follows.
int32_t HumanPlayer_RunStateHit(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_MoveOnGround(player, 0.0f, kHitStopChange, 0.0f, kHitStopChange);
    if (IsDead(state)) Change(state, owner, HUMANPLAYER_STATE_DIE);
    else if (AnimDone(state)) Change(state, owner, PoseState(Human_Get(player)->ePose));
    return 0;
}

// ---- Death and network wait ----

namespace {

// A previous state of 19, or treading water, chooses the swimming death.
bool DiedSwimming(const State* state) {
    return state->nStatePreviousState == 19 || state->nStatePreviousState == HUMANPLAYER_STATE_TREAD_WATER;
}

// The checks run in this priority: swimming 22, jump or fall 106, crouched 100..105, flat 82,
// standing 92..99.
int32_t DeathEntry(const State* state, int32_t pose) {
    const int32_t previous = state->nStatePreviousState;
    if (DiedSwimming(state)) return 22;
    if (previous == HUMANPLAYER_STATE_JUMP || previous == HUMANPLAYER_STATE_FALL) return 106;
    if (pose == 1) return 100 + int32_t(RandomBelow(6));
    if (pose == 2) return 82;
    return 92 + int32_t(RandomBelow(8));
}

}  // namespace

int32_t HumanPlayer_InitStateDie(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    if (h->ptWeapon) Weapon_SetOverlayStatus(h->ptWeapon, 0);
    // The entry is chosen before ePose is zeroed, since DeathEntry depends on the pose.
    HumanAnim_SetAnimationAndTimeFromState(player, DeathEntry(state, h->ePose), 0, kBlend);
    h->ePose = 0;
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, 0);
    HumanAnim_DisableUpperBodyRotation(player);
    HumanPlayer_LockAction(player);
    Human_SetHumanCameraMode(player, kDeathCamera);
    if (h->ptHumanView) HumanView_LockOrientation(h->ptHumanView);
    Human_LockOrientation(player);
    if (h->ptWeapon) {
        Weapon_ReleaseFire(h->ptWeapon, 0);
        Weapon_ReleaseFire(h->ptWeapon, 1);
    }
    Human_PlayDeathSound(player, "player_death_", 3);
    // The body keeps its total speed at the moment of death, so the fall continues from it.
    h->tSpeed = h->tTotalSpeed;
    state->pfState = HumanPlayer_RunStateDie;
    return 0;
}

// A swimming death ends with its animation. Any other death keeps in-air control until the player
// is on the ground or at rest, then zeroes speeds. Offline, the weapons are cleared at that point
// before Die2 takes over.
int32_t HumanPlayer_RunStateDie(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    if (AnimDone(state)) h->isDeathAnimationDone = 1;
    bool over;
    if (DiedSwimming(state)) {
        over = AnimDone(state);
    } else {
        HumanPlayer_InAirControl(player);
        over = OnGround(state) || h->isBodyAtRest;
        if (over) h->tSpeed = h->tImpactSpeed = Real32x3{};
    }
    if (!over) return 0;
    if (!IsNetworkGame() && h->ptWeapon) Weapon_ClearAllWeapons(h->ptWeapon);
    state->pfState = HumanPlayer_RunStateDie2;
    return 0;
}

// Offline it stays here, only marking the animation done. Online it waits for no in-game menu and
// a round that is not over, then sets dead mode and runs the network wait.
int32_t HumanPlayer_RunStateDie2(State* state, void* owner) {
    Human* h = Human_Get(TaskOf(owner));
    if (AnimDone(state)) h->isDeathAnimationDone = 1;
    if (!IsNetworkGame() || MenuManager_IsInGameMenuEnabled() || NetGame_GetMode() == NETMANAGER_MODE_ROUNDOVER)
        return 0;
    NetGame_SetMode(NETMANAGER_MODE_DEAD);
    state->pfState = HumanPlayer_RunStateNetworkWait;
    return 0;
}

int32_t HumanPlayer_InitStateNetworkWait(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human_Get(player)->ePose = 0;
    Enter(state, player, 0, kBlend, 0, HumanPlayer_RunStateNetworkWait);
    return 0;
}

// Reads the pressed bits of input port 0. Fire moves from dead (after more than 60 dead ticks) to
// spectate, or from loaded to team selection, and both need the in-game menu closed. Spawn mode
// falls back to spectate on alternate fire or when the current objective is below 1.
int32_t HumanPlayer_RunStateNetworkWait(State* /*state*/, void* /*owner*/) {
    const uint64_t pressed = InputPort_atInputPort[0].tInput.uiPressed;
    const bool menu = MenuManager_IsInGameMenuEnabled() != 0;
    if (pressed & kFireButton) {
        const int32_t mode = NetGame_GetMode();
        if (mode == NETMANAGER_MODE_DEAD && NetGame_GetDeadTicks() > kDeadModeWait && !menu) {
            NetGame_SetMode(NETMANAGER_MODE_SPECTATE);
            NetGame_ClearDeadTicks();
        } else if (mode == NETMANAGER_MODE_LOADED && !menu) {
            NetGame_SetMode(NETMANAGER_MODE_SELECTTEAM);
        }
    }
    if (NetGame_GetMode() == NETMANAGER_MODE_SPAWN &&
        ((pressed & kAlternateFireButton) || NetGame_GetCurrentObjective() < 1))
        NetGame_SetMode(NETMANAGER_MODE_SPECTATE);
    return 0;
}

// ---- Free flight ----

int32_t HumanPlayer_InitStateFly(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    h->ePose = 0;
    HumanAnim_SetAnimationAndTimeFromState(player, 0, 0, kBlend);
    HumanPlayer_SetWeaponPrecision(player, 0);
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = Real32x3{};
    // Speeds are cleared and the player is lifted off the ground before free movement.
    Human_SnapFromGround(player);
    state->pfState = HumanPlayer_RunStateFly;
    return 0;
}

// Movement follows the view's right and forward axes, columns 0 and 1. There is no vertical key;
// height changes by looking up or down. The summed direction is normalised, so forward plus right
// still moves 1638.4 units (0.4 m), or ten times that while activate, crouch or jump is held.
int32_t HumanPlayer_RunStateFly(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    Real32x9 m = ModelObj_Get(player)->mOrientation;
    if (h->ptHumanView) HumanView_GetViewOrientation(&m, h->ptHumanView);
    const uint32_t sig = state->bStateSignal;
    const Real32x3 right{m.m00, m.m10, m.m20}, forward{m.m01, m.m11, m.m21};
    Real32x3 d{};
    auto add = [&d](const Real32x3& v, float k) { d = Real32x3{d.x + k * v.x, d.y + k * v.y, d.z + k * v.z}; };
    if (sig & HUMANPLAYER_SIGNAL_FORWARD) add(forward, 1.0f);
    if (sig & HUMANPLAYER_SIGNAL_BACKWARD) add(forward, -1.0f);
    if (sig & HUMANPLAYER_SIGNAL_RIGHT) add(right, 1.0f);
    if (sig & HUMANPLAYER_SIGNAL_LEFT) add(right, -1.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Opposite keys cancel to length 0, and the negated test also rejects a non-number length, so
    // nothing moves.
    if (!(length > 0.0f)) return 0;
    const bool fast = Held(h, HUMANPLAYER_CHANNEL_ACTIVATE) || Held(h, HUMANPLAYER_CHANNEL_CROUCH) ||
                      Held(h, HUMANPLAYER_CHANNEL_JUMP);
    const double k = double(kFlyStep) * (fast ? kFlyBoost : 1.0f) / length;
    const Real64x3& at = *PositionOf(player);
    Real64x3 to{at.x + d.x * k, at.y + d.y * k, at.z + d.z * k};
    // A player registered in a world moves through it with its radius; otherwise the position is
    // written directly.
    if (World* world = ModelObj_Get(player)->ptWorld; world && DynCubeObj_IsRegistered(player))
        World_MoveDynCubeObjRadius(world, player, &to, BoneDynCubeObj_GetRadius(player));
    else
        *PositionOf(player) = to;
    return 0;
}

// ---- Lying flat and crawling ----

namespace {

bool Allows(const Human* h, uint8_t move) { return (h->bAllowedMoves & move) != 0; }

// The changes lying and crawling share: up to crouch or stand; -1 none.
int32_t StanceChange(State* state, QTask* player) {
    const uint32_t sig = state->bStateSignal;
    const Human* h = Human_Get(player);
    if ((sig & HUMANPLAYER_SIGNAL_RAISE_STANCE) && Allows(h, HUMAN_MOVE_CROUCH)) {
        HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_HELD, 0);
        return HUMANPLAYER_STATE_CROUCH;
    }
    if ((sig & HUMANPLAYER_SIGNAL_STAND_FROM_FLAT) && Allows(h, HUMAN_MOVE_STAND)) return HUMANPLAYER_STATE_STAND;
    return -1;
}

// The checks run in this priority: off ground → fall; lying not allowed → crouch, or stand if
// crouching is not allowed either; stand; crouch; dead; any move or turn → crawl, but only while
// the action is idle. -1 keeps lying.
int32_t FlatNext(State* state, QTask* player) {
    const uint32_t sig = state->bStateSignal;
    const Human* h = Human_Get(player);
    if (!(sig & HUMANPLAYER_SIGNAL_ON_GROUND)) return HUMANPLAYER_STATE_FALL;
    if (!Allows(h, HUMAN_MOVE_LIE)) {
        if (!Allows(h, HUMAN_MOVE_CROUCH)) return HUMANPLAYER_STATE_STAND;
        HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_HELD, 0);
        return HUMANPLAYER_STATE_CROUCH;
    }
    if ((sig & HUMANPLAYER_SIGNAL_STAND_FROM_FLAT) && Allows(h, HUMAN_MOVE_STAND)) return HUMANPLAYER_STATE_STAND;
    if ((sig & HUMANPLAYER_SIGNAL_RAISE_STANCE) && Allows(h, HUMAN_MOVE_CROUCH)) {
        HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_HELD, 0);
        return HUMANPLAYER_STATE_CROUCH;
    }
    if (sig & HUMANPLAYER_SIGNAL_DEAD) return HUMANPLAYER_STATE_DIE;
    if ((sig & kMoveOrTurn) && HumanPlayer_Get(player)->Action.nStateState == HUMANPLAYER_ACTION_IDLE)
        return HUMANPLAYER_STATE_CRAWL;
    return -1;
}

}  // namespace

int32_t HumanPlayer_InitStateFlat(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    // Zoom alternate-fire is left only when the player arrives from another pose, not when
    // returning from a crawl.
    if (h->ePose != 2) HumanPlayer_LeaveZoomAlternateFireMode(player);
    h->ePose = 2;
    Enter(state, player, HUMANPLAYER_STATE_FLAT, kBlend, 5, HumanPlayer_RunStateFlat);
    std::memcpy(PlayerOf(owner)->tStateContext + kFlatOrientation, &ModelObj_Get(player)->mOrientation,
                sizeof(Real32x9));
    HumanAnim_ClearUpperBodyAnimation(player, 0.0f);
    // Lying raises the step height to 2048 (0.5 m). RunStateFlat restores HUMAN_STEP_HEIGHT just
    // before it changes state.
    h->vStepHeight = kHighStep;
    return 0;
}

int32_t HumanPlayer_RunStateFlat(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_MoveOnGround(player, 0.0f, kFlatStopChange, 0.0f, kFlatStopChange);
    const int32_t next = FlatNext(state, player);
    if (next < 0) return 0;
    Human_Get(player)->vStepHeight = kLowStep;
    Change(state, owner, next);
    return 0;
}

int32_t HumanPlayer_InitStateFlatCrawl(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    p->tHuman.ePose = 2;
    HumanAnim_SetAnimationAndTimeFromState(player, HUMANPLAYER_STATE_CRAWL, 0, kBlend);
    HumanPlayer_SetWeaponPrecision(player, 5);
    // Any crawl sound left from before is deleted, so the loop starts afresh with the first move.
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptCrawlSoundQTaskRef);
    HumanPlayer_SetContextWord(player, kOldCrawlSound, 0);
    p->tHuman.vStepHeight = kHighStep;
    state->pfState = HumanPlayer_RunStateFlatCrawl;
    return 0;
}

// The crawl sound follows the player, and precision is 6 while a direction key is held and 5
// otherwise. The checks run in this priority: dead, off ground, stance change, fire or reload back
// to flat, move or turn, else back to flat. Deep water overrides the chosen state at the end.
int32_t HumanPlayer_RunStateFlatCrawl(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = PlayerOf(owner);
    Human* h = &p->tHuman;
    if (QTask* sound = QReference_GetQTask(p->ptCrawlSoundQTaskRef)) SoundSys_SetSoundPosition(sound, PositionOf(player));
    const uint32_t sig = state->bStateSignal;
    HumanPlayer_SetWeaponPrecision(player, (sig & kMoveKeys) ? 6 : 5);
    int32_t next = -1;
    bool move = false;
    if (sig & HUMANPLAYER_SIGNAL_DEAD) next = HUMANPLAYER_STATE_DIE;
    else if (!(sig & HUMANPLAYER_SIGNAL_ON_GROUND)) next = HUMANPLAYER_STATE_FALL;
    else if ((next = StanceChange(state, player)) >= 0) {
    } else if (sig & (HUMANPLAYER_SIGNAL_FIRE | HUMANPLAYER_SIGNAL_RELOAD)) next = HUMANPLAYER_STATE_FLAT;
    else if (sig & kMoveOrTurn) move = true;
    else next = HUMANPLAYER_STATE_FLAT;
    // Turning with no direction key gives along = side = 0: the sound is deleted and the target
    // speeds are zero.
    if (move) {
        const int32_t along = ((sig & HUMANPLAYER_SIGNAL_FORWARD) ? 2 : 0) + ((sig & HUMANPLAYER_SIGNAL_BACKWARD) ? 1 : 0);
        const int32_t side = ((sig & HUMANPLAYER_SIGNAL_RIGHT) ? 2 : 0) + ((sig & HUMANPLAYER_SIGNAL_LEFT) ? 1 : 0);
        // Forward plus right gives 4 × 2 + 2 = 10, which is {kCrawl, kCrawl}. Holding both forward
        // and backward (3), or both left and right (3), selects a zero entry for that axis.
        const CrawlSpeed& c = kCrawlTable[4 * along + side];
        if (along != 0 || side != 0) {
            if (!QReference_GetQTask(p->ptCrawlSoundQTaskRef))
                KeepSound(&p->ptCrawlSoundQTaskRef, PlayOnView(player, "crawl_loop"));
        } else {
            QTask_DeleteQTaskAndQTaskRefSafe(&p->ptCrawlSoundQTaskRef);
        }
        const float scale = p->vMovementSpeedScale;
        HumanPlayer_MoveOnGround(player, scale * c.vForward, kCrawlChange, scale * c.vSide, kCrawlChange);
    }
    // Water too deep to lie in stands the player up whatever else was due.
    if (h->vWaterDepth >= HUMANPLAYER_DEPTH_NO_LYING) next = HUMANPLAYER_STATE_STAND;
    if (next >= 0) Change(state, owner, next);
    return 0;
}

// Leaving the crawl restores the normal step height and deletes the crawl loop, since
// RunStateFlatCrawl changes state without doing either.
int32_t HumanPlayer_ExitStateFlatCrawl(State* /*state*/, void* owner) {
    HumanPlayer* p = PlayerOf(owner);
    p->tHuman.vStepHeight = kLowStep;
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptCrawlSoundQTaskRef);
    return 0;
}
