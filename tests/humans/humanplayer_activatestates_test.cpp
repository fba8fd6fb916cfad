// The player's activation states: the door picked from the side the player
// stands on, the timer and its grace ticks, the ends by hit and pose, the C4
// plant and defuse with their keys and placement, the bomb message, and the
// silent kill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/qreference.h"
#include "game/game.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humanplayer_fixture.h"
#include "models/modelobj.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "objects/door.h"
#include "weapons/c4bomb.h"

namespace {

// The unturned orientation every new bomb area starts with; the placement test swaps in one turned
// half round about z for the armed case.
constexpr Real32x9 kUpright{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// The signal each run carries unless a case adds hit, death or animation end; Run adds the
// activate bit itself when the key is held.
constexpr uint32_t GROUND = HUMANPLAYER_SIGNAL_ON_GROUND;
// The level id the bomb-message tests register the area under, so the written message can name
// that area.
constexpr int32_t kBombAreaID = 901;

// Every message the send observer catches, copied into its own byte vector; SetUp clears it so
// each test counts from zero.
std::vector<std::vector<uint8_t>> g_sent;

// Builds bare door and bomb-area records on a floor and drives the player's current state one run
// at a time, with chosen keys and signals.
class HumanPlayerActivateTest : public vaq2test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        g_sent.clear();
        // Bare records of the objects: the states only read and write them.
        door_ = QTask_NewQTaskType("TestPickDoor", sizeof(Door), QTask_GetBaseQTaskType(), 0);
        area_ = QTask_NewQTaskType("TestBombArea", sizeof(C4BombArea), QTask_GetBaseQTaskType(), 0);
    }
    // The observer and game mode are reset before the fixture's own teardown, so a multiplayer
    // test leaves neither behind; the two record types are deleted last, after that teardown.
    void TearDown() override {
        NetManager_SetSendObserver(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        PlayerFixture::TearDown();
        QTask_DeleteQTaskType(door_);
        QTask_DeleteQTaskType(area_);
    }

    void Place(double x, double y) {
        // Metres are scaled by M into world units; z is 0, so the player stands on the floor's
        // plane.
        const Real64x3 at{x * M, y * M, 0.0};
        Human_PopPosition(player_, &at);
    }
    // A closed door whose handle is at the origin, turned by the heading.
    QTask* NewDoor(float pickSeconds, float heading = 0.0f) {
        QTask* door = QTask_NewFn(world_.ptRoot, door_, nullptr);
        // The heading turns the door about z; with REAL32_PI its near and far sides swap, and the
        // side-picking cases rely on that.
        Real32x9_CreateGamma(&ModelObj_Get(door)->mOrientation, heading);
        ModelObj_Get(door)->tDynCubeObj.tQObj.vPosition = Real64x3{};
        Door* d = Door_Get(door);
        d->isClosed = 1;
        d->isOpen = 0;
        d->isOpenDoor = 0;
        // Seconds the pick takes; the state turns them into ticks at 30 a second, truncated, so
        // 0.99 gives 29 and 2.5 gives 75.
        d->fPickTime = pickSeconds;
        return door;
    }
    QTask* NewArea(bool isArmed, bool isOnObject) {
        QTask* area = QTask_NewFn(world_.ptRoot, area_, nullptr);
        C4BombArea* a = C4BombArea_Get(area);
        // The area stands 2 m along x, 3 m along y and 0.5 m up; a plant on an object puts the
        // body at (2, 3.85) but keeps the body's own height.
        a->tContext.vPosition = Real64x3{2 * M, 3 * M, 0.5 * M};
        a->tContext.mOrientation = kUpright;
        // An armed area makes the C4 state a defuse of 600 ticks; an unarmed one makes it a plant
        // of 142.
        a->isBombPlanted = isArmed ? 1 : 0;
        a->isBombOnObject = isOnObject ? 1 : 0;
        return area;
    }
    // The activation of the object begins in the state.
    void Activate(QTask* object, int32_t state) {
        Human_SetActivateTask(player_, object);
        // Entering the state is what places the body and sets the timer, as the tests check
        // straight after Activate, so the task is set first.
        Enter(state);
    }
    // One run of the current state with the signal and the keys held.
    int32_t Run(bool isActivate, bool isFire = false, uint32_t signal = GROUND) {
        // The last channels keep the previous run's keys, so the state can tell a fresh press from
        // one held over; the mounted-gun test depends on this.
        std::memcpy(h_->avLastChannel, h_->avChannel, sizeof h_->avChannel);
        h_->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = isActivate ? 1.0f : 0.0f;
        h_->avChannel[HUMANPLAYER_CHANNEL_FIRE] = isFire ? 1.0f : 0.0f;
        // The activate signal bit follows the key, so the signal and the channel always agree.
        h_->tState.bStateSignal = signal | (isActivate ? HUMANPLAYER_SIGNAL_ACTIVATE : 0u);
        h_->tState.pfState(&h_->tState, player_);
        return State();
    }
    // Runs while the state holds, at most limit times; the runs it took.
    int32_t RunWhile(int32_t state, int32_t limit, bool isActivate, bool isFire = false) {
        int32_t n = 0;
        // The state is checked before each run, so a state that ends on its first run counts 1, as
        // the zero-tick door cases expect.
        while (n < limit && State() == state) {
            Run(isActivate, isFire);
            ++n;
        }
        return n;
    }
    void WatchSends() {
        // The lambda captures nothing and writes to the file-scope g_sent, copying each message's
        // bytes so they outlive the send.
        NetManager_SetSendObserver([](int32_t, int32_t, int32_t, const uint8_t* m, int32_t size) {
            g_sent.emplace_back(m, m + size);
        });
    }
    // Reads the m11 entry of the orientation: 1 for the unturned player and -1 when it is turned
    // half round, which is how the tests tell which way it faces.
    float Forward() const { return ModelObj_Get(player_)->mOrientation.m11; }

    QTaskType door_ = QTASK_TYPE_UNDEFINED, area_ = QTASK_TYPE_UNDEFINED;
};

TEST_F(HumanPlayerActivateTest, ADoorIsPickedFromTheSideThePlayerStandsOnFacingIt) {
    struct Case {
        const char* name;
        float doorHeading;
        double standX, standY;
        double placedX, placedY;
    };
    // Each case puts the player 0.85 m from the handle on the side it stood on, facing the handle.
    // With the door turned by pi, standing at y = 2 is the door's far side, yet the spot is still
    // y = 0.85, so the side comes from the player and not from the door's front.
    const Case cases[] = {
        {"near side", 0.0f, 0.3, 2.0, 0.0, 0.85},
        {"far side", 0.0f, -0.3, -2.0, 0.0, -0.85},
        {"door turned, its far side", REAL32_PI, 0.0, 2.0, 0.0, 0.85},
        {"door turned, its near side", REAL32_PI, 0.0, -2.0, 0.0, -0.85},
    };
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        Place(c.standX, c.standY);
        QTask* door = NewDoor(5.0f, c.doorHeading);
        Activate(door, HUMANPLAYER_STATE_ACTIVATE_DOOR);
        const Real64x3* at = Human_GetPos(player_);
        EXPECT_NEAR(at->x / M, c.placedX, 1e-3) << c.name;
        EXPECT_NEAR(at->y / M, c.placedY, 1e-3) << c.name;
        // Facing the door means looking back toward the origin: -1 when placed on +y, 1 when
        // placed on -y.
        EXPECT_NEAR(Forward(), c.placedY > 0 ? -1.0f : 1.0f, 1e-3f) << c.name << ": facing the door";
        EXPECT_EQ(p_->isLockAction, 1);
        EXPECT_EQ(h_->isLockOrientation, 1);
        QTask_Delete(door);
        Human_SetActivateTask(player_, nullptr);
    }
}

