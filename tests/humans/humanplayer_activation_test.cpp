// The player's activations: the kinds and what they start, the requests to the
// server byte by byte, the ladder, fence and wire set-ups on objects made of
// magic vertices, the landing with its damage and the server's answer to it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/humanai.h"
#include "common/sent_messages.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "humanplayer_fixture.h"
#include "multiplayer/client.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/network/network.h"
#include "multiplayer/serverhandlers.h"
#include "weapons/c4bomb.h"

namespace {

using vaq2test::MagicObject;

// The rung spacing in world units. Ladder heights, mount positions and expected rung indices in
// the ladder tests are all multiples of it.
constexpr float kRung = HUMANPLAYER_LADDER_RUNG;

using Sent = vaq2test::SentMessage;
// The tests clear this list, install Observe as the send observer, and then read each captured
// send from here.
std::vector<Sent>& g_sent = vaq2test::g_sentMessages;
constexpr auto Observe = vaq2test::ObserveSentMessage;

// Reads the little-endian 32-bit word that starts at byte offset `at` and returns it as signed.
// The tests use it to check single message fields, such as the client id at offset 16.
int32_t I32(const std::vector<uint8_t>& m, int32_t at) { return int32_t(Network_ReadU32LE(m.data() + at)); }

class ActivationTest : public vaq2test::MagicPlayerFixture {
protected:
    void SetUp() override {
        MagicPlayerFixture::SetUp();
        // Every test starts with no captured sends, so size checks such as "exactly one" count
        // only this test's traffic.
        g_sent.clear();
    }
    void TearDown() override {
        // This undoes everything BeClient sets: the observer, the local id, the net mode and the
        // game mode. The network is closed only if this test opened it, so a test that stayed
        // single player never calls Network_Close.
        NetManager_SetSendObserver(nullptr);
        NetManager_SetLocalNetworkID(0);
        NetManager_SetMode(0);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        if (isNetworkOpen_) Network_Close();
        MagicPlayerFixture::TearDown();
    }
    // "Activate" went down this tick (fresh) or was already held.
    void Activate(QTask* object, int32_t kind, bool fresh = true) {
        // The current channel reads pressed. The last channel decides whether it counts as fresh:
        // 0 then 1 is a new press, while 1 then 1 is a held key.
        h_->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = 1.0f;
        h_->avLastChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = fresh ? 0.0f : 1.0f;
        // The object has to be the evaluated activate task before InitActivate runs, because that
        // is the object the activation locks onto or sends.
        Human_SetEvaluateActivateTask(player_, object);
        // The kind picks what starts. Tests call this again without resetting flags, so earlier
        // effects can still be present.
        HumanPlayer_InitActivate(player_, kind);
    }
    void Place(double x, double y, double z) {
        const Real64x3 at{x, y, z};
        // The body is moved straight to the point through Human_PopPosition, not walked there, so
        // the next activation sees exactly this position.
        Human_PopPosition(player_, &at);
    }
    const Real64x3& Pos() const { return *Human_GetPos(player_); }
    // A ladder of that many rungs at (0, 1 m, 0): its foot (vertex 2) at the
    // origin of its frame, its top (vertex 3) the rungs above.
    static std::unique_ptr<MagicObject> Ladder(int32_t rungs) {
        // The top sits at rungs × kRung, so 10 rungs put vertices 1 and 3 ten rung spacings above
        // vertices 0 and 2 at the foot.
        const float top = float(rungs) * kRung;
        return std::make_unique<MagicObject>(
            std::initializer_list<Real32x3>{{0, 0, 0}, {0, 0, top}, {0, 0, 0}, {0, 0, top}}, Real64x3{0, M, 0});
    }
    // A 10 m wire between the points, its frame along it.
    static std::unique_ptr<MagicObject> Wire(Real64x3 from, Real64x3 to) {
        // The unit direction from `from` to `to` builds the frame. The two vertices lie at
        // ±length/2 on the frame's y axis around the midpoint, so they land on the two given ends.
        Real32x3 d{float(to.x - from.x), float(to.y - from.y), float(to.z - from.z)};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = Real32x3{d.x / length, d.y / length, d.z / length};
        Real32x9 frame;
        GameFunctions_CreateOrientationFromDirection(&frame, &d);
        const Real64x3 mid{(from.x + to.x) / 2, (from.y + to.y) / 2, (from.z + to.z) / 2};
        return std::make_unique<MagicObject>(
            std::initializer_list<Real32x3>{{0, -length / 2, 0}, {0, length / 2, 0}}, mid, frame);
    }
    // The landing tick of a fall at that speed (world units per tick after gravity).
    void Land(Real32x3 speed) {
        // One tick of gravity (84.74169 units) is added back to z because InAirControl subtracts
        // it, as the airborne test shows from rest. The landing then happens at exactly the speed
        // given.
        h_->tSpeed = Real32x3{speed.x, speed.y, speed.z + 84.74169f};
        // The ground signal makes this InAirControl call the landing tick, which is where fall
        // damage and the ground-impact noise come from.
        h_->tState.bStateSignal = HUMANPLAYER_SIGNAL_ON_GROUND;
        HumanPlayer_InAirControl(player_);
    }
    // At 30 ticks a second, 20 m/s becomes 20 × M / 30 world units per tick.
    static float PerTick(double metresPerSecond) { return float(metresPerSecond * M / 30.0); }
    void BeClient(int32_t id) {
        // The network is opened at most once per test, even if BeClient runs twice. TearDown uses
        // the flag to know whether to close it.
        if (!isNetworkOpen_) Network_Open();
        isNetworkOpen_ = true;
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetManager_SetLocalNetworkID(id);
        NetManager_SetMode(NETMANAGER_MODE_PLAY);
        NetManager_SetSendObserver(Observe);
    }

