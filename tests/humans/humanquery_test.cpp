// What a body answers the world and the game: shots resolved where the bodies
// stood when the client fired, filters, explosions, death zones, area
// triggers and animation triggers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/post_model.h"
#include "common/stream_world.h"
#include "foundation/ldebug.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "levelobjects/editorrigidobj.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "foundation/tasklist.h"
#include "weapons/grenade.h"
#include "models/animtrigger.h"
#include "models/bonedyncubeobj.h"
#include "models/modelobj.h"
#include "models/mtp_fixture.h"
#include "models/rigiddyncubeobj.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/serverhandlers.h"
#include "vehicles/deathzone.h"
#include "presentation/shadowvolume.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// World units per metre; positions in these tests are multiples of it.
constexpr float kMetre = 4096.0f;

// A death zone's model: a floor 0.5 m below its centre whose outside faces down.
MkModel ZoneFloor() {
    // The triangle lies at z -2048, which is -0.5 m at 4096 units per metre. The bounding sphere
    // (radius 5000) is centred on it, and every collision level of detail gets the same mesh.
    MkModel m;
    m.vSphereRadius = m.vOuterRadius = 5000;
    m.vLODSize = 1;
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        c.atVertices = {{{-3000, -3000, -2048}}, {{3000, -3000, -2048}}, {{0, 3000, -2048}}};
        c.atFaces = {{{0, 1, 2}, 0}};
        c.atMaterials = {{}};
        c.atSpheres = {{{0, 0, -2048}, 5000, 0, 1}};
    }
    return m;
}

// Global so that the plain-function send observer can reach it.
std::vector<std::vector<uint8_t>> g_sent;
// Global so that the captureless warning lambda can reach it.
std::vector<std::string> g_warnings;

// A multiplayer fixture in which this machine has network ID 0, the case in which shots are
// rewound (see the server-only test). It loads a package holding the post body model and the
// death-zone floor model.
class HumanQueryTest : public testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        g_warnings.clear();
        world_.Open();
        RigidDynCubeObj_Open();
        EditorRigidObj_Open();
        AreaActivateQTask_Open();
        env_.Model("post", vaq2test::PostBodyModel());
        env_.Model("zonefloor", ZoneFloor());
        env_.Package("query", vaq2test::PackageOf({"post", "zonefloor"}));
        ASSERT_NE(env_.Load("query"), nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetManager_SetLocalNetworkID(0);
        // A session clock well past its start, so that a stamp ten ticks back is a stamp.
        NetManagerQTask* manager = NetManager_GetManager();
        ASSERT_NE(manager, nullptr);
        manager->nClockBase = 1000000;
        manager->nClockLocal = 0;
        // The human type group, passed to every trace so that traces only consider bodies of that
        // group.
        group_ = QTask_GetQTaskTypeGroup(Human_GetQTaskType());
    }
    void TearDown() override {
        // The fire stamp is cleared first, so no body is left at a rewound place while the world
        // closes.
        Human_SetFireTimeStamp(0);
        Server_SetSendObserver(nullptr);
        LDebug_SetWarning(nullptr);
        QTask_DeleteChildren(world_.ptRoot);
        AreaActivateQTask_Close();
        EditorRigidObj_Close();
        RigidDynCubeObj_Close();
        world_.Close();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    }

    // A living body of the post model standing at the position in the world,
    // which it has stood at for the whole history.
    QTask* Body(Real64x3 at, QTask* existing = nullptr) {
        // An existing task, such as a client's body, is set up in place; otherwise a new human is
        // made under the root.
        QTask* body = existing ? existing : QTask_NewFn(world_.ptRoot, Human_GetQTaskType(), nullptr);
        BoneDynCubeObj_SetLODVirModel(body, MTP_GetLODVirModelExists("post"));
        BoneDynCubeObj* skin = BoneDynCubeObj_Get(body);
        // Every bone gets the identity rotation and the skin is marked dirty, so its pose is
        // rebuilt from these rotations.
        for (int32_t b = 0; b < skin->nBones; ++b) skin->atBones[b].qRotation = Quat32{0, 0, 0, 1, 0};
        skin->isDirty = 1;
        Real32x9_CreateGamma(&ModelObj_Get(body)->mOrientation, 0.0f);
        Human* h = Human_Get(body);
        h->isDead = 0;
        h->isActive = 1;
        h->eTeam = 0;
        ModelObj_Get(body)->ptWorld = world_.ptWorld;
        Pos(body) = at;
        // Registered with the skin's own radius, the radius the rewind test expects to find
        // unchanged afterwards.
        World_RegisterDynCubeObjFirstTimeRadius(world_.ptWorld, body, &at, BoneDynCubeObj_GetRadius(body), 2);
        for (Real64x3& p : h->atPositionHistory) p = at;
        return body;
    }
    static Real64x3& Pos(QTask* t) { return ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition; }
    TraceLinesResult Shoot(Real64x3 from, Real64x3 to, QTaskEvent filter = QTASK_EVENT_NULL, void* argument = nullptr) {
        TraceLinesResult r{};
        // A single line is traced, with the optional filter event and argument, against the human
        // group only.
        World_TraceLines(world_.ptWorld, &r, &from, &to, 1, filter, argument, group_);
        return r;
    }
    // The stamp of a shot fired ten ticks ago.
    static int32_t TenTicksAgo() { return NetManager_GetTimer() - 300; }

    vaq2test::MtpEnv env_;
    vaq2test::StreamWorld world_;
    uint32_t group_ = 0;
};