TEST_F(HumanPlayerActivateTest, TheTimeIsTheObjectTimeInTicksTruncated) {
    const struct {
        float seconds;
        int32_t ticks;
    } cases[] = {{0.99f, 29}, {1.0f, 30}, {2.5f, 75}, {0.02f, 0}, {-3.0f, 0}};
    for (const auto& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        QTask* door = NewDoor(c.seconds);
        Activate(door, HUMANPLAYER_STATE_ACTIVATE_DOOR);
        EXPECT_EQ(p_->nHumanPlayerActivateTime, c.ticks) << c.seconds;
        EXPECT_EQ(p_->nHumanPlayerActivateTimer, 0);
        // Entering gives 21 grace ticks, whatever the object's time.
        EXPECT_EQ(p_->nTBATimeout, 21);
        // A zero time still needs one run before the state sees that it has ended.
        EXPECT_EQ(RunWhile(HUMANPLAYER_STATE_ACTIVATE_DOOR, 100, true), c.ticks > 0 ? c.ticks : 1) << c.seconds;
        QTask_Delete(door);
    }
}

TEST_F(HumanPlayerActivateTest, APickedDoorOpensAndTheBodyIsHandedBack) {
    QTask* door = NewDoor(0.99f);
    Activate(door, HUMANPLAYER_STATE_ACTIVATE_DOOR);
    // 29 held runs finish the pick; the door is then marked picked and toggled, and the locks, the
    // progress bar and the activate task are all cleared.
    EXPECT_EQ(RunWhile(HUMANPLAYER_STATE_ACTIVATE_DOOR, 100, true), 29);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(Door_Get(door)->isPicked, 1);
    EXPECT_EQ(Door_Get(door)->isOpenDoor, 1) << "toggled open";
    EXPECT_EQ(p_->isLockAction, 0);
    EXPECT_EQ(h_->isLockOrientation, 0);
    EXPECT_EQ(p_->isProgressBar, 0);
    EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
}