    bool isNetworkOpen_ = false;
};

// ---- Messages ----

TEST_F(ActivationTest, RequestsAreWrittenFieldByFieldLittleEndian) {
    uint8_t acti[HUMANPLAYER_ACTI_SIZE];
    HumanPlayer_WriteActivateMessage(acti, 0x01020304, 8, 301, 3, 7);
    // The code "ACTI" is read as a little-endian word, so its bytes appear as 'I','T','C','A'.
    // 0x01020304 is stored as 4,3,2,1, and 301 as 45,1 because 45 + 1 × 256 = 301. Each argument
    // fills the next 4-byte field.
    const uint8_t goldenActi[HUMANPLAYER_ACTI_SIZE] = {'I', 'T', 'C', 'A', 4, 3, 2, 1, 8, 0, 0, 0,
                                                       45,  1,   0,   0,   3, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(acti, goldenActi, sizeof acti), 0);
    EXPECT_EQ(int32_t(Network_ReadU32LE(acti)), NetManager_Code("ACTI"));

    uint8_t damg[HUMANPLAYER_DAMG_SIZE];
    // Filling with 0xCD first means any byte the writer leaves untouched would show up in the
    // comparison with the zeroed golden buffer.
    std::memset(damg, 0xCD, sizeof damg);
    HumanPlayer_WriteFallDamageMessage(damg, 500, 24.5f, 3);
    std::vector<uint8_t> golden(HUMANPLAYER_DAMG_SIZE, 0);
    const uint32_t bits = std::bit_cast<uint32_t>(24.5f);
    // These seven words take the first 28 bytes. Every byte after them must be written as zero.
    const uint32_t words[] = {uint32_t(NetManager_Code("DAMG")), 500, bits, 16, 2, 3, 3};
    for (size_t i = 0; i < std::size(words); ++i) Network_WriteU32LE(golden.data() + 4 * i, words[i]);
    EXPECT_EQ(std::vector<uint8_t>(damg, damg + sizeof damg), golden) << "the hit point and direction are zero";
}

TEST_F(ActivationTest, AClientsSwitchSendsOneGuaranteedRequestOnAFreshPressOnly) {
    // A button with no vertices is given level id 301, so the request can name it by that id at
    // offset 12.
    MagicObject button({}, Real64x3{});
    Level_DefineQTaskID(301, button.task);
    BeClient(3);
    // A held key on a client sends nothing. Only the fresh press on the next line sends.
    Activate(button.task, HUMANPLAYER_ACTIVATE_SWITCH, false);
    EXPECT_TRUE(g_sent.empty());
    Activate(button.task, HUMANPLAYER_ACTIVATE_SWITCH);
    ASSERT_EQ(g_sent.size(), 1u);
    const Sent& s = g_sent[0];
    EXPECT_EQ(s.nDestination, 0);
    EXPECT_EQ(s.nSender, 3);
    EXPECT_EQ(s.isUnreliable, 0);
    ASSERT_EQ(s.abMessage.size(), size_t(HUMANPLAYER_ACTI_SIZE));
    // The fields after the code are checked one by one: offset 8 holds 1, offset 12 the button id
    // 301, offset 16 this client's id 3, and offset 20 holds 1.
    EXPECT_EQ(I32(s.abMessage, 8), 1);
    EXPECT_EQ(I32(s.abMessage, 12), 301);
    EXPECT_EQ(I32(s.abMessage, 16), 3);
    EXPECT_EQ(I32(s.abMessage, 20), 1);
    // After sending, a client's switch lets go of the activation, so the body is neither locked
    // nor holding the button.
    EXPECT_EQ(h_->isLockActivate, 0);
    EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
    Level_ClearQTaskID(301);
}

// ---- Kinds ----

TEST_F(ActivationTest, KindsStartTheirStatesOrReleaseTheActivation) {
    MagicObject object({}, Real64x3{});
    struct Case {
        int32_t nKind;
        bool isFresh;
        // The state numbers are checked as plain values. Fresh presses start 39 to 42 and 44,
        // while the C4 and silent-kill kinds start 43 and 108 even on a held key.
        int32_t nState;  // the state after; 0 stays standing
        bool isHeld;  // the activation stays locked on the object
    };
    const Case cases[] = {
        {HUMANPLAYER_ACTIVATE_CABINET, true, 39, true},
        {HUMANPLAYER_ACTIVATE_TERMINAL, true, 40, true},
        {HUMANPLAYER_ACTIVATE_STATIONARY_GUN, true, 41, true},
        {HUMANPLAYER_ACTIVATE_GENERIC_TBA, true, 42, true},
        {HUMANPLAYER_ACTIVATE_PLACE_EXPLOSIVE, true, 44, true},
        {HUMANPLAYER_ACTIVATE_CABINET, false, 0, false},
        {HUMANPLAYER_ACTIVATE_PLACE_EXPLOSIVE, false, 0, false},
        {HUMANPLAYER_ACTIVATE_C4_BOMB, false, 43, true},
        {HUMANPLAYER_ACTIVATE_SILENT_KILL, false, 108, true},
        {HUMANPLAYER_ACTIVATE_FENCE, false, 0, false},
        {0, true, 0, false},
        {6, true, 0, false},
        {14, true, 0, false},
        {-3, true, 0, false},
    };
    // A silent kill is only ever offered on a soldier.
    QTaskType soldier = QTask_GetQTaskTypeSafe("HumanSoldier");
    // This records whether the test created the soldier type itself, so that only a type it made
    // is deleted at the end and an existing "HumanSoldier" type is left alone.
    QTaskType ownSoldier = QTASK_TYPE_UNDEFINED;
    if (soldier == QTASK_TYPE_UNDEFINED) {
        soldier = ownSoldier = QTask_NewQTaskType("HumanSoldier", sizeof(Human), Human_GetQTaskType(), 0);
    }
    QTask* victim = QTask_NewFn(world_.ptRoot, soldier, nullptr);
    // The C4 states read a bomb area's record: the object offering them has one.
    const QTaskType bombArea = QTask_NewQTaskType("TestKindsBombArea", sizeof(C4BombArea), QTask_GetBaseQTaskType(), 0);
    // The area task is built with room for a C4BombArea record, so the C4 kind reads a real record
    // instead of memory beyond a bare task.
    QTask* area = QTask_NewFn(world_.ptRoot, bombArea, nullptr);
    for (const Case& c : cases) {
        // Each case begins standing and unlocked, so a state or lock left by the previous case
        // cannot change this one.
        Enter(HUMANPLAYER_STATE_STAND);
        Human_UnlockActivate(player_);
        // The silent kill aims at the soldier, C4 at the bomb area, and every other kind at the
        // plain object.
        QTask* target = c.nKind == HUMANPLAYER_ACTIVATE_SILENT_KILL ? victim
                        : c.nKind == HUMANPLAYER_ACTIVATE_C4_BOMB   ? area
                                                                    : object.task;
        Activate(target, c.nKind, c.isFresh);
        EXPECT_EQ(State(), c.nState) << c.nKind << (c.isFresh ? " fresh" : " held");
        EXPECT_EQ(h_->isLockActivate != 0, c.isHeld) << c.nKind;
        EXPECT_EQ(Human_GetActivateTask(player_) == target, c.isHeld) << c.nKind;
        // Every kind, whether started or released, leaves the activate time at zero.
        EXPECT_EQ(h_->nActivateTime, 0);
    }
    Enter(HUMANPLAYER_STATE_STAND);
    Human_UnlockActivate(player_);
    // Tasks are deleted before the types they were made from.
    QTask_Delete(area);
    QTask_DeleteQTaskType(bombArea);
    QTask_Delete(victim);
    if (ownSoldier != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ownSoldier);
}

TEST_F(ActivationTest, ClimbKindsRaiseTheirStartFlagsAndKeepTheActivation) {
    const auto flat = Wire({0, 0, 3 * M}, {10 * M, 0, 3 * M});
    // This wire shares the flat wire's start, but its end is 1 m higher. That slope is what turns
    // a climb into a slide.
    const auto slope = Wire({0, 0, 3 * M}, {10 * M, 0, 4 * M});
    const auto ladder = Ladder(10);
    Activate(flat->task, HUMANPLAYER_ACTIVATE_WIRE);
    // The flags are not reset between activations, which is why the checks after the ladder and
    // fence see both flags raised together.
    EXPECT_EQ(p_->isInitClimbWire, 1);
    EXPECT_EQ(p_->isInitSlideWire, 0);
    Activate(slope->task, HUMANPLAYER_ACTIVATE_WIRE);
    EXPECT_EQ(p_->isInitSlideWire, 1);
    Activate(ladder->task, HUMANPLAYER_ACTIVATE_LADDER);
    Activate(ladder->task, HUMANPLAYER_ACTIVATE_FENCE);
    EXPECT_EQ(p_->isInitClimbLadder, 1);
    EXPECT_EQ(p_->isInitClimbFence, 1);
    EXPECT_EQ(h_->isLockActivate, 1);
    // Nothing to climb: nothing starts and the activation is let go.
    p_->isInitClimbLadder = 0;
    // With no object, the ladder kind raises nothing and unlocks.
    Activate(nullptr, HUMANPLAYER_ACTIVATE_LADDER);
    EXPECT_EQ(p_->isInitClimbLadder, 0);
    EXPECT_EQ(h_->isLockActivate, 0);
}

// ---- Ladder ----

TEST_F(ActivationTest, ALadderIsMountedAtTheRungTheBodyStandsBy) {
    struct Case {
        int32_t nRungs;
        double fHeight;  // metres above the foot
        bool isSwimming;
        int32_t nStep;
    };
    const Case cases[] = {
        {10, 1.0, false, 3},   // 3.33 rungs, truncated
        {10, 1.0, true, 4},    // a swimmer one higher
        {10, 1.5, true, 4},    // never above rungs - 6
        {10, 3.0, false, 4},
        {10, -2.0, false, 0},  // below the foot: the foot
        {4, 0.6, false, 0},    // under six rungs: the foot
    };
    for (const Case& c : cases) {
        const auto ladder = Ladder(c.nRungs);
        Enter(HUMANPLAYER_STATE_STAND);
        p_->isSwimming = c.isSwimming ? 1 : 0;
        p_->isLadderActivateTop = 0;
        // The ladder stands at y = M and the body at y = 0, 1 m in front of it. The mount must
        // pull the body onto the ladder, as the y check below confirms.
        Place(0, 0, c.fHeight * M);
        Activate(ladder->task, HUMANPLAYER_ACTIVATE_LADDER);
        // This call uses up the init flag raised by Activate and performs the mount: it snaps to
        // the rung, attaches to the ladder, and turns to face it.
        HumanPlayer_ClimbLadder(player_);
        EXPECT_EQ(p_->nCurrentStep, c.nStep) << c.nRungs << " rungs at " << c.fHeight;
        EXPECT_EQ(p_->nSteps, c.nRungs);
        EXPECT_NEAR(Pos().z, c.nStep * kRung, 0.5) << "on the rung";
        EXPECT_NEAR(Pos().y, M, 0.5) << "at the ladder";
        EXPECT_EQ(State(), 45);
        EXPECT_EQ(p_->isClimbLadder, 1);
        EXPECT_EQ(p_->isInitClimbLadder, 0);
        EXPECT_EQ(Human_GetAttachTask(player_), ladder->task);
        // A gamma of π faces the ladder from the side the body stood on.
        EXPECT_NEAR(h_->vGamma, REAL32_PI, 1e-4) << "facing the ladder";
        // Released again for the next case.
        p_->isDeInitClimbLadder = 1;
        HumanPlayer_ClimbLadder(player_);
        EXPECT_EQ(p_->isClimbLadder, 0);
        EXPECT_EQ(Human_GetAttachTask(player_), nullptr);
    }
}

TEST_F(ActivationTest, ALadderMountedFromTheTopStartsSixRungsDownAndTheClimbLocksTheBody) {
    const auto ladder = Ladder(10);
    // From the top, a 10-rung ladder starts at rung 10 − 6 = 4, in state 46 instead of the 45 used
    // from below.
    p_->isLadderActivateTop = 1;
    Activate(ladder->task, HUMANPLAYER_ACTIVATE_LADDER);
    HumanPlayer_ClimbLadder(player_);
    EXPECT_EQ(p_->nCurrentStep, 4);
    EXPECT_EQ(State(), 46);
    // The expected height is the top (10 rungs) minus 9830.4 units, which the message equates with
    // 2.4 m.
    EXPECT_NEAR(Pos().z, 10 * kRung - 9830.4, 0.5) << "2.4 m under the top";
    EXPECT_EQ(h_->isLockActivate, 1);
    EXPECT_EQ(h_->isLockOrientation, 1);
    EXPECT_EQ(h_->isDisableCollision, 1);
    EXPECT_EQ(h_->eHumanCameraMode, 3);
    EXPECT_EQ(p_->isLockAction, 1);
    // Dead on the ladder: the release takes the body to the death state.
    h_->isDead = 1;
    p_->isDeInitClimbLadder = 1;
    HumanPlayer_ClimbLadder(player_);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_DIE);
    EXPECT_EQ(h_->isLockActivate, 0);
    EXPECT_EQ(h_->isDisableCollision, 0);
    EXPECT_EQ(p_->isDeInitClimbLadder, 0);
}