TEST(HumanHistorySlotTest, LagIsTheClockDifferenceInTicksHeldToTheHistory) {
    // The rows fit slot = (tick − lag) mod 30, where lag = (now − stamp) / 30 rounded down and
    // held to 0..29. Example: tick 35 with a stamp 300 back gives lag 10 and slot 25, while 899
    // back gives lag 29 and slot 6. A stamp ahead of now gives lag 0.
    const struct {
        int32_t tick, now, stamp, slot;
    } cases[] = {
        {35, 100000, 100000, 5},             // lag 0: this tick's slot
        {35, 100000, 100000 - 90, 2},        // lag 3
        {35, 100000, 100000 - 300, 25},      // lag 10, back across slot 0
        {35, 100000, 100000 - 29 * 30, 6},   // lag 29, the oldest slot
        {35, 100000, 100000 - 45 * 30, 6},   // lag 45 reads the oldest, not a recent one
        {35, 100000, 100000 + 5000, 5},      // a future stamp rewinds nothing
        {35, 100000, 100000 - 899, 6},       // the oldest a weapon message may claim
        {35, INT_MIN + 100, INT_MAX - 199, 25},  // across the clock's wrap: lag 10
        {0, 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Human_GetPositionHistorySlot(c.tick, c.now, c.stamp), c.slot) << c.now << " " << c.stamp;
}

TEST_F(HumanQueryTest, AShotThroughWhereARunnerStoodTenTicksAgoHitsAndTheStampClearedPutsAllBack) {
    QTask* runner = Body({5 * kMetre, 0, 0});
    QTask* bystander = Body({0, 10 * kMetre, 0});
    // Ten ticks ago (and a few ticks either side) the runner stood at the origin.
    for (int32_t slot = 15; slot <= 25; ++slot) Human_Get(runner)->atPositionHistory[slot] = Real64x3{0, 0, 0};
    const DynCubeObj before[2] = {*DynCubeObj_Get(runner), *DynCubeObj_Get(bystander)};
    // The line crosses the origin 1 m up, along x, and misses the runner where it stands now at 5
    // m.
    const Real64x3 from{-2 * kMetre, 0, kMetre}, to{2 * kMetre, 0, kMetre};

    EXPECT_EQ(Shoot(from, to).ptHitObject, nullptr) << "nobody stands there now";
    Human_SetFireTimeStamp(TenTicksAgo());
    const TraceLinesResult hit = Shoot(from, to);
    EXPECT_EQ(hit.ptHitObject, runner);
    EXPECT_NEAR(hit.vHitPoint.x, 0.0, 1e-3);
    // The stamp stays set after the trace; it is cleared only by setting it to 0.
    EXPECT_EQ(Human_GetFireTimeStamp() >= 1, true);

    Human_SetFireTimeStamp(0);
    EXPECT_EQ(Shoot(from, to).ptHitObject, nullptr);
    // After clearing, the positions are compared byte for byte and the radius exactly, so a
    // restore that only came close would fail.
    EXPECT_EQ(std::memcmp(&DynCubeObj_Get(runner)->tQObj.vPosition, &before[0].tQObj.vPosition, sizeof(Real64x3)), 0);
    EXPECT_EQ(std::memcmp(&DynCubeObj_Get(bystander)->tQObj.vPosition, &before[1].tQObj.vPosition, sizeof(Real64x3)),
              0);
    EXPECT_EQ(DynCubeObj_Get(runner)->tQObj.fRadius, before[0].tQObj.fRadius);
    // The world finds it where it stands again.
    EXPECT_EQ(Shoot({3 * kMetre, 0, kMetre}, {7 * kMetre, 0, kMetre}).ptHitObject, runner);
}

TEST_F(HumanQueryTest, OnlyTheServerOfANetworkGameLooksIntoThePast) {
    QTask* runner = Body({5 * kMetre, 0, 0});
    for (Real64x3& p : Human_Get(runner)->atPositionHistory) p = Real64x3{0, 0, 0};
    const Real64x3 from{-2 * kMetre, 0, kMetre}, to{2 * kMetre, 0, kMetre};
    const struct {
        int32_t mode, localID;
        bool hit;
    } cases[] = {{GAME_GAMEMODE_MULTIPLAYER, 0, true},
                 {GAME_GAMEMODE_MULTIPLAYER, 3, false},
                 {GAME_GAMEMODE_SINGLEPLAYER, 0, false}};
    for (const auto& c : cases) {
        GameState_SetGameMode(c.mode);
        NetManager_SetLocalNetworkID(c.localID);
        Human_SetFireTimeStamp(TenTicksAgo());
        EXPECT_EQ(Shoot(from, to).ptHitObject == runner, c.hit) << c.mode << " " << c.localID;
        // A stamp of -1 also puts the runner back at 5 m.
        Human_SetFireTimeStamp(-1);
        EXPECT_EQ(Pos(runner).x, 5 * kMetre);
    }
    NetManager_SetLocalNetworkID(0);
}

TEST_F(HumanQueryTest, ARespawnedBodyIsFoundAtItsNewPlaceByARewoundShot) {
    QTask* runner = Body({0, 0, 0});
    // Killed at the origin, respawned 5 m away: the history still holds the origin.
    Human_Get(runner)->isDead = 1;
    Human_Revive(runner);
    Human_Get(runner)->isActive = 1;
    const Real64x3 respawn{5 * kMetre, 0, 0};
    World_MoveDynCubeObjRadius(world_.ptWorld, runner, &respawn, DynCubeObj_Get(runner)->tQObj.fRadius);
    const Real64x3 oldFrom{-2 * kMetre, 0, kMetre}, oldTo{2 * kMetre, 0, kMetre};
    const Real64x3 newFrom{3 * kMetre, 0, kMetre}, newTo{7 * kMetre, 0, kMetre};
    for (int32_t run = 0; run < 2; ++run) {
        Human_SetFireTimeStamp(TenTicksAgo());
        EXPECT_EQ(Shoot(oldFrom, oldTo).ptHitObject, nullptr) << "run " << run;
        EXPECT_EQ(Shoot(newFrom, newTo).ptHitObject, runner) << "run " << run;
        Human_SetFireTimeStamp(0);
        // The next run fills the whole history with the new place.
        Human_RecordPositionHistory(runner);
        EXPECT_EQ(Human_Get(runner)->atPositionHistory[17].x, 5 * kMetre);
    }
}

TEST_F(HumanQueryTest, ABodyLeavingWhileRewoundIsNotMovedBackLater) {
    QTask* runner = Body({5 * kMetre, 0, 0});
    QTask* other = Body({0, 10 * kMetre, 0});
    for (Real64x3& p : Human_Get(runner)->atPositionHistory) p = Real64x3{0, 0, 0};
    Human_SetFireTimeStamp(TenTicksAgo());
    // Setting the stamp already moves the body to its past place; no trace is needed.
    EXPECT_EQ(Pos(runner).x, 0.0);
    // The body is deleted while rewound; clearing the stamp must then leave the remaining body
    // where it was.
    QTask_Delete(runner);
    Human_SetFireTimeStamp(0);
    EXPECT_EQ(Pos(other).y, 10 * kMetre);
}

// A filter event of the test's own that leaves every body out.
void* LeaveOut(QTask*, void* argument) {
    *static_cast<uint8_t*>(argument) = 0;
    return nullptr;
}

TEST_F(HumanQueryTest, AFilterAnsweringZeroSkipsTheHuman) {
    QTask* runner = Body({0, 0, 0});
    const QTaskEvent filter = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "TestLeaveOut");
    const Real64x3 from{-2 * kMetre, 0, kMetre}, to{2 * kMetre, 0, kMetre};
    uint8_t argument = 1;
    // With no handler linked for Human, the filter leaves the body in.
    EXPECT_EQ(Shoot(from, to, filter, &argument).ptHitObject, runner) << "no handler: it answers";
    QTask_LinkQTaskEventHandlerFn(Human_GetQTaskType(), filter, LeaveOut);
    Human_SetFireTimeStamp(TenTicksAgo());
    // The filter is honoured both with and without rewinding.
    EXPECT_EQ(Shoot(from, to, filter, &argument).ptHitObject, nullptr);
    Human_SetFireTimeStamp(0);
    EXPECT_EQ(Shoot(from, to, filter, &argument).ptHitObject, nullptr);
    QTask_DeleteQTaskEvent(filter);
}