TEST_F(HumanPlayerActivateTest, ReleasingActivateAbortsOnlyAfterTheTwentyOneGraceTicks) {
    const struct {
        int32_t state;
        bool isArmed;
    } timed[] = {{HUMANPLAYER_STATE_ACTIVATE_DOOR, false}, {HUMANPLAYER_STATE_ACTIVATE_C4, true}};
    // Aborting at an armed area tells the game in every mode: the send queues exist.
    Network_Open();
    for (const auto& t : timed) {
        Enter(HUMANPLAYER_STATE_STAND);
        QTask* object = t.state == HUMANPLAYER_STATE_ACTIVATE_DOOR ? NewDoor(10.0f) : NewArea(t.isArmed, false);
        Activate(object, t.state);
        // For 21 runs a released activate keeps the state, for the door and for the defuse alike.
        for (int32_t tick = 1; tick <= 21; ++tick) ASSERT_EQ(Run(false), t.state) << "tick " << tick;
        EXPECT_EQ(Run(false), HUMANPLAYER_STATE_STAND) << t.state << ": aborted on the 22nd";
        EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
        QTask_Delete(object);
    }
    // Once the grace is spent a release aborts at once.
    Enter(HUMANPLAYER_STATE_STAND);
    QTask* door = NewDoor(10.0f);
    Activate(door, HUMANPLAYER_STATE_ACTIVATE_DOOR);
    // The grace counts down on held runs too: after 40 of them none is left.
    EXPECT_EQ(RunWhile(HUMANPLAYER_STATE_ACTIVATE_DOOR, 40, true), 40);
    EXPECT_EQ(Run(false), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(Door_Get(door)->isOpenDoor, 0) << "an abort leaves the door";
    Network_Close();
}

TEST_F(HumanPlayerActivateTest, AHitOrDeathEndsAtOnceAndTheSavedPoseChoosesTheNextState) {
    const struct {
        int32_t pose;
        uint32_t signal;
        int32_t next;
    } cases[] = {
        {0, GROUND, HUMANPLAYER_STATE_STAND},
        {1, GROUND, HUMANPLAYER_STATE_CROUCH},
        {2, GROUND, HUMANPLAYER_STATE_FLAT},
        {1, GROUND | HUMANPLAYER_SIGNAL_HIT, HUMANPLAYER_STATE_HIT},
        {2, GROUND | HUMANPLAYER_SIGNAL_DEAD, HUMANPLAYER_STATE_FLAT},
    };
    for (const auto& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        // The saved pose; entering an activation stands the body up, as checked next, and the pose
        // chooses the state it returns to.
        h_->ePose = c.pose;
        QTask* door = NewDoor(10.0f);
        Activate(door, HUMANPLAYER_STATE_ACTIVATE_DOOR);
        EXPECT_EQ(h_->ePose, 0) << "the body stands while it works";
        EXPECT_EQ(Run(true), HUMANPLAYER_STATE_ACTIVATE_DOOR);
        // The timer is set one short so the next run finishes the pick; the hit and death cases
        // end without it.
        if (c.signal == GROUND) p_->nHumanPlayerActivateTimer = p_->nHumanPlayerActivateTime - 1;
        Run(true, false, c.signal);
        EXPECT_EQ(h_->tState.nStatePreviousState, HUMANPLAYER_STATE_ACTIVATE_DOOR);
        EXPECT_EQ(State(), c.next) << "pose " << c.pose << " signal " << std::hex << c.signal;
        QTask_Delete(door);
    }
}

TEST_F(HumanPlayerActivateTest, APlantGoesOnWhileFireIsHeldADefuseDoesNot) {
    struct Case {
        bool isArmed;
        int32_t ticks;  // runs with only "Fire" held before the state ends
        int32_t time;
    };
    // A plant of 142 ticks goes on with only Fire held and runs its full time; a defuse of 600
    // ticks treats Fire alone as a release, so it ends after 21 grace runs plus one.
    const Case cases[] = {{false, 142, 142}, {true, 22, 600}};
    // Aborting at an armed area tells the game in every mode: the send queues exist.
    Network_Open();
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        QTask* area = NewArea(c.isArmed, false);
        Activate(area, HUMANPLAYER_STATE_ACTIVATE_C4);
        EXPECT_EQ(p_->nHumanPlayerActivateTime, c.time);
        // The area is locked for as long as someone works on it.
        EXPECT_EQ(C4BombArea_Get(area)->isLocked, 1);
        EXPECT_EQ(RunWhile(HUMANPLAYER_STATE_ACTIVATE_C4, 1000, false, true), c.ticks) << c.isArmed;
        EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
        EXPECT_EQ(p_->Action.nStateState, HUMANPLAYER_ACTION_IDLE);
        QTask_Delete(area);
    }
    // A plant with both keys let go stops on its first tick and frees the area.
    QTask* area = NewArea(false, false);
    Activate(area, HUMANPLAYER_STATE_ACTIVATE_C4);
    EXPECT_EQ(Run(false, false), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(C4BombArea_Get(area)->isLocked, 0);
    Network_Close();
}

TEST_F(HumanPlayerActivateTest, AHitEndsAPlantInTheHitStateAndFreesTheArea) {
    QTask* area = NewArea(false, false);
    Activate(area, HUMANPLAYER_STATE_ACTIVATE_C4);
    // An action state of 5 is set to show that the hit leaves it as it was.
    p_->Action.nStateState = 5;
    EXPECT_EQ(Run(true), HUMANPLAYER_STATE_ACTIVATE_C4);
    EXPECT_EQ(Run(true, false, GROUND | HUMANPLAYER_SIGNAL_HIT), HUMANPLAYER_STATE_HIT);
    EXPECT_EQ(C4BombArea_Get(area)->isLocked, 0);
    EXPECT_EQ(p_->Action.nStateState, 5) << "the action machine is left to the hit";
    EXPECT_EQ(p_->isLockAction, 0);
}

TEST_F(HumanPlayerActivateTest, ADoorOnTheMoveIsStillPickedInSinglePlayer) {
    // 0.1 s gives 3 ticks, counted by the three held runs below.
    QTask* door = NewDoor(0.1f);
    Door_Get(door)->isClosed = 0;
    Door_Get(door)->isOpenDoor = 1;
    ASSERT_EQ(Door_GetDoorStatus(door), DOOR_STATUS_OPENING);
    Activate(door, HUMANPLAYER_STATE_ACTIVATE_DOOR);
    EXPECT_EQ(RunWhile(HUMANPLAYER_STATE_ACTIVATE_DOOR, 100, true), 3);
    EXPECT_EQ(Door_Get(door)->isOpenDoor, 0) << "toggled back";
    EXPECT_EQ(Door_Get(door)->isPicked, 1);
}

TEST_F(HumanPlayerActivateTest, APlantOnAnObjectMovesTheBodyAcrossOnlyAndOtherwiseNotAtAll) {
    struct Case {
        bool isArmed, isOnObject;
        double x, y;  // metres, where the body ends up
        float forward;
    };
    // Only a plant on an object moves the body: to 0.85 m beyond the area's y, facing -y. An armed
    // area turned half round gives the same spot, because the defuser comes from the record's
    // other side. Otherwise the body stays at (0.5, 0.5) facing +y.
    const Case cases[] = {
        {false, true, 2.0, 3.85, -1.0f},
        {true, true, 2.0, 3.85, -1.0f},
        {false, false, 0.5, 0.5, 1.0f},
    };
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        Place(0.5, 0.5);
        Human_PopOrientation(player_, 0.0f);
        // The height is taken first, so the check can show the area's 0.5 m is not used.
        const double z = Human_GetPos(player_)->z;
        QTask* area = NewArea(c.isArmed, c.isOnObject);
        // A planted bomb's record is turned about z: the defuser reaches the
        // same spot from the other side of it.
        if (c.isArmed) C4BombArea_Get(area)->tContext.mOrientation = Real32x9{-1, 0, 0, 0, -1, 0, 0, 0, 1, 0};
        Activate(area, HUMANPLAYER_STATE_ACTIVATE_C4);
        const Real64x3* at = Human_GetPos(player_);
        EXPECT_NEAR(at->x / M, c.x, 1e-3) << c.isArmed << c.isOnObject;
        EXPECT_NEAR(at->y / M, c.y, 1e-3) << c.isArmed << c.isOnObject;
        EXPECT_NEAR(at->z, z, 1e-3) << "the bomb's height is not taken";
        EXPECT_NEAR(Forward(), c.forward, 1e-3f);
        QTask_Delete(area);
        Human_SetActivateTask(player_, nullptr);
    }
}