// ---- Fence ----

TEST_F(ActivationTest, AFenceClimbStartsOnTheFenceLineFacingIt) {
    // A fence along x through (0, 2 m): the player 1 m in front of it, 3 m along.
    MagicObject fence({}, Real64x3{0, 2 * M, 0});
    // −1 puts the body on the low-y side of the fence line and +1 on the high-y side, each 1 m
    // away.
    for (const double side : {-1.0, 1.0}) {
        Enter(HUMANPLAYER_STATE_STAND);
        Place(3 * M, 2 * M + side * M, 0);
        Activate(fence.task, HUMANPLAYER_ACTIVATE_FENCE);
        HumanPlayer_ClimbFence(player_);
        EXPECT_NEAR(Pos().x, 3 * M, 0.5);
        EXPECT_NEAR(Pos().y, 2 * M, 0.5);
        EXPECT_EQ(State(), 49);
        // The facing flips with the side: cos γ = 1 from below the line and −1 from above it, so
        // the body always turns toward the fence.
        EXPECT_NEAR(std::cos(h_->vGamma), side < 0 ? 1.0 : -1.0, 1e-4) << side;
        p_->isDeInitClimbFence = 1;
        HumanPlayer_ClimbFence(player_);
        EXPECT_EQ(p_->isClimbFence, 0);
        EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
    }
}