TEST_F(HumanQueryTest, AnExplosionDamagesTheChestByItsMultiplierAndLeavesTheSignalWord) {
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QTask* body = Body({0, 0, 0});
    Human* h = Human_Get(body);
    h->Damage.vMaxDamage = 1.0f;
    h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vMultiplier = 2.0f;
    h->tState.bStateSignal = 0x5;
    const Real64x3 centre{0, 0, 0};
    // The first damage field is 0.25. With the chest multiplier of 2, the chest takes 0.5 and so
    // does the total, which stays below the maximum of 1.
    ExplosionHitInfo blast{nullptr, nullptr, int16_t(QTASK_TYPE_UNDEFINED), &centre, 0.25f, 0.0f, kMetre, 90,
                           nullptr, -1, 0};
    Human_ExplosionHitHandler(body, &blast);
    EXPECT_FLOAT_EQ(h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage, 0.5f);
    EXPECT_FLOAT_EQ(h->Damage.vDamage, 0.5f);
    EXPECT_EQ(h->Damage.nLastPart, HUMANDAMAGE_PART_CHEST);
    EXPECT_EQ(h->isDead, 0);
    blast.fDamage = 1.0f;
    // A damage field of 1 adds 2 more, giving a total of 2.5 against a maximum of 1, so the body
    // dies.
    Human_ExplosionHitHandler(body, &blast);
    EXPECT_FLOAT_EQ(h->Damage.vDamage, 2.5f);
    EXPECT_EQ(h->isDead, 1) << "lethal";
    EXPECT_EQ(h->tState.bStateSignal, 0x5u) << "the death bit is not left set";
    // An inactive body takes nothing.
    h->isActive = 0;
    Human_ExplosionHitHandler(body, &blast);
    EXPECT_FLOAT_EQ(h->Damage.vDamage, 2.5f);
}

