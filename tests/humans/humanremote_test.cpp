// Remote humans: taking a player's update record onto the two splines, the
// age and smoothing of a record, the world move a wall stops by the pose's
// height, the record relayed to the others, and the idle clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/stream_world.h"
#include "foundation/timer.h"
#include "game/game.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "models/modelobj.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkconfig.h"
#include "world/worldconvert.h"
#include "common/units.h"
#include "common/still_clock.h"

namespace {

constexpr double kDegree = REAL64_PI_NEAREST / 180.0;

// A wall across the world at y = 4096 from the ground up to its height.
double g_wallHeight = 0.0;

void* WallTrace(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    constexpr double y = 4096.0;
    for (int32_t i = 0; i < r->nLines; ++i) {
        const Real64x3 &a = r->ptFrom[i], &b = r->ptTo[i];
        if ((a.y - y) * (b.y - y) > 0 || a.y == b.y) continue;
        const double s = (y - a.y) / (b.y - a.y);
        const double z = a.z + (b.z - a.z) * s;
        if (z < 0.0 || z > g_wallHeight) continue;
        TraceLinesResult& res = r->ptResults[i];
        res = TraceLinesResult{};
        res.ptHitObject = task;
        res.isHit = 1;
        res.vHitPoint = Real64x3{a.x + (b.x - a.x) * s, y, z};
        res.vNormal = Real32x3{0, -1, 0};
    }
    return nullptr;
}

std::vector<std::string> g_log;

class HumanRemoteTest : public testing::Test {
protected:
    void SetUp() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);  // bodies start alive
        world_.Open();
        eWall_ = QTask_NewQTaskType("TestWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eWall_, QTASK_EVENT_TRACE_LINES, WallTrace);
        smooth_ = ServerConfig_tServerConfig.nSmoothPercent;
        ServerConfig_tServerConfig.nSmoothPercent = 100;
        g_log.clear();
        NetManager_SetLogObserver([](const char* line) { g_log.emplace_back(line); });
    }
    void TearDown() override {
        Timer_SetReadFn(nullptr);
        NetManager_SetLogObserver(nullptr);
        ServerConfig_tServerConfig.nSmoothPercent = smooth_;
        if (wall_) World_RemoveDynCubeObj(world_.ptWorld, wall_);
        QTask_DeleteChildren(world_.ptRoot);
        QTask_DeleteQTaskType(eWall_);
        world_.Close();
        g_wallHeight = 0.0;
    }

    // A remote body in the world at the position and heading.
    QTask* NewRemote(Real64x3 position = {}, float heading = 0.0f) {
        ModelObjCreateRecord record{};
        record.ptWorld = world_.ptWorld;
        return HumanRemote_New(world_.ptRoot, &position, heading, nullptr, 0, &record);
    }
    void AddWall(double height) {
        g_wallHeight = height;
        wall_ = QTask_NewFn(world_.ptRoot, eWall_, nullptr);
        const Real64x3 at{0, 4096.0, 0};
        World_RegisterDynCubeObjFirstTimeRadius(world_.ptWorld, wall_, &at, 200000.0f, 2);
    }
    // A record at the position (units) moving at the velocity (units per second).
    static ClientUpdate Record(Real64x3 position, Real32x3 velocity = {}, float pitch = 0.0f, float heading = 0.0f) {
        ClientUpdate r{};
        Client_GetCentimetersFromWorld(&position, &r.tPosition);
        Client_CompressOutput(&r, &velocity, pitch, 0.0f, float(heading - REAL64_PI_NEAREST), 0.0f);
        r.nState = r.nSecondState = HUMANREMOTE_NONE;
        r.bFlags = 1;
        return r;
    }
    // The key the spline reaches at its end, where a dedicated server reads it.
    static Real64x3 Key(const Spline& s) {
        Real64x3 p{};
        Spline_Read(&s, SPLINE_READ_FROM_END, &p, nullptr, s.nStartTime + s.nDuration);
        return p;
    }

    vaq2test::StreamWorld world_;
    QTaskType eWall_ = QTASK_TYPE_UNDEFINED;
    QTask* wall_ = nullptr;
    int32_t smooth_ = 0;
};

// ---- Taking a record ----