// ---- Wires ----

TEST_F(ActivationTest, AZipWireGrabbedNearItsStartHangsClearOfIt) {
    // The wire falls 2 m over its 10 m run, from 5 m at the start to 3 m at the end.
    const Real64x3 start{0, 0, 5 * M}, end{10 * M, 0, 3 * M};
    const auto wire = Wire(start, end);
    // The body grabs 0.2 m along the wire, which is closer to the start than the place it is set
    // down at.
    Place(0.2 * M, 0, 3.5 * M);
    Activate(wire->task, HUMANPLAYER_ACTIVATE_WIRE);
    ASSERT_EQ(p_->isInitSlideWire, 1);
    HumanPlayer_SlideWire(player_);
    EXPECT_EQ(State(), 51);
    EXPECT_EQ(p_->isSlideWire, 1);
    const double along = 0.75 * M;
    // The wire's length in metres, √(10² + 2²). Moving 0.75 m along it advances x by 0.75 × 10/run
    // and lowers the wire by 0.75 × 2/run, and the body hangs 0.75 m below that.
    const double run = std::sqrt(100.0 + 4.0);
    EXPECT_NEAR(Pos().x, along * 10.0 / run, 1.0) << "0.75 m from the start";
    EXPECT_NEAR(Pos().z, 5 * M - along * 2.0 / run - 0.75 * M, 1.0) << "and 0.75 m under the wire";
    EXPECT_LT(p_->tSlideWireDirection.z, 0.0f);
    EXPECT_GT(p_->tSlideWireDirection.x, 0.0f);
}