TEST_F(HumanQueryTest, ADeathZoneKillsOnlyAtFiftyUnitsATickAndOnlyInside) {
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QTask* zone = QTask_NewFn(world_.ptRoot, RigidDynCubeObj_GetQTaskType(), nullptr);
    RigidDynCubeObj_SetLODVirModel(zone, MTP_GetLODVirModelExists("zonefloor"));
    const struct {
        // Each row gives the body's place relative to the zone centre, the speed passed by
        // pointer, and the chest and total damage expected.
        Real64x3 at;
        float speed, damage;
    } cases[] = {
        {{0, 0, -1000}, 49.0f, 0.0f},   // inside, too slow
        {{0, 0, -1000}, 50.0f, 10000.0f},
        {{0, 0, -4000}, 80.0f, 0.0f},   // below the floor: outside
        {{0, 0, -9000}, 80.0f, 0.0f},   // beyond the zone's radius
    };
    for (const auto& c : cases) {
        QTask* body = Body(c.at);
        Human* h = Human_Get(body);
        h->Damage.vMaxDamage = 1.0f;
        // The speed is passed by address, so it is read from the case row.
        DeathZoneHitTest test{zone, &c.speed};
        Human_DeathZoneHitTestHandler(body, &test);
        EXPECT_FLOAT_EQ(h->Damage.atPart[HUMANDAMAGE_PART_CHEST].vDamage, c.damage) << c.at.z << " " << c.speed;
        EXPECT_FLOAT_EQ(h->Damage.vDamage, c.damage);
        EXPECT_EQ(h->isDead, c.damage > 0 ? 1 : 0);
        QTask_Delete(body);
    }
}

// A plain function so that it can be installed as the server send observer.
void KeepSent(int32_t, int32_t, int32_t, const uint8_t* message, int32_t size) {
    g_sent.emplace_back(message, message + size);
}

TEST_F(HumanQueryTest, AChangedAreaCountSendsTheNumberWithTheClientOnce) {
    Server_SetSendObserver(KeepSent);
    Network_Open();  // the send queues the message goes into
    NetworkClient* client = world_.AddClient(3, Human_GetQTaskType(), Real64x3{0, 0, 0}, false, 0);
    // The body reused is the one the client already owns, so the area's count is tied to client 3.
    QTask* inside = Body({0, 0, 0}, QReference_GetQTask(client->ptHuman));
    // Areas come from the pools of a level's dynamic branch.
    QTask* level = Level_New(nullptr);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = QTask_NewFn(dynamic, AreaActivateQTask_GetQTaskType(), nullptr);
    auto* a = reinterpret_cast<AreaActivate*>(area);
    // The first criteria entry, which the team test shows counts the living bodies of team 0.
    a->nCriteria = Human_abAreaActivateCriteriaHuman[0];
    QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
    ASSERT_EQ(g_sent.size(), 1u);
    const std::vector<uint8_t>& m = g_sent[0];
    // A 24-byte message whose first int32 is the "ACTI" code, with the client id at byte 16 and
    // the count at byte 20.
    ASSERT_EQ(m.size(), 24u);
    EXPECT_EQ(Network_ReadI32LE(m.data()), NetManager_Code("ACTI"));
    EXPECT_EQ(m[8], 14);
    EXPECT_EQ(m[16], 3) << "the client id";
    EXPECT_EQ(m[20], 1) << "the count";
    EXPECT_EQ(AreaActivateQTask_GetNumberOfActive(area), 1);
    // Running again with the same count sends nothing; only a change sends.
    QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
    EXPECT_EQ(g_sent.size(), 1u) << "the same count is not sent again";
    // A team outside the eight criteria meets none: the count drops to 0.
    Human_Get(inside)->eTeam = -1;
    QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[1][20], 0);
    // A client counts nothing and switches the area's detection off.
    Human_Get(inside)->eTeam = 0;
    // Local ID 3 makes this machine a client, and the area then stops counting.
    NetManager_SetLocalNetworkID(3);
    QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
    EXPECT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(a->isDetectionDisabled, 1);
    NetManager_SetLocalNetworkID(0);
    QTask_Delete(level);
    Network_Close();
}