TEST_F(HumanPlayerActivateTest, ThePlantsBombMessageCarriesThePlantRecord) {
    QTask* area = NewArea(false, true);
    // The area gets a level id so the message can name it.
    Level_DefineQTaskID(kBombAreaID, area);
    C4BombContext& plant = C4BombArea_Get(area)->tContext;
    // A name that fills its 32 bytes: 31 of them go, then the terminator.
    std::memset(plant.zModel, 'k', sizeof plant.zModel);
    plant.vPosition = Real64x3{1000.0, 2000.0, 300.0};
    plant.fTimeBeforeArm = 1.5f;
    plant.fTimeBeforeExplode = 45.0f;
    plant.fExplosionRadius = 2.0f;
    plant.fFalloffRadius = 5.0f;
    uint8_t bomb[HUMANPLAYER_BOMB_SIZE];
    // 0xEE marks every byte the writer leaves untouched.
    std::memset(bomb, 0xEE, sizeof bomb);
    // The last argument 0 writes a plant; the second call below passes 1 for a defuse.
    HumanPlayer_WriteBombMessage(bomb, area, 0);
    const uint8_t head[] = {'B', 'M', 'O', 'B'};
    EXPECT_EQ(std::memcmp(bomb, head, 4), 0);
    const uint8_t fuse[] = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x34, 0x42,
                            0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xA0, 0x40};
    // Bytes 8 to 23 hold the fuse block and are compared byte for byte.
    EXPECT_EQ(std::memcmp(bomb + 8, fuse, sizeof fuse), 0);
    // Bytes 24 to 35 name the player, the area and the kind of message.
    const uint8_t ids[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x85, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bomb + 24, ids, sizeof ids), 0) << "no network: id -1; area 901; planted";
    // 31 of the 32 name bytes go to bytes 36 to 66, and byte 67 holds the terminator even though
    // the source name has none.
    for (int32_t i = 36; i < 67; ++i) ASSERT_EQ(bomb[i], 'k') << i;
    EXPECT_EQ(bomb[67], 0);
    // Turned about z and set 0.3 m off the surface along the turned y axis.
    double position[3];
    // Three doubles start at byte 68, then nine floats at byte 92.
    std::memcpy(position, bomb + 68, sizeof position);
    EXPECT_NEAR(position[0], 1000.0, 1e-3);
    EXPECT_NEAR(position[1], 2000.0 + 1228.8, 1e-3);
    EXPECT_NEAR(position[2], 300.0, 1e-9);
    float orientation[9];
    std::memcpy(orientation, bomb + 92, sizeof orientation);
    const float turned[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(orientation[i], turned[i], 1e-6f) << i;

    // A defuse names only who, where and that it was a defuse.
    std::memset(bomb, 0xEE, sizeof bomb);
    HumanPlayer_WriteBombMessage(bomb, area, 1);
    // Byte 32 carries the defuse flag.
    EXPECT_EQ(bomb[32], 1);
    for (int32_t i = 8; i < 24; ++i) ASSERT_EQ(bomb[i], 0) << i;
    for (int32_t i = 36; i < HUMANPLAYER_BOMB_SIZE; ++i) ASSERT_EQ(bomb[i], 0) << i;
}