TEST_F(HumanRemoteTest, ANewBodyRestsWhereItWasPutOutOfPlayUntilItsFirstRecord) {
    QTask* body = NewRemote(Real64x3{M, 2 * M, 0}, 1.0f);
    const HumanRemote* r = HumanRemote_Get(body);
    EXPECT_EQ(Human_GetPos(body)->y, 2 * M);
    EXPECT_FLOAT_EQ(r->tHuman.vIdealGamma, 1.0f);
    EXPECT_EQ(Key(r->tPositionSpline).x, M);
    EXPECT_EQ(r->tPositionSpline.nDuration, 100);
    EXPECT_EQ(Key(r->tOrientationSpline).z, 0.0) << "the orientation spline rests at 0";
    EXPECT_TRUE(DynCubeObj_IsRegistered(body));
    EXPECT_EQ(r->nLastStamp, -1);
    EXPECT_EQ(r->nLadder, -1);
    EXPECT_EQ(HumanRemote_IsInPlay(body), 0);
    EXPECT_EQ(r->tHuman.ptStateAnimData, HumanPlayer_GetStateAnimData());
    EXPECT_EQ(HumanPlayer_GetStateAnimData()[36], 52) << "the jump";
}

TEST_F(HumanRemoteTest, AMovingRecordPutsItsKeyAheadByAgeAndDuration) {
    // 10 m/s, 50 ms old, 90 ms to reach it: 40.96 units a ms for 140 ms.
    Real64x3 out{};
    const Real64x3 from{0, 0, 0}, v{40.96, 0, 0};
    HumanRemote_ExtrapolatePos(&out, &from, &v, 50, 90);
    EXPECT_NEAR(out.x, 5734.4, 1e-9);

    QTask* body = NewRemote();
    const ClientUpdate record = Record(Real64x3{M, 0, 0}, Real32x3{40960.0f, 0, 0});
    const int32_t before = NetManager_GetTimer();
    HumanRemote_HandleUpdate(body, &record, before - 50, 90);
    const int32_t late = NetManager_GetTimer() - before;  // the clock may move on meanwhile
    const HumanRemote* r = HumanRemote_Get(body);
    EXPECT_EQ(r->tPositionSpline.nDuration, 90);
    const double ahead = Key(r->tPositionSpline).x - M;
    EXPECT_GE(ahead, 5734.4 - 1e-6);
    EXPECT_LE(ahead, 5734.4 + 40.96 * late + 1e-6);
    EXPECT_EQ(r->tLastPosition.x, M);
    EXPECT_EQ(r->nLastStamp, before - 50);
    EXPECT_EQ(HumanRemote_IsInPlay(body), 1);
}

TEST_F(HumanRemoteTest, TheDurationFollowsTheSmoothingShare) {
    const struct {
        int32_t smooth, interval, duration;
    } cases[] = {{50, 90, 45}, {0, 90, 1}, {-5, 90, 1}, {100, 90, 90}, {150, 90, 90}, {99, 90, 90}, {50, 1, 1}};
    for (const auto& c : cases) {
        ServerConfig_tServerConfig.nSmoothPercent = c.smooth;
        EXPECT_EQ(HumanRemote_GetSplineTime(c.interval), c.duration) << c.smooth << " " << c.interval;
    }
}

TEST_F(HumanRemoteTest, TheAgeOfAMessageIsClampedAndAFarFutureOneLogged) {
    // The clock stands still: a stamp 50 ms ahead stays ahead however long
    // a busy machine takes between the reading and the call.
    vaq2test::HoldClockStill();
    const int32_t now = NetManager_GetTimer();
    EXPECT_EQ(HumanRemote_GetNetTime(now + 50), 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(HumanRemote_GetNetTime(now + 5000), 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("nNetTime == -"), std::string::npos) << g_log[0];
    EXPECT_EQ(HumanRemote_GetNetTime(now - 5000), 1000) << "an old message counts as a second old";
    const int32_t age = HumanRemote_GetNetTime(now - 200);
    EXPECT_GE(age, 200);
    EXPECT_LE(age, 1000);
}

TEST_F(HumanRemoteTest, AHeadingKeyStaysWithinHalfATurnOfWhatIsShown) {
    QTask* body = NewRemote();
    HumanRemote* r = HumanRemote_Get(body);
    const int32_t now = Timer_Read();
    const Real64x3 shown{0, 0, -179.0 * kDegree}, still{};
    Spline_Initialize(&r->tOrientationSpline, &shown, &shown, &still, &still, now - 1000, 100);
    ClientUpdate record = Record(Real64x3{}, Real32x3{}, 0.0f, float(179.0 * kDegree));
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 90);
    EXPECT_NEAR(Key(r->tOrientationSpline).z, -181.0 * kDegree, 1e-3);
    EXPECT_NEAR(r->tLastOrientation.z, 179.0 * kDegree, 1e-3);

    // A pitch of 84 degrees turning up at 20 rad/s for 100 ms stops at 85.
    record = Record(Real64x3{}, Real32x3{}, float(84.0 * kDegree), 0.0f);
    record.nAlphaSpeed = World_GetScaledUint8FromReal32(20.0f, CLIENT_ALPHA_SPEED_RANGE);
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer() - 100, 90);
    EXPECT_NEAR(Key(r->tOrientationSpline).x, 85.0 * kDegree, 1e-5);
}