// A body no member owns (a soldier, a player who just left) is counted on the
// server and names no member; it does not stop the server.
TEST_F(HumanQueryTest, ABodyNoMemberOwnsCountsWithoutStoppingTheServer) {
    Network_Open();
    // A body with no client behind it; the count must still include it.
    Body({0, 0, 0});
    QTask* level = Level_New(nullptr);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = QTask_NewFn(dynamic, AreaActivateQTask_GetQTaskType(), nullptr);
    reinterpret_cast<AreaActivate*>(area)->nCriteria = Human_abAreaActivateCriteriaHuman[0];
    QTask_TriggerQTaskEventNoContext(area, QTASK_EVENT_RUN);
    EXPECT_EQ(AreaActivateQTask_GetNumberOfActive(area), 1);
    QTask_Delete(level);
    Network_Close();
}

TEST_F(HumanQueryTest, AnUnknownAnimationTriggerWarnsOnceAndTheTickGoesOn) {
    LDebug_SetWarning([](const char* text) { g_warnings.emplace_back(text); });
    QTask* body = Body({0, 0, 0});
    // Trigger 5 three times and 7 once: each unknown value warns only the first time it is seen,
    // so two warnings are expected.
    for (int32_t trigger : {5, 5, 7, 5}) {
        AnimTriggerRequest request{body, nullptr, trigger, nullptr};
        Human_TriggerAnimTriggerHandler(body, &request);
    }
    ASSERT_EQ(g_warnings.size(), 2u);
    EXPECT_NE(g_warnings[0].find("Unknown animtrigger for human: 5"), std::string::npos);
    EXPECT_NE(g_warnings[1].find("Unknown animtrigger for human: 7"), std::string::npos);
}

TEST_F(HumanQueryTest, ABulletMayHitByTheKindOfGameAndTheShooter) {
    QTask* target = Body({0, 0, 0});
    QTask* friendly = Body({0, 5 * kMetre, 0});
    QTask* enemy = Body({0, -5 * kMetre, 0});
    Human_Get(enemy)->eTeam = 1;
    QTask* crate = QTask_NewFn(world_.ptRoot, RigidDynCubeObj_GetQTaskType(), nullptr);
    // Each row gives the game mode, shooter, probability and excluded flag; the excluded flag puts
    // the target in the filter's first slot.
    const struct {
        int32_t mode;
        QTask* shooter;
        float probability;
        bool excluded, hit;
    } cases[] = {
        {GAME_GAMEMODE_SINGLEPLAYER, friendly, 1.0f, false, false},  // its own side does not hit it
        {GAME_GAMEMODE_SINGLEPLAYER, enemy, -1.0f, false, true},
        {GAME_GAMEMODE_SINGLEPLAYER, enemy, 1.0f, true, false},
        {GAME_GAMEMODE_MULTIPLAYER, nullptr, -1.0f, false, true},
        {GAME_GAMEMODE_MULTIPLAYER, friendly, -1.0f, false, true},  // a human shooter always hits
        {GAME_GAMEMODE_MULTIPLAYER, crate, 1.0f, false, true},  // anything else by the probability
        {GAME_GAMEMODE_MULTIPLAYER, crate, -1.0f, false, false},
    };
    for (const auto& c : cases) {
        GameState_SetGameMode(c.mode);
        // With the target itself in the first slot, the test expects no hit whatever the
        // probability.
        WeaponCollisionFilter filter{9, {c.excluded ? target : nullptr, nullptr, c.shooter}, c.probability};
        Human_WeaponCollisionEvaluateHandler(target, &filter);
        EXPECT_EQ(filter.isHit, c.hit ? 1 : 0) << c.mode << " " << c.probability << " " << c.excluded;
    }
}