TEST_F(ActivationTest, AWireDefinedUpwardStillSlidesDown) {
    // This wire is defined from its low end to its high end. The slide must still point toward the
    // low end, giving negative x and negative z.
    const auto wire = Wire({0, 0, 3 * M}, {10 * M, 0, 5 * M});
    Place(5 * M, 0, 3 * M);
    Activate(wire->task, HUMANPLAYER_ACTIVATE_WIRE);
    HumanPlayer_SlideWire(player_);
    const Real32x3 d = p_->tSlideWireDirection;
    EXPECT_LT(d.z, 0.0f);
    EXPECT_LT(d.x, 0.0f) << "back toward the low end";
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
    // The model's m01 entry turns negative along with the direction, so the body faces down the
    // wire.
    EXPECT_LT(ModelObj_Get(player_)->mOrientation.m01, 0.0f) << "turned to face down";
    // The slide state speeds the body downhill.
    h_->tState.bStateSignal = HUMANPLAYER_SIGNAL_ON_GROUND;
    // State_Run runs the slide state the mount entered. That state must speed the body downward
    // and set fall-damage protection for the ride.
    State_Run(&h_->tState, player_);
    EXPECT_LT(h_->tSpeed.z, 0.0f);
    EXPECT_EQ(h_->isProtectedFromFallDamage, 1);
}

TEST_F(ActivationTest, AWireClimbEndsWhenTheBodyNearsAnEndOrActivateIsPressed) {
    const auto wire = Wire({0, 0, 3 * M}, {10 * M, 0, 3 * M});
    // The climb is ended two ways: first by reaching near an end, then by pressing the key.
    for (const bool byKey : {false, true}) {
        Enter(HUMANPLAYER_STATE_STAND);
        // The body starts 1 m under the 3 m wire. The mount must lift it onto the wire.
        Place(5 * M, 0, 2 * M);
        Activate(wire->task, HUMANPLAYER_ACTIVATE_WIRE);
        HumanPlayer_ClimbWire(player_);
        ASSERT_EQ(State(), 50);
        EXPECT_NEAR(Pos().z, 3 * M, 0.5) << "on the wire";
        // With activate released and the body mid-wire, the climb continues.
        h_->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = 0.0f;
        HumanPlayer_ClimbWire(player_);
        EXPECT_EQ(p_->isClimbWire, 1) << "mid-wire";
        if (byKey) h_->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = 1.0f;
        else Place(9.5 * M, 0, 3 * M);
        HumanPlayer_ClimbWire(player_);
        EXPECT_EQ(p_->isClimbWire, 0);
        // Either ending drops the body into the fall state and releases the activation.
        EXPECT_EQ(State(), HUMANPLAYER_STATE_FALL);
        EXPECT_EQ(h_->isLockActivate, 0);
    }
}

// ---- Landing ----

TEST_F(ActivationTest, ALandingHurtsAboveSixteenAndAHalfMetresASecond) {
    struct Case {
        double fSpeed;  // m/s down
        float fShare;  // of the maximum damage
        const char* zSound;
        float fKick;
    };
    const Case cases[] = {
        {20.0, 0.245f, "player_fall_3", -1024.0f},
        {16.0, 0.0f, nullptr, -1024.0f},  // 16 / 8 is past full strength
        {4.0, 0.0f, nullptr, -512.0f},
        {17.5, 0.07f, "player_fall_1", -1024.0f},
        {18.5, 0.14f, "player_fall_2", -1024.0f},
    };
    const float max = h_->Damage.vMaxDamage;
    ASSERT_GT(max, 0.0f);
    for (const Case& c : cases) {
        // The parts are cleared and the total zeroed, so each case measures only its own landing.
        HumanDamage_ClearDamage(&h_->Damage);
        h_->Damage.vDamage = 0.0f;
        Land(Real32x3{0, 0, -PerTick(c.fSpeed)});
        EXPECT_NEAR(h_->Damage.vDamage, c.fShare * max, 1e-3f * max) << c.fSpeed;
        // All of the landing damage goes to the chest part.
        EXPECT_NEAR(h_->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage, c.fShare * max, 1e-3f * max);
        // The sound is chosen from the damage share. A landing with no damage gets no sound, which
        // is compared here as an empty string.
        const char* sound = HumanPlayer_GetFallSound(c.fShare * max, max);
        EXPECT_STREQ(sound ? sound : "", c.zSound ? c.zSound : "") << c.fSpeed;
        // The view kick does not grow with speed: −1024 for every case shown from 16 m/s up, and
        // −512 at 4 m/s.
        EXPECT_NEAR(HumanView_Get(h_->ptHumanView)->vImpactOffset, c.fKick, 0.5f) << c.fSpeed;
    }
}