TEST_F(HumanRemoteTest, StatesAndActionsOutsideTheTablesCountAsNone) {
    QTask* body = NewRemote();
    const HumanRemote* r = HumanRemote_Get(body);
    const struct {
        uint8_t state, action;
        int32_t networkState, networkAction;
        uint8_t isSwimming;
    } cases[] = {{255, 255, -1, -1, 0}, {200, 13, -1, -1, 0}, {108, 12, 108, 12, 0},
                 {20, 0, 20, 0, 1},     {0, 6, 0, 6, 0},      {22, 200, 22, -1, 0}};
    for (const auto& c : cases) {
        ClientUpdate record = Record(Real64x3{});
        record.nState = c.state;
        record.nSecondState = c.action;
        HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 90);
        EXPECT_EQ(r->nNetworkState, c.networkState) << int(c.state);
        EXPECT_EQ(r->nNetworkAction, c.networkAction) << int(c.action);
        EXPECT_EQ(r->isSwimming, c.isSwimming) << int(c.state);
        EXPECT_EQ(r->nAppliedState, 0) << "the tick applies a state, not the record";
        ClientUpdate relayed{};
        HumanRemote_FillGameMessageUpdate(body, &relayed);
        EXPECT_EQ(relayed.nState, c.networkState < 0 ? 255 : c.networkState);
        EXPECT_EQ(relayed.nSecondState, c.networkAction < 0 ? 255 : c.networkAction);
    }
}

// ---- The relayed record ----

TEST_F(HumanRemoteTest, TheRelayedRecordCarriesTheBodyOnAlongItsVelocity) {
    QTask* body = NewRemote();
    HumanRemote* r = HumanRemote_Get(body);
    // 2 m/s along y, reaching its key in 100 ms.
    const ClientUpdate record = Record(Real64x3{M, 0, 0}, Real32x3{0, 8192.0f, 0}, 0.25f, float(REAL64_PI_NEAREST / 2));
    const int32_t before = NetManager_GetTimer();
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 100);
    // Filled 100 ms after the key was set.
    r->tPositionSpline.nStartTime -= 100;
    r->tOrientationSpline.nStartTime -= 100;
    ClientUpdate out{};
    HumanRemote_FillGameMessageUpdate(body, &out);
    const int32_t late = NetManager_GetTimer() - before;
    // 0.2 m on (less the byte's rounding of 2 m/s), plus the time the test took.
    const double perMs = World_GetReal32FromScaledUint8(record.anVelocity[1], CLIENT_VELOCITY_RANGE) / 1000.0;
    EXPECT_EQ(out.tPosition.x, 100);
    EXPECT_EQ(int32_t(perMs * 100.0 / M * 100.0), 19);
    EXPECT_GE(out.tPosition.y, 19);
    EXPECT_LE(out.tPosition.y, int32_t(perMs * (101.0 + late) / M * 100.0) + 1);
    EXPECT_EQ(out.anVelocity[1], record.anVelocity[1]);
    EXPECT_EQ(out.nAlpha, record.nAlpha);
    EXPECT_EQ(out.nGamma, record.nGamma);
    EXPECT_EQ(out.bFlags, 1);
    EXPECT_EQ(r->tCompressionLoss.nChecked, 1);

    // A wall between the last record and the spline: the body's own place goes out.
    AddWall(8192.0);
    r->tLastPosition = Real64x3{M, 2 * M, 0};
    HumanRemote_FillGameMessageUpdate(body, &out);
    EXPECT_EQ(out.tPosition.y, 0);
}