TEST_F(HumanQueryTest, TeamCriteriaCountTheLivingOfTheirTeamAndNoDeadSoldier) {
    QTask* level = Level_New(nullptr);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    auto* area = reinterpret_cast<AreaActivate*>(QTask_NewFn(dynamic, AreaActivateQTask_GetQTaskType(), nullptr));
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    QTask* a = Body({0, 0, 0});
    QTask* b = Body({1000, 0, 0});
    QTask* soldier = Body({0, 1000, 0});
    Human_Get(soldier)->eTeam = 1;
    Body({0, 0, 9000});  // above the area
    // Bodies a and b are team 0, inside the area. The soldier is team 1, also inside. One more
    // body 9000 units up is outside the area.
    const struct {
        int32_t criteria;
        bool soldierDead;
        int32_t count;
    } cases[] = {
        {Human_abAreaActivateCriteriaHuman[0], false, 2},
        {Human_abAreaActivateCriteriaHuman[1], false, 1},
        {Human_abAreaActivateCriteriaHuman[1], true, 0},  // a dead soldier inside
    };
    for (const auto& c : cases) {
        area->nCriteria = c.criteria;
        Human_Get(soldier)->isDead = c.soldierDead ? 1 : 0;
        Human_Get(soldier)->ptHumanAI = c.soldierDead ? a : nullptr;  // any task stands for its agent
        QTask_TriggerQTaskEventNoContext(&area->tQTask, QTASK_EVENT_RUN);
        EXPECT_EQ(area->nActive, c.count) << c.criteria << " " << c.soldierDead;
    }
    // Cleared before the level and bodies go, so the soldier does not point at a task that no
    // longer exists.
    Human_Get(soldier)->ptHumanAI = nullptr;
    (void)b;
    QTask_Delete(level);
}

TEST_F(HumanQueryTest, DetectionSeesTheEyeTheRaisedFeetAndTheirMiddle) {
    QTask* body = Body({kMetre, 0, 0});
    Human_Get(body)->isDead = 1;
    // The body is dead, so the answer is expected to be not alive yet still active.
    AIDetectionInfo info{};
    Human_AIDetectionGetInfoHandler(body, &info);
    EXPECT_EQ(info.isAlive, 0);
    EXPECT_EQ(info.isActive, 1);
    EXPECT_EQ(info.eTeam, 0);
    // The feet are raised by 409.6 units, which is 0.1 m at 4096 units per metre.
    EXPECT_DOUBLE_EQ(info.vFeet.z, 409.6);
    EXPECT_DOUBLE_EQ(info.vCentre.z, (info.vEye.z + info.vFeet.z) / 2);
    // The centre lies halfway between the eye and the feet; the feet stand at the body's x of one
    // metre.
    EXPECT_DOUBLE_EQ(info.vCentre.x, (info.vEye.x + kMetre) / 2);
    // Neither the looker nor its target blocks the sight between them.
    QTask* other = Body({0, 0, 0});
    const struct {
        QTask *looker, *target;
        uint8_t blocks;
    } cases[] = {{body, other, 0}, {other, body, 0}, {other, nullptr, 1}};
    for (const auto& c : cases) {
        AIDetectionLineOfSightFilter filter{7, nullptr, c.looker, c.target};
        Human_AIDetectionLineOfSightHandler(body, &filter);
        EXPECT_EQ(filter.isBlocking, c.blocks);
    }
}

TEST_F(HumanQueryTest, KillsAndHitsCountAgainstTheOtherSide) {
    QTask* shooter = Body({0, 0, 0});
    QTask* friendly = Body({kMetre, 0, 0});
    QTask* enemy = Body({-kMetre, 0, 0});
    QTask* crate = QTask_NewFn(world_.ptRoot, RigidDynCubeObj_GetQTaskType(), nullptr);
    Human_Get(enemy)->eTeam = 1;
    MissionStats& stats = Human_Get(shooter)->tMissionStats;
    const int32_t kills = stats.nKills, hits = stats.nHits;
    // Each victim is passed by reference through the kill and hit handlers. The friendly victim
    // counts for neither, the enemy for both, and the crate for hits only.
    for (QTask* victim : {friendly, enemy, crate}) {
        QReference* ref = QTask_NewQTaskRef(victim);
        Human_KilledByYouHandler(shooter, &ref);
        Human_HitByYouHandler(shooter, &ref);
        QTask_DeleteQTaskRef(ref);
    }
    EXPECT_EQ(stats.nKills, kills + 1) << "the enemy only";
    EXPECT_EQ(stats.nHits, hits + 2) << "the enemy and the crate";
}