TEST_F(HumanPlayerActivateTest, AFinishedPlantInANetworkGameSendsOneBombToTheServer) {
    Network_Open();
    // In multiplayer a finished plant sends a message, and the observer sees every send.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    WatchSends();
    QTask* area = NewArea(false, true);
    Level_DefineQTaskID(kBombAreaID, area);
    Activate(area, HUMANPLAYER_STATE_ACTIVATE_C4);
    // 142 held runs complete the plant.
    EXPECT_EQ(RunWhile(HUMANPLAYER_STATE_ACTIVATE_C4, 1000, true), 142);
    int32_t bombs = 0;
    for (const auto& m : g_sent) {
        // Other messages are skipped by their four-byte head, so only bomb messages are counted.
        if (m.size() < 4 || std::memcmp(m.data(), "BMOB", 4) != 0) continue;
        ++bombs;
        EXPECT_EQ(m.size(), size_t(HUMANPLAYER_BOMB_SIZE));
    }
    EXPECT_EQ(bombs, 1);
    NetManager_SetSendObserver(nullptr);
    Network_Close();
}

TEST_F(HumanPlayerActivateTest, AMountedGunIsLeftByAFreshPressOfActivateNotByHoldingItOrAHit) {
    // Crouch is saved; entering the gun stands the body up, lowers the weapon and locks actions.
    h_->ePose = 1;
    Place(1.0, 1.0);
    // No task is given: the gun state runs without an activate object.
    Activate(nullptr, HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN);
    EXPECT_EQ(h_->ePose, 0);
    EXPECT_EQ(h_->isWeaponReady, 0);
    EXPECT_EQ(p_->isLockAction, 1);
    EXPECT_NEAR(Human_GetPos(player_)->z, -6348.8, 1e-3) << "1.55 m below the gun's handles";
    // A hit does not end the gun state.
    EXPECT_EQ(Run(false, false, GROUND | HUMANPLAYER_SIGNAL_HIT), HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN);
    // The key is shown as already down, so on the next run the last channel is down too and the
    // held key does not count as a fresh press.
    h_->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = 1.0f;
    EXPECT_EQ(Run(true), HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN) << "held since before";
    const double y = Human_GetPos(player_)->y;
    // The release lets the next press count as fresh.
    EXPECT_EQ(Run(false), HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN);
    EXPECT_EQ(Run(true), HUMANPLAYER_STATE_CROUCH) << "a new press; back to the pose it had";
    EXPECT_NEAR(Human_GetPos(player_)->y, y - M, 1e-3) << "a metre back at once";
    EXPECT_EQ(h_->isWeaponReady, 1);
    EXPECT_EQ(p_->isLockAction, 0);
    EXPECT_EQ(h_->isLockOrientation, 0);
}