// In an update pass a body's path is checked again whenever its ends or its
// pose differ from the last check's.
TEST_F(HumanRemoteTest, AnUpdatePassChecksAPathAgainWhenItsEndsOrPoseChange) {
    QTask* body = NewRemote();
    HumanRemote* r = HumanRemote_Get(body);
    Human* h = Human_Get(body);
    const ClientUpdate record = Record(Real64x3{M, 0, 0});
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 100);
    AddWall(2048.0);  // under a standing body's trace, over a crouching one's
    const struct {
        double fLastY;
        int32_t nPose;
        int32_t nX;  // 100 along the spline, 0 at the body's own place
    } cases[] = {{2 * M, 0, 100}, {2 * M, 0, 100}, {2 * M, 1, 0}, {2 * M, 1, 0}, {-M, 1, 100}, {2 * M, 1, 0}};
    HumanRemote_BeginUpdatePass();
    for (const auto& c : cases) {
        r->tLastPosition = Real64x3{M, c.fLastY, 0};
        h->ePose = c.nPose;
        ClientUpdate out{};
        HumanRemote_FillGameMessageUpdate(body, &out);
        EXPECT_EQ(out.tPosition.x, c.nX) << c.fLastY << " pose " << c.nPose;
    }
    HumanRemote_EndUpdatePass();
    // Out of a pass the world may have changed: the wall grown, the path is looked at anew.
    g_wallHeight = 8192.0;
    h->ePose = 0;
    ClientUpdate out{};
    HumanRemote_FillGameMessageUpdate(body, &out);
    EXPECT_EQ(out.tPosition.x, 0);
}

// ---- Moving in the world ----

TEST_F(HumanRemoteTest, AWallStopsTheBodyByThePosesTraceHeight) {
    const struct {
        int32_t pose;
        double wall;
        int32_t skipTrace;
        bool moves;
    } cases[] = {
        {1, 2048.0, 0, false},  // crouching at 0.3 m: a 0.5 m wall stops it
        {1, 819.2, 0, true},    // ... a 0.2 m kerb does not
        {0, 2048.0, 0, true},   // standing at 0.9 m
        {2, 819.2, 0, false},   // prone at 0.1 m
        {1, 2048.0, 1, true},   // a spawn's move does not look
    };
    for (const auto& c : cases) {
        AddWall(c.wall);
        QTask* body = NewRemote();
        HumanRemote* r = HumanRemote_Get(body);
        r->tHuman.ePose = c.pose;
        const Real64x3 target{0, 2 * M, 0};
        HumanRemote_RestartSplines(body, &target, 0.5f);
        r->tLastPosition = Real64x3{};
        HumanRemote_MoveInWorld(body, c.skipTrace);
        EXPECT_EQ(Human_GetPos(body)->y, c.moves ? 2 * M : 0.0) << c.pose << " " << c.wall;
        EXPECT_EQ(r->tHuman.tMoveDelta.y, c.moves ? float(2 * M) : 0.0f) << c.pose << " " << c.wall;
        EXPECT_EQ(r->tHuman.vIdealGamma, c.moves ? 0.5f : 0.0f) << c.pose << " " << c.wall;
        World_RemoveDynCubeObj(world_.ptWorld, wall_);
        wall_ = nullptr;
    }
}

TEST_F(HumanRemoteTest, AnUnknownPoseStopsTheProgram) {
    QTask* body = NewRemote();
    HumanRemote_Get(body)->tHuman.ePose = 3;
    EXPECT_EXIT(HumanRemote_MoveInWorld(body, 0), testing::ExitedWithCode(1), "Illegal pose");
    ClientUpdate out{};
    EXPECT_EXIT(HumanRemote_FillGameMessageUpdate(body, &out), testing::ExitedWithCode(1), "Illegal pose");
}

// ---- Idle ----

TEST_F(HumanRemoteTest, ABodyWithoutMovingRecordsGoesIdleUnlessDeadOrOutOfTheWorld) {
    QTask* body = NewRemote();
    HumanRemote* r = HumanRemote_Get(body);
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 0) << "just made";
    // The first record resets the clock, standing or not.
    ClientUpdate record = Record(Real64x3{});
    r->nLastMoved = Timer_Read() - 61000;
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 90);
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 0);
    r->nLastMoved = Timer_Read() - 61000;
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 1);
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 62), 0);

    // Later a standing record does not reset the clock; a moving one does.
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 90);
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 1);
    record = Record(Real64x3{}, Real32x3{4096.0f, 0, 0});
    HumanRemote_HandleUpdate(body, &record, NetManager_GetTimer(), 90);
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 0);

    r->nLastMoved = Timer_Read() - 61000;
    r->tHuman.isDead = 1;
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 0);
    r->tHuman.isDead = 0;
    World_RemoveDynCubeObj(world_.ptWorld, body);
    EXPECT_EQ(HumanRemote_IsIdleFor(body, 60), 0);
}

}  // namespace