TEST_F(ActivationTest, TheLandingSpeedIsCountedAgainstAMovingLift) {
    // The lift is at z = −M and was at −M + PerTick(5) one tick earlier, so it moved down at 5
    // m/s. The body counts the ground as a rigid object through the reference.
    MagicObject lift({}, Real64x3{0, 0, -M});
    h_->ptGroundQTaskRef = QTask_NewQTaskRef(lift.task);
    h_->isGroundRigidObj = 1;
    // The lift went down at 5 m/s this tick; the body falls at 25 m/s: 20 relative.
    h_->tGroundPrevPos = Real64x3{0, 0, -M + PerTick(5.0)};
    Land(Real32x3{0, 0, -PerTick(25.0)});
    // Relative to the lift the body lands at 25 − 5 = 20 m/s, the same 0.245 share as a 20 m/s
    // fall on fixed ground.
    EXPECT_NEAR(h_->Damage.vDamage, 0.245f * h_->Damage.vMaxDamage, 1e-2f);
    // A body that was protected in the air counts only its vertical speed, ground or not.
    HumanDamage_ClearDamage(&h_->Damage);
    h_->Damage.vDamage = 0.0f;
    p_->isAirborneProtected = 1;
    // The 30 m/s horizontal speed is ignored once the body was protected. The 10 m/s vertical
    // speed is below 16.5, so no damage results.
    Land(Real32x3{PerTick(30.0), 0, -PerTick(10.0)});
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
    // The ground reference is freed and cleared so the fixture never sees a dangling pointer.
    QTask_DeleteQTaskRef(h_->ptGroundQTaskRef);
    h_->ptGroundQTaskRef = nullptr;
}

TEST_F(ActivationTest, WhileAirborneTheProtectionIsNotedAndGravityAndControlApply) {
    HumanPlayer_tGeneral.vInAirControlSpeed = 10.0f;
    h_->isProtectedFromFallDamage = 1;
    h_->tSpeed = Real32x3{};
    // Forward together with both left and right: the opposite sideways signals must cancel,
    // leaving only the forward control speed on y.
    h_->tState.bStateSignal = HUMANPLAYER_SIGNAL_FORWARD | HUMANPLAYER_SIGNAL_LEFT | HUMANPLAYER_SIGNAL_RIGHT;
    HumanPlayer_InAirControl(player_);
    // Protection that holds while in the air is copied to isAirborneProtected, which the landing
    // reads later.
    EXPECT_EQ(p_->isAirborneProtected, 1);
    EXPECT_NEAR(h_->tSpeed.z, -84.74169f, 1e-4f);
    EXPECT_NEAR(h_->tSpeed.y, 10.0f, 1e-4f) << "forward; left and right cancel";
    EXPECT_NEAR(h_->tSpeed.x, 0.0f, 1e-4f);
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
}