TEST_F(HumanQueryTest, SmokeReachesTheBodyWithinItsRadiusForOneTick) {
    QTask* body = Body({3 * kMetre, 0, 0});
    // The body is 3 m from the centre; a 2.9 m radius misses it and a 3.0 m radius reaches it, so
    // the boundary counts as inside.
    for (const float radius : {2.9f * kMetre, 3.0f * kMetre}) {
        GrenadeSmokeArea smoke{{0, 0, 0}, radius};
        Human_SmokeAreaHandler(body, &smoke);
        EXPECT_EQ(Human_Get(body)->isInSmoke, radius >= 3 * kMetre ? 1 : 0) << radius;
    }
    // The smoke flag lasts one tick: the cough upkeep clears it.
    Human_MaintainCough(body);
    EXPECT_EQ(Human_Get(body)->isInSmoke, 0);
}

TEST_F(HumanQueryTest, TheThirdPersonChannelTogglesTheCameraOnItsRisingEdge) {
    QTask* body = Body({0, 0, 0});
    Human* h = Human_Get(body);
    const struct {
        float last, now;
        int32_t mode;
    } ticks[] = {{0, 1, 2}, {1, 1, 2}, {1, 0, 2}, {0, 1, 1}};
    for (const auto& t : ticks) {
        h->avLastChannel[22] = t.last;
        h->avChannel[22] = t.now;
        HumanCameraInfo info{};
        Human_GetHumanCameraInfoHandler(body, &info);
        EXPECT_EQ(info.eMode, t.mode) << t.last << " " << t.now;
    }
}