class HumanPlayerSilentKillTest : public HumanPlayerActivateTest {
protected:
    void SetUp() override {
        HumanPlayerActivateTest::SetUp();
        // A HumanSoldier type already registered is reused; only a type this fixture makes itself
        // is deleted in TearDown.
        soldier_ = QTask_GetQTaskTypeSafe("HumanSoldier");
        if (soldier_ == QTASK_TYPE_UNDEFINED) {
            soldier_ = ownSoldier_ = QTask_NewQTaskType("HumanSoldier", sizeof(Human), Human_GetQTaskType(), 0);
        }
    }
    void TearDown() override {
        HumanPlayerActivateTest::TearDown();
        if (ownSoldier_ != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ownSoldier_);
    }
    QTask* NewVictim(QTaskType type) {
        QTask* victim = QTask_NewFn(world_.ptRoot, type, nullptr);
        // The victim starts 5 m out on both axes, so a move to the player's spot shows.
        const Real64x3 at{5 * M, 5 * M, 0.0};
        Human_PopPosition(victim, &at);
        return victim;
    }
    QTaskType soldier_ = QTASK_TYPE_UNDEFINED, ownSoldier_ = QTASK_TYPE_UNDEFINED;
};

TEST_F(HumanPlayerSilentKillTest, TheVictimStandsAtThePlayersPlaceInTheTickItsStateBegins) {
    QTask* victim = NewVictim(soldier_);
    Place(1.0, 2.0);
    Human_PopOrientation(player_, 1.0f);
    // vGamma is set to match the orientation, so the heading copied to the victim can be checked.
    h_->vGamma = 1.0f;
    const int32_t kills = h_->tMissionStats.nKills;
    // The victim is put on another team.
    Human_Get(victim)->eTeam = h_->eTeam + 1;
    Activate(victim, HUMANPLAYER_STATE_SILENT_KILL);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_SILENT_KILL);
    // 40 is the victim's state on the tick the kill begins.
    EXPECT_EQ(Human_Get(victim)->tState.nStateState, 40);
    const Real64x3* at = Human_GetPos(victim);
    EXPECT_NEAR(at->x, 1.0 * M, 1e-6);
    EXPECT_NEAR(at->y, 2.0 * M, 1e-6);
    EXPECT_NEAR(Human_Get(victim)->vGamma, 1.0f, 1e-6f);
    EXPECT_EQ(h_->tMissionStats.nKills, kills + 1) << "the player's own kill handler ran";
    // It cannot be cut short: only the animation's end releases the player
    // (here one of ten ticks stands in for the model's).
    p_->nHumanPlayerActivateTime = 10;
    // With the time set to 10, a hit does not end the kill, while ANIM_DONE on the next run does.
    EXPECT_EQ(Run(false, false, GROUND | HUMANPLAYER_SIGNAL_HIT), HUMANPLAYER_STATE_SILENT_KILL);
    EXPECT_EQ(Run(false, false, GROUND | HUMANPLAYER_SIGNAL_ANIM_DONE), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(p_->isLockAction, 0);
}

TEST_F(HumanPlayerSilentKillTest, OnlyASoldierCanBeKilledSilently) {
    // A plain Human rather than a HumanSoldier; the state refuses it at once: back to standing,
    // victim unmoved, no kill counted, task cleared.
    QTask* victim = NewVictim(Human_GetQTaskType());
    Human_Get(victim)->eTeam = h_->eTeam + 1;
    const int32_t kills = h_->tMissionStats.nKills;
    Activate(victim, HUMANPLAYER_STATE_SILENT_KILL);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_NEAR(Human_GetPos(victim)->x, 5 * M, 1e-6) << "not moved";
    EXPECT_EQ(h_->tMissionStats.nKills, kills);
    EXPECT_EQ(Human_GetActivateTask(player_), nullptr);
}

}  // namespace