TEST_F(ActivationTest, ADeadOrWarmingUpBodyTakesNoFallDamage) {
    h_->isDead = 1;
    // A dead body takes no damage at 30 m/s, and its last hit part reads chest.
    Land(Real32x3{0, 0, -PerTick(30.0)});
    EXPECT_EQ(h_->Damage.vDamage, 0.0f);
    EXPECT_EQ(h_->Damage.nLastPart, HUMANDAMAGE_PART_CHEST);
    h_->isDead = 0;
    BeClient(3);
    // In warm-up mode a client's lethal-speed landing sends no damage request.
    NetManager_SetMode(NETMANAGER_MODE_WARMUP);
    Land(Real32x3{0, 0, -PerTick(30.0)});
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(ActivationTest, ALethalFallOfAClientGetsOneFallKillFromTheServer) {
    BeClient(3);
    // 40 m/s is 23.5 m/s past the threshold. At 0.07 per m/s the share would exceed one, which is
    // the lethal case.
    Land(Real32x3{0, 0, -PerTick(40.0)});
    // The client does not damage itself. It sends one reliable DAMG to destination 0 and leaves
    // the result to the server.
    EXPECT_EQ(h_->Damage.vDamage, 0.0f) << "the server decides";
    ASSERT_EQ(g_sent.size(), 1u);
    const std::vector<uint8_t> damg = g_sent[0].abMessage;
    ASSERT_EQ(damg.size(), size_t(HUMANPLAYER_DAMG_SIZE));
    EXPECT_EQ(g_sent[0].nDestination, 0);
    EXPECT_EQ(g_sent[0].nSender, 3);
    EXPECT_EQ(g_sent[0].isUnreliable, 0);
    EXPECT_EQ(I32(damg, 12), 16);
    EXPECT_EQ(I32(damg, 16), 2);
    EXPECT_EQ(I32(damg, 20), 3);
    EXPECT_EQ(I32(damg, 24), 3);

    // The server's handler, with this player as client 3's body.
    NetManager_SetSendObserver(nullptr);
    NetManager_SetLocalNetworkID(0);
    NetworkClient* client = world_.AddClient(3, QTASK_TYPE_UNDEFINED, {}, false, 0);
    client->ptHuman = QTask_NewQTaskRef(player_);
    std::vector<Sent> kills;
    g_sent.clear();
    Server_SetSendObserver(Observe);
    // The handler's buffer is an 8-byte envelope whose first word is the sending client's id, 3,
    // followed by the DAMG bytes. The second word stays zero.
    std::vector<uint8_t> envelope(8 + damg.size());
    Network_WriteU32LE(envelope.data(), 3);
    std::memcpy(envelope.data() + 8, damg.data(), damg.size());
    GameMessageArgs args{3, 0, int32_t(envelope.size()), envelope.data()};
    // The handler runs twice. The second message must find the body already dead and send no
    // second KILL.
    for (int i = 0; i < 2; ++i) Server_ClientGameMessageDamageHandler(nullptr, &args);
    Server_SetSendObserver(nullptr);
    for (const Sent& s : g_sent)
        if (I32(s.abMessage, 0) == NetManager_Code("KILL")) kills.push_back(s);
    ASSERT_EQ(kills.size(), 1u) << "a dead body takes no second death";
    EXPECT_EQ(I32(kills[0].abMessage, 8), 3);
    // The KILL names client 3 at offsets 8 and 12, and offset 20 holds the fall kind.
    EXPECT_EQ(I32(kills[0].abMessage, 12), 3);
    EXPECT_EQ(I32(kills[0].abMessage, 20), CLIENT_KILL_KIND_FALL);
    QTask_DeleteQTaskRef(client->ptHuman);
    client->ptHuman = nullptr;
}

// ---- Noises ----

std::vector<HumanAIEventInfo> g_heard;
std::vector<Real64x3> g_heardAt;
// Records each event's info and where it was heard. An event without a position is recorded at
// (−1, −1, −1), which the x checks would then reject.
void* Hear(QTask*, void* context) {
    const auto* info = static_cast<HumanAIEventInfo*>(context);
    g_heard.push_back(*info);
    g_heardAt.push_back(info->pvPosition ? *info->pvPosition : Real64x3{-1, -1, -1});
    return nullptr;
}

TEST_F(ActivationTest, TheAIHearsWalkingLandingDoorsFencesAndLadders) {
    // A bare listener on the AI's event: no agent module (and no script) is needed.
    const QTaskType ear = QTask_NewQTaskType("TestEar", sizeof(Human), Human_GetQTaskType(), 0);
    // Hear is linked to the AI's send-event on a type derived from Human, and the guard instance
    // below is what receives the events.
    QTask_LinkQTaskEventHandlerFn(ear, HumanAI_GetSendEventQTaskEvent(), Hear);
    QTask* guard = QTask_NewFn(world_.ptRoot, ear, nullptr);
    MagicObject door({}, Real64x3{});
    // Team 1 is checked on every event as the source's team.
    h_->eTeam = 1;
    Place(M, 2 * M, 0);
    // The eyes are 1.7 m above the feet, so the two sources of height can be told apart in the
    // last checks.
    const Real64x3 eye{M, 2 * M, 1.7 * M};
    HumanView_Get(h_->ptHumanView)->tPos = eye;
    g_heard.clear();
    g_heardAt.clear();
    HumanPlayer_SendWalkEvent(player_, 1);
    // A landing at 10 units per tick does no damage but still makes the ground-impact noise.
    Land(Real32x3{0, 0, -10.0f});
    Human_SendDoorAIEvent(door.task, player_);
    // With the climb already flagged and no init flag, ClimbFence runs the ongoing climb, which
    // makes the fence noise.
    p_->isClimbFence = 1;
    HumanPlayer_ClimbFence(player_);
    // State 45 is the ladder climb state entered in the ladder tests. Running it once with forward
    // makes the ladder noise.
    Enter(45);
    h_->tState.bStateSignal = HUMANPLAYER_SIGNAL_FORWARD;
    h_->tState.pfState(&h_->tState, player_);
    const struct {
        int32_t eType;
        float fRange;
        QTask* ptRelated;
    } expected[] = {{HUMANPLAYER_AIEVENT_WALK, 20480.0f, player_},
                    {HUMANPLAYER_AIEVENT_GROUNDIMPACT, 16384.0f, player_},
                    {HUMANPLAYER_AIEVENT_DOOR, 20480.0f, door.task},
                    {HUMANPLAYER_AIEVENT_FENCE, 20480.0f, player_},
                    {HUMANPLAYER_AIEVENT_LADDER, 81920.0f, player_}};
    // Exactly five events in this order: walk, landing, door, fence, ladder.
    ASSERT_EQ(g_heard.size(), std::size(expected));
    for (size_t i = 0; i < g_heard.size(); ++i) {
        const HumanAIEventInfo& e = g_heard[i];
        EXPECT_EQ(e.eType, expected[i].eType);
        EXPECT_EQ(e.fRange, expected[i].fRange) << e.eType;
        EXPECT_EQ(e.ptRelated, expected[i].ptRelated) << e.eType;
        EXPECT_EQ(e.ptSource, player_);
        EXPECT_EQ(e.iTeam, 1);
        // Every event carries the same flag value.
        EXPECT_EQ(e.nFlags, 1090);
        EXPECT_NEAR(g_heardAt[i].x, M, 1.0) << e.eType;
    }
    EXPECT_EQ(g_heardAt[0].z, eye.z) << "the walk is heard from the eyes";
    EXPECT_EQ(g_heardAt[1].z, Human_GetPos(player_)->z) << "the landing from the feet";
    QTask_Delete(guard);
    QTask_DeleteQTaskType(ear);
}

// ---- Map computer and area ----

TEST_F(ActivationTest, ComputerKeysOpenTheirPagesAndTheHQPageIsSinglePlayerOnly) {
    for (const int32_t key : {HUMANPLAYER_CHANNEL_COMPUTER_MAP, HUMANPLAYER_CHANNEL_COMPUTER_LOG,
                              HUMANPLAYER_CHANNEL_COMPUTER_OBJECTIVES, HUMANPLAYER_CHANNEL_COMPUTER_HQ}) {
        // All channels are cleared for each key, so only that key is pressed.
        std::memset(h_->avChannel, 0, sizeof h_->avChannel);
        std::memset(h_->avLastChannel, 0, sizeof h_->avLastChannel);
        h_->avChannel[key] = 1.0f;
        EXPECT_EQ(HumanPlayer_IsActivateComputer(player_), 1) << key;
        h_->avLastChannel[key] = 1.0f;
        // The same key held over from the previous tick opens nothing.
        EXPECT_EQ(HumanPlayer_IsActivateComputer(player_), 0) << key << " held from before";
    }
    // In multiplayer the HQ key does nothing even on a fresh press. The other three keys are not
    // checked there.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    h_->avLastChannel[HUMANPLAYER_CHANNEL_COMPUTER_HQ] = 0.0f;
    EXPECT_EQ(HumanPlayer_IsActivateComputer(player_), 0);
}

}  // namespace