TEST_F(HumanQueryTest, AShadowShowsByPoseRoomAndBloodPool) {
    QTask* body = Body({0, 0, 0});
    Human* h = Human_Get(body);
    QTask* room = QTask_NewFn(world_.ptRoot, RigidDynCubeObj_GetQTaskType(), nullptr);
    const struct {
        int32_t pose;
        QTask* sector;
        int32_t isShadow;
        uint8_t pool;
        int32_t visible, cast;
    } cases[] = {
        {2, nullptr, 0, 1, 0, 5},   // lying: none, the request untouched
        {0, room, 0, 0, 1, 0},      // indoors: the blob unless switched off
        {0, room, 1, 0, 0, 0},
        {0, room, 1, 1, 1, 0},      // or the blood pool
        {0, nullptr, 0, 0, 0, 1},   // outdoors: the volume, visible with the pool only
        {0, nullptr, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        h->ePose = c.pose;
        h->ptSector = c.sector;
        h->isShadow = c.isShadow;
        h->isBloodPoolDone = c.pool;
        // A fixed extrude length of 1234 is set so that the outdoor rows can check it is not
        // recomputed.
        h->isShadowExtrudeFixed = 1;
        h->vShadowExtrude = 1234.0f;
        // The cast field starts at 5, so a row that expects 5 shows the handler left the request
        // alone.
        ShadowInfo info{0.0f, 0.0f, 1, 5, nullptr};
        Human_GetShadowInfoHandler(body, &info);
        EXPECT_EQ(info.ptOwner, body);
        EXPECT_EQ(h->isShadowVisible, c.visible) << c.pose << " " << c.isShadow << " " << int(c.pool);
        EXPECT_EQ(info.isCast, c.cast);
        if (!c.sector && c.pose != 2) {
            EXPECT_EQ(info.vExtrudeLength, 1234.0f) << "a fixed length is kept";
        }
    }
    // Cleared so the body does not keep pointing at the room task.
    h->ptSector = nullptr;
}

// An agent of the test's own: it notes the events it is given.
std::vector<int32_t> g_agentEvents;
// Records the type of each event handed to an agent.
void* NoteEvent(QTask*, void* context) {
    g_agentEvents.push_back(static_cast<HumanAIEventInfo*>(context)->eType);
    return nullptr;
}

TEST_F(HumanQueryTest, AnAIEventGoesToTheAgentsUnlessTheBodyCausedItAboutItself) {
    g_agentEvents.clear();
    HumanAI_Open();
    QTask* body = Body({0, 0, 0});
    // Agent types are bare tasks of the base size, with only the send-event handler linked.
    const QTaskType agentType = QTask_NewQTaskType("TestAgent", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(agentType, HumanAI_GetSendEventQTaskEvent(), NoteEvent);
    QTask_NewFn(body, agentType, nullptr);
    QTask_NewFn(body, agentType, nullptr);
    const struct {
        QTask *related, *source;
        size_t heard;  // events noted so far
    } cases[] = {{body, body, 0}, {body, nullptr, 2}, {nullptr, body, 4}, {nullptr, nullptr, 6}};
    for (const auto& c : cases) {
        HumanAIEventInfo info{};
        info.eType = 19;
        info.ptRelated = c.related;
        info.ptSource = c.source;
        Human_AISendEventHandler(body, &info);
        EXPECT_EQ(g_agentEvents.size(), c.heard);
    }
    // The agents are deleted before their type is removed.
    QTask_DeleteChildren(body);
    QTask_DeleteQTaskType(agentType);
    HumanAI_Close();
}

// Agents that note which of them heard an event, in order; the first to hear
// may change the body's children as it does.
std::vector<QTask*> g_heard;
// A one-shot action, moved out and cleared before it runs, so it acts for the first hearer only.
std::function<void(QTask*)> g_onHeard;
void* NoteHearer(QTask* agent, void*) {
    g_heard.push_back(agent);
    if (g_onHeard) {
        auto act = std::move(g_onHeard);
        g_onHeard = nullptr;
        act(agent);
    }
    return nullptr;
}

// The children an event reaches are the body's at the time it is sent, in
// their order, however the children changed since the last event and while
// it is being handed out.
TEST_F(HumanQueryTest, AnAIEventReachesTheBodysChildrenAsTheyAreWhenItIsSent) {
    HumanAI_Open();
    QTask* body = Body({0, 0, 0});
    const QTaskType agentType = QTask_NewQTaskType("TestHearer", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    const QTaskType plainType = QTask_NewQTaskType("TestDeaf", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(agentType, HumanAI_GetSendEventQTaskEvent(), NoteHearer);
    auto Send = [&] {
        g_heard.clear();
        HumanAIEventInfo info{};
        info.eType = 19;
        Human_AISendEventHandler(body, &info);
        return g_heard;
    };
    QTask* a = QTask_NewFn(body, agentType, nullptr);
    // A child without the handler sits between the agents and hears nothing.
    QTask_NewFn(body, plainType, nullptr);
    QTask* b = QTask_NewFn(body, agentType, nullptr);
    EXPECT_EQ(Send(), (std::vector<QTask*>{a, b}));
    EXPECT_EQ(Send(), (std::vector<QTask*>{a, b}));
    // Changed between two events.
    QTask_Delete(a);
    // Made as the first child, so it is heard before b.
    QTask* c = QTask_NewFirstChildFn(body, agentType, nullptr);
    EXPECT_EQ(Send(), (std::vector<QTask*>{c, b}));
    // Changed by a hearer: a child added at the end hears it too, one taken
    // away before its turn does not.
    QTask* added = nullptr;
    // The first hearer adds an agent at the end of the children, and that agent is expected to
    // hear the same event.
    g_onHeard = [&](QTask*) { added = QTask_NewFn(body, agentType, nullptr); };
    const std::vector<QTask*> heard = Send();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(heard, (std::vector<QTask*>{c, b, added}));
    // The first hearer deletes b before b's turn, so b is not reached.
    g_onHeard = [&](QTask*) { QTask_Delete(b); };
    EXPECT_EQ(Send(), (std::vector<QTask*>{c, added}));
    // More children than are remembered at once.
    std::vector<QTask*> all{c, added};
    // Twelve more agents, each after a deaf child, bring the number of hearers to fourteen.
    for (int32_t i = 0; i < 12; ++i) {
        QTask_NewFn(body, plainType, nullptr);
        all.push_back(QTask_NewFn(body, agentType, nullptr));
    }
    EXPECT_EQ(Send(), all);
    EXPECT_EQ(Send(), all);
    QTask_DeleteChildren(body);
    // With no children left, no one hears.
    EXPECT_TRUE(Send().empty());
    QTask_DeleteQTaskType(plainType);
    QTask_DeleteQTaskType(agentType);
    HumanAI_Close();
}

TEST_F(HumanQueryTest, TheFirePathFindsTheFriendNearestTheLineOfFire) {
    QTask* shooter = Body({0, 0, 0});
    // Two friends: one 1 m off the line of fire, the other 0.5 m off and further ahead. The enemy
    // on the line is on the other team and is expected not to count.
    Body({kMetre, 10 * kMetre, 0});         // 1 m off the line, 10 m ahead
    Body({-0.5 * kMetre, 20 * kMetre, 0});  // nearer the line
    QTask* enemy = Body({0, 5 * kMetre, 0});
    Human_Get(enemy)->eTeam = 1;
    Real32x9 frame;
    Real32x9_CreateGamma(&frame, 0.0f);
    HumanAICheckFirePath request{shooter, Human_GetPos(shooter), &frame, -1.0, {}, 0};
    const QTaskList* list = Human_GetHumanQTaskList();
    // The handler is run for every human in the list, the shooter included, and the request keeps
    // the best distance and position found.
    for (uint32_t i = 0; i < QTaskList_GetCount(list); ++i) Human_AICheckFirePathHandler(QTaskList_Get(list, i), &request);
    EXPECT_DOUBLE_EQ(request.vBestDistance, 0.5 * kMetre);
    EXPECT_DOUBLE_EQ(request.vBestPosition.y, 20 * kMetre);
}

}  // namespace