namespace {

TEST_F(ActivationTest, ThePlayersAreaCriterionCountsItHereAndOnTheServerButNotOnAClient) {
    // The area module is opened before any area task is made and closed only after the level is
    // deleted.
    AreaActivateQTask_Open();
    QTask* level = Level_New(nullptr);
    // The area is created under the level's dynamic task.
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = QTask_NewFn(dynamic, AreaActivateQTask_GetQTaskType(), nullptr);
    auto* a = reinterpret_cast<AreaActivate*>(area);
    a->vPosition = Real64x3{0, 0, 0};
    a->tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A box of ±2 m around the origin with identity orientation: x = 1 m is inside and x = 5 m is
    // outside.
    a->vHalfExtents = Real32x3{float(2 * M), float(2 * M), float(2 * M)};
    // The callback counts the task with level id 0, which has to be this player.
    ASSERT_EQ(Level_GetQTaskFromLevelQTaskID(0), player_);
    const auto count = [area] {
        // Each call starts from a fresh record that holds only the area and zeros, so counts never
        // add up across calls.
        AreaCriteriaCount c{area, 0, 0};
        HumanPlayer_AreaActivateCB(&c);
        return c;
    };
    Place(M, 0, 0);
    EXPECT_EQ(count().nCount, 1) << "single player, inside";
    Place(5 * M, 0, 0);
    EXPECT_EQ(count().nCount, 0) << "outside";

    BeClient(3);
    Place(M, 0, 0);
    EXPECT_EQ(count().nCount, 0) << "a client learns the count from the server";
    // On a client the callback counts nothing and disables detection on the area.
    EXPECT_EQ(a->isDetectionDisabled, 1);

    // The server of a listen game: its own player owned by client 3.
    a->isDetectionDisabled = 0;
    NetManager_SetSendObserver(nullptr);
    NetManager_SetLocalNetworkID(0);
    NetworkClient* client = world_.AddClient(3, QTASK_TYPE_UNDEFINED, {}, false, 0);
    client->ptHuman = QTask_NewQTaskRef(player_);
    g_sent.clear();
    Server_SetSendObserver(Observe);
    // On the server the callback counts the player, records the owning client's id, and sends the
    // changed count to that client.
    const AreaCriteriaCount c = count();
    Server_SetSendObserver(nullptr);
    EXPECT_EQ(c.nCount, 1);
    EXPECT_EQ(c.nClientID, 3);
    ASSERT_EQ(g_sent.size(), 1u) << "the changed count goes to client 3";
    // The field at 8 holds 14, the field at 16 the client id 3, and the field at 20 the new count
    // of 1.
    EXPECT_EQ(I32(g_sent[0].abMessage, 8), 14);
    EXPECT_EQ(I32(g_sent[0].abMessage, 16), 3);
    EXPECT_EQ(I32(g_sent[0].abMessage, 20), 1);
    QTask_DeleteQTaskRef(client->ptHuman);
    client->ptHuman = nullptr;
    // The client's body reference is freed first, then the level, and the area module is closed
    // last.
    QTask_Delete(level);
    AreaActivateQTask_Close();
}

}  // namespace
