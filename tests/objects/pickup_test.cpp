// Weapons lying in the world: who may take them, the request a client sends,
// how a dropped one falls, lands, sinks or floats, the bomb's return, the
// network record and the full pickup list. Boxes of rounds, rounds given at
// the start, and objects a player picks up for the level's scripts.
#include "objects/gunpickup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/solid_world.h"
#include "common/terrain_fixture.h"
#include "common/weapon_defs.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "models/modelobj.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkgameitem.h"
#include "objects/addammo.h"
#include "objects/ammopickup.h"
#include "objects/genericpickup.h"
#include "weapons/ammotype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


// Each log line the net manager reports, with everything up to the first "] " cut off, so that
// tests can match whole messages. A line with no "] " is kept as it is. The observer lambdas
// capture nothing, so they reach their results only through these globals.
std::vector<std::string> g_log;
// Each message the send observer sees, copied byte for byte; tests count these to see how many
// requests went out.
std::vector<std::vector<uint8_t>> g_sent;

// Runs in single-player mode with four test weapons, a level with its dynamic branch, and solid
// boxes opened on the fixture's world. Pickups made by GunPickup_New end up under that dynamic
// branch, and deleting the level in TearDown takes them with it.
class PickupTest : public vaq2test::TerrainWorldFixture {
protected:
    void SetUp() override {
        TerrainWorldFixture::SetUp();
        // When the terrain world failed to set up, stop here; everything below needs its world.
        if (HasFatalFailure()) return;
        g_log.clear();
        g_sent.clear();
        NetManager_SetLogObserver([](const char* line) {
            const std::string s(line);
            // The observer receives the full stamped line. For example, a line that reads "stamp]
            // GunPickup_IsAbleToPickup: taken\n" is stored as "GunPickup_IsAbleToPickup: taken\n",
            // which is the form Logged and Count compare against.
            const size_t close = s.find("] ");  // after the time stamp
            g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
        });
        NetManager_SetSendObserver([](int32_t, int32_t, int32_t, const uint8_t* m, int32_t size) {
            g_sent.emplace_back(m, m + size);
        });
        // Kept so that TearDown can put back the game mode, because BeNetworkGame and some tests
        // switch it to multiplayer.
        mode_ = GameState_GetGameMode();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        rifle_ = defs_->AddWeapon("WEAPON_ID_TEST_RIFLE", "Rifle", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
        pistol_ = defs_->AddWeapon("WEAPON_ID_TEST_PISTOL", "Pistol", WEAPONCATEGORY_SIDEARM, WEAPONTYPE_PISTOL);
        c4_ = defs_->AddWeapon("WEAPON_ID_C4BOMB", "C4", WEAPONCATEGORY_C4, WEAPONTYPE_C4BOMB);
        // A second sidearm, which the swap case holds in hand while a pistol, also a sidearm, lies
        // on the ground.
        sidearm_ = defs_->AddWeapon("WEAPON_ID_TEST_SIDEARM", "Other", WEAPONCATEGORY_SIDEARM, WEAPONTYPE_PISTOL);
        level_ = Level_New(nullptr);
        dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
        solids_.Open(world_);
    }
    // The water and the level, with the pickups under it, go first; the solids and the item
    // registry follow. The observers are cleared last so that no later test writes into these
    // globals.
    void TearDown() override {
        if (water_) QTask_Delete(water_);
        QTask_Delete(level_);
        solids_.Close();
        if (registry_) QTask_Delete(registry_);
        defs_.reset();
        GameState_SetGameMode(mode_);
        NetManager_SetSendObserver(nullptr);
        NetManager_SetLogObserver(nullptr);
        TerrainWorldFixture::TearDown();
    }

    // A network game with a game-item registry.
    void BeNetworkGame() {
        // The mode alone is not enough: the registry must exist before game item ids can be looked
        // up by NetworkGameItem_GetQTaskFromID.
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        registry_ = NetworkGameItem_New(nullptr);
    }
    // A pickup of the weapon dropped at the point, lying still or falling.
    QTask* Drop(const WeaponType* w, Real64x3 at, bool moving = false, float toss = 0.0f) {
        // An upright hand orientation: the identity rotation in the first nine entries.
        const Real32x9 upright{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        const int32_t ammo[2] = {0, 0};
        // The sixth argument chooses the quarter toss (see the toss test), and 5 is the clip count
        // that GunPickup_Pickup later hands over.
        return GunPickup_New(w, &at, &upright, toss, moving ? 1 : 0, 0, 5, ammo);
    }
    // A falling pickup at rest in the air, so that only gravity moves it.
    QTask* Hold(const WeaponType* w, Real64x3 at) {
        QTask* p = Drop(w, at, true);
        // A moving drop still carries its toss velocity along the toss angle, so it is zeroed here
        // to leave gravity as the only force.
        GunPickup_Get(p)->tVelocity = Real32x3{0, 0, 0};
        return p;
    }
    // Sends RUN straight to the pickup, one event for each tick, with no level walk involved.
    static void Run(QTask* pickup, int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) QTask_TriggerQTaskEventNoContext(pickup, QTASK_EVENT_RUN);
    }
    // An exact match of the whole line, trailing newline included.
    static bool Logged(const std::string& line) {
        for (const std::string& l : g_log)
            if (l == line) return true;
        return false;
    }
    // Counts repeats, for example to check that the bomb's return is logged just once.
    static int32_t Count(const std::string& line) {
        int32_t n = 0;
        for (const std::string& l : g_log) n += l == line ? 1 : 0;
        return n;
    }
    // Flat terrain 64 m across whose heights rise by `rise` units a metre along x.
    Terrain* Ground(float height, float rise = 0.0f) {
        Terrain* t = NewTerrain(64.0f, 64.0f);
        TerrainMap* m = NewMap(t, 0, 64, 64, 64.0f, 64.0f);
        for (int32_t y = 0; y < m->nActiveHeight; ++y)
            for (int32_t x = 0; x < m->nActiveWidth; ++x)
                m->pfHeights[y * m->nActiveWidth + x] = height + rise * static_cast<float>(x - m->nActiveWidth / 2);
        return t;
    }
    // One surface, 20 in size, at the given height. water_ keeps it so that TearDown can delete
    // it.
    void Water(double surface) {
        water_ = QTask_NewFn(nullptr, Water_GetQTaskType(), nullptr);
        reinterpret_cast<::Water*>(water_)->vPosition = Real64x3{0, 0, surface};
        reinterpret_cast<::Water*>(water_)->fSize = 20.0f;
        vaq2test::UpdateLoaded(water_);
    }

    // Owns the weapon and ammo definitions. It is reset in TearDown only after the level and its
    // pickups are gone.
    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    WeaponType* rifle_ = nullptr;
    WeaponType* pistol_ = nullptr;
    WeaponType* c4_ = nullptr;
    WeaponType* sidearm_ = nullptr;
    QTask* level_ = nullptr;
    QTask* dynamic_ = nullptr;
    QTask* registry_ = nullptr;
    QTask* water_ = nullptr;
    vaq2test::SolidWorld solids_;
    int32_t mode_ = GAME_GAMEMODE_SINGLEPLAYER;
};

// Walks the nine matrix entries in their storage order from m00 and names the entry that is off,
// allowing 1e-5.
void ExpectOrientation(const Real32x9& got, const Real32x9& want, const char* what) {
    const float* g = &got.m00;
    const float* w = &want.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(g[i], w[i], 1e-5f) << what << " entry " << i;
}

// ---- Taking ----

TEST_F(PickupTest, APickupInTheAirIsRefusedUntilItFirstTouchesGround) {
    // A moving drop has not landed yet, so the first check refuses it.
    QTask* p = Drop(rifle_, {0, 0, 0}, true);
    const Real64x3 at{0, 0, 0};
    EXPECT_EQ(GunPickup_IsAbleToPickup(p, &at, 0.0f, 0), 0);
    EXPECT_TRUE(Logged("GunPickup_IsAbleToPickup: in air\n"));
    // isMoving stays set. Having landed, not resting, is what makes the pickup takeable.
    GunPickup_Get(p)->isLanded = 1;  // sliding after its first contact
    EXPECT_EQ(GunPickup_IsAbleToPickup(p, &at, 0.0f, 0), 1);
}

TEST_F(PickupTest, ReachAndHeightAreStrictBounds) {
    QTask* p = Drop(rifle_, {0, 0, 0});
    // Every bound is strict. Sideways, distance r is already refused, and a reach of 200 stretches
    // the limit past r + 100. Vertically the limit is r + 8192 both below and above, so 8191
    // passes and 8192 fails.
    const double r = 4096.0;  // a pickup without a model counts as one metre
    const struct {
        Real64x3 at;
        float reach;
        int32_t able;
    } cases[] = {
        {{r - 1, 0, 0}, 0.0f, 1},         {{r, 0, 0}, 0.0f, 0},
        {{0, r, 0}, 0.0f, 0},             {{r + 100, 0, 0}, 200.0f, 1},
        {{0, 0, -(r + 8191)}, 0.0f, 1},   {{0, 0, -(r + 8192)}, 0.0f, 0},
        {{0, 0, r + 8192}, 0.0f, 0},      {{0, 0, r + 8191}, 0.0f, 1},
    };
    // Cleared so that the count below sees only the refusals from these cases.
    g_log.clear();
    for (const auto& c : cases)
        EXPECT_EQ(GunPickup_IsAbleToPickup(p, &c.at, c.reach, 0), c.able) << c.at.x << " " << c.at.y << " " << c.at.z;
    // A player looks at the pickups round him every tick: the first refusal
    // is logged, the others of the minute only counted.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "GunPickup_IsAbleToPickup: not close\n"), 1);
}

// A rigid object that blocks every line of sight near it.
void* BlockSight(QTask*, void* context) {
    // Marks any line-of-sight request it receives as blocked, with zero visibility, whatever the
    // line is.
    static_cast<LineOfSightRequest*>(context)->isBlocked = 1;
    static_cast<LineOfSightRequest*>(context)->fVisibility = 0.0f;
    return nullptr;
}

TEST_F(PickupTest, ABlockedSightRefusesAndOnlyRigidObjectsBlockIt) {
    QTask* p = Drop(rifle_, {0, 0, 0});
    const Real64x3 at{0.9 * M, 0, 0};
    // The same wall is tried twice: once with no group, which must not block, and once in the
    // rigid group, which must. Each pass makes its own type and deletes it afterwards.
    for (const uint32_t group : {0u, RIGIDDYNCUBEOBJ_GROUP}) {
        const QTaskType wallType = QTask_NewQTaskType("TestSightWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(wallType, group);
        QTask_LinkQTaskEventHandlerFn(wallType, QTASK_EVENT_LINE_OF_SIGHT, BlockSight);
        QTask* wall = QTask_NewFn(nullptr, wallType, nullptr);
        World_InitDynCubeObj(wall);
        const Real64x3 centre{0.45 * M, 0, 0};
        // The centre lies halfway between the pickup at the origin and the taker at 0.9 m, with a
        // radius of 0.2 m, so the wall straddles the line between them.
        World_RegisterDynCubeObjFirstTimeRadius(world_, wall, &centre, 0.2f * float(M), 2);
        g_log.clear();
        EXPECT_EQ(GunPickup_IsAbleToPickup(p, &at, 0.0f, 0), group ? 0 : 1) << group;
        // The message is compared exactly as the code logs it.
        EXPECT_EQ(Logged("GunPickup_IsAbleToPickup: no lineof sight\n"), group != 0);
        World_RemoveDynCubeObj(world_, wall);
        QTask_Delete(wall);
        QTask_DeleteQTaskType(wallType);
    }
}

TEST_F(PickupTest, TheBombIsForTheAttackersOnlineAndForAnybodyOffline) {
    QTask* offline = Drop(c4_, {0, 0, 0});
    // Whichever of teams 0 and 1 is not attacking.
    const int32_t defenders = NetMission_GetAttackingTeam() == 0 ? 1 : 0;
    const Real64x3 at{0, 0, 0};
    EXPECT_EQ(GunPickup_IsAbleToPickup(offline, &at, 0.0f, defenders), 1);
    BeNetworkGame();
    // The same pickup becomes refused once the mode is multiplayer: the team rule is checked at
    // the time of the call, not when the pickup is made.
    EXPECT_EQ(GunPickup_IsAbleToPickup(offline, &at, 0.0f, defenders), 0);
    EXPECT_TRUE(Logged("GunPickup_IsAbleToPickup: c4 bad team\n"));
    EXPECT_EQ(GunPickup_IsAbleToPickup(offline, &at, 0.0f, NetMission_GetAttackingTeam()), 1);
}

TEST_F(PickupTest, TakingHandsOverTheContentsAndDeletesAtTheNextRun) {
    QTask* p = Drop(rifle_, {0, 0, 0});
    GunPickup* g = GunPickup_Get(p);
    // The pools are set after creation, so what is handed over comes from the pickup's fields at
    // the time of taking.
    g->anAmmoForFiretype[0] = 40;
    g->anAmmoForFiretype[1] = 3;
    // A test body type that keeps what it is handed.
    static GunPickupEventData got;
    got = {};
    const QTaskType body = QTask_NewQTaskType("TestPickupBody", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(body, GunPickup_GetGunPickupQTaskEvent(), [](QTask*, void* c) -> void* {
        got = *static_cast<GunPickupEventData*>(c);
        return nullptr;
    });
    QTask* human = QTask_NewFn(nullptr, body, nullptr);
    GunPickup_Pickup(p, human);
    EXPECT_EQ(got.iWeaponID, rifle_->iWeaponID);
    EXPECT_EQ(got.nAmmoInClip, 5);
    EXPECT_EQ(got.anAmmo[0], 40);
    EXPECT_EQ(got.anAmmo[1], 3);
    EXPECT_EQ(got.isForce, 0);
    const Real64x3 at{0, 0, 0};
    // Once it has been handed over, the pickup refuses everyone, yet it stays under the dynamic
    // branch until its own next run deletes it.
    EXPECT_EQ(GunPickup_IsAbleToPickup(p, &at, 0.0f, 0), 0) << "taken: nobody else gets it before it goes";
    EXPECT_TRUE(Logged("GunPickup_IsAbleToPickup: taken\n"));
    EXPECT_EQ(QTask_GetFirstChildOfType(dynamic_, GunPickup_GetQTaskType()), p);
    Run(p);
    EXPECT_EQ(QTask_GetFirstChildOfType(dynamic_, GunPickup_GetQTaskType()), nullptr);
    QTask_Delete(human);
    QTask_DeleteQTaskType(body);
}

TEST_F(PickupTest, AClientSendsOneRequestUntilTheAnswer) {
    BeNetworkGame();
    ModelObjCreateRecord record{};
    record.ptWorld = world_;
    const Real64x3 origin{0, 0, 0};
    // The local player; its weapon handler is used for the swap case further down.
    QTask* player = HumanPlayer_New(dynamic_, &origin, 0.0f, nullptr, 0, &record);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(HumanPlayer_GetQTask(), player);
    // The id the next pickup takes; the assertion below confirms that Drop received it.
    GunPickup_SetGameItemID(40000);
    QTask* p = Drop(rifle_, {0, 0, 0});
    ASSERT_EQ(GunPickup_GetGameItemID(p), 40000);
    PickupRequest request{player, origin, 1, 0};
    // Three pickup events produce only one message, because the requested flag blocks the others
    // until it is cleared.
    for (int32_t i = 0; i < 3; ++i) QTask_TriggerQTaskEvent(p, GameFunctions_GetPickupQTaskEvent(), &request);
    EXPECT_EQ(request.isInReach, 1);
    ASSERT_EQ(g_sent.size(), 1u) << "one request while it is out";
    const std::vector<uint8_t>& m = g_sent[0];
    ASSERT_EQ(m.size(), size_t(GUNPICKUP_RQPU_SIZE));
    // The message begins with a fixed four-byte tag; the checked fields follow as little-endian
    // values: item id at offset 8, weapon id at 12, the local network id at 16.
    EXPECT_EQ(Network_ReadU32LE(m.data()), 0x52515055u);
    EXPECT_EQ(Network_ReadI32LE(m.data() + 8), 40000);
    EXPECT_EQ(Network_ReadI32LE(m.data() + 12), rifle_->iWeaponID);
    EXPECT_EQ(Network_ReadI32LE(m.data() + 16), NetManager_GetLocalNetworkID());
    // Clearing the flag stands in for the server's answer, after which the next event sends a
    // fresh request.
    GunPickup_SetRequested(p, 0);  // the answer came
    QTask_TriggerQTaskEvent(p, GameFunctions_GetPickupQTaskEvent(), &request);
    EXPECT_EQ(g_sent.size(), 2u);

    // Another weapon of the kind in hand: a swap for the weapon-change action, no request.
    QTask* swap = Drop(pistol_, {0, 0, 0});
    WeaponHandler* weapon = Human_Get(player)->ptWeapon;
    ASSERT_NE(weapon, nullptr);
    Weapon_ClearAllWeapons(weapon);
    Weapon_EnableWeaponType(weapon, sidearm_->zWeaponID, 0);
    ASSERT_EQ(Weapon_GetCurrentWeaponType(weapon), sidearm_);
    QTask_TriggerQTaskEvent(swap, GameFunctions_GetPickupQTaskEvent(), &request);
    EXPECT_EQ(g_sent.size(), 2u);
    HumanPlayer* h = HumanPlayer_Get(player);
    EXPECT_EQ(h->isPickupRequest, 1);
    EXPECT_EQ(h->nPickupItemID, GunPickup_GetGameItemID(swap));
    EXPECT_EQ(h->nPickupItemValue, pistol_->iWeaponID);
}

// ---- Creation and the network record ----

TEST_F(PickupTest, ADroppedWeaponLiesOnItsSideAndUpright) {
    // The expected lying pose, made with Real32x9_Create(0, π/2, 0).
    Real32x9 side;
    Real32x9_Create(&side, 0.0f, REAL32_PI / 2, 0.0f);
    // Held level, and tilted 10 degrees the other way about x.
    for (const float alpha : {0.0f, 350.0f * REAL32_PI / 180.0f}) {
        Real32x9 hand;
        Real32x9_Create(&hand, alpha, 0.0f, 0.0f);
        const Real64x3 at{0, 0, 0};
        const int32_t ammo[2] = {0, 0};
        QTask* p = GunPickup_New(rifle_, &at, &hand, 0.0f, 1, 0, 0, ammo);
        ASSERT_NE(p, nullptr);
        ExpectOrientation(ModelObj_Get(p)->mOrientation, side, "laid on its side");
    }
    // The item bytes a client reads give a still copy on its side.
    uint8_t data[NETWORKGAMEITEM_SIZE_GUNPICKUP] = {};
    NetworkGameItem_PutI32(data, rifle_->iWeaponID);
    NetworkGameItem_PutF64(data + 16, 3 * M);
    QTask* copy = GunPickup_CreateFromItem(data, 0);
    ASSERT_NE(copy, nullptr);
    // A copy built from item bytes does not move, so five runs leave x unchanged and z at 0 even
    // with no ground below it.
    EXPECT_EQ(GunPickup_Get(copy)->isMoving, 0);
    EXPECT_EQ(GunPickup_Get(copy)->vPosition.x, 3 * M);
    ExpectOrientation(ModelObj_Get(copy)->mOrientation, side, "a copy");
    Run(copy, 5);
    EXPECT_EQ(GunPickup_Get(copy)->vPosition.x, 3 * M);
    EXPECT_EQ(GunPickup_Get(copy)->vPosition.z, 0.0);
}

// At angle π/2 a full toss goes (−614.4, 0, 273.06668); angle 0 points the toss along +y. A
// quarter toss divides each part by 4: 614.4 / 4 = 153.6 and 273.06668 / 4 ≈ 68.26667. A null
// orientation and null pools are accepted.
TEST_F(PickupTest, TheTossGoesAlongItsAngleAndAQuarterOfIt) {
    const Real64x3 at{0, 0, 0};
    QTask* full = GunPickup_New(rifle_, &at, nullptr, REAL32_PI / 2, 1, 0, 0, nullptr);
    const Real32x3& v = GunPickup_Get(full)->tVelocity;
    EXPECT_NEAR(v.x, -614.4f, 1e-3f);
    EXPECT_NEAR(v.y, 0.0f, 1e-3f);
    EXPECT_NEAR(v.z, 273.06668f, 1e-4f);
    QTask* quarter = GunPickup_New(rifle_, &at, nullptr, 0.0f, 1, 1, 0, nullptr);
    const Real32x3& q = GunPickup_Get(quarter)->tVelocity;
    EXPECT_NEAR(q.y, 153.6f, 1e-3f);
    EXPECT_NEAR(q.z, 68.26667f, 1e-4f);
}

// The header stores the id in two little-endian bytes: 40000 is 0x9c40, which is larger than a
// signed 16-bit value can hold, yet it comes back whole. The body size of 40 is four 4-byte ints
// plus three 8-byte doubles: 16 + 24.
TEST_F(PickupTest, TheItemBytesMatchTheirLayoutAndAHighIdSurvives) {
    BeNetworkGame();
    GunPickup_SetGameItemID(40000);
    const Real64x3 at{1.5, -2.25, 1024.0};
    const int32_t ammo[2] = {90, 3};
    QTask* p = GunPickup_New(pistol_, &at, nullptr, 0.0f, 0, 0, 17, ammo);
    ASSERT_NE(p, nullptr);
    uint8_t record[NETWORKGAMEITEM_RECORD_HEADER + NETWORKGAMEITEM_SIZE_GUNPICKUP];
    QTask_TriggerQTaskEvent(p, NetworkGameItem_GetGetGameItemDataQTaskEvent(), record);
    const uint8_t golden[sizeof record] = {
        0x40, 0x9c, 0x28, 0x00, 0xfa, 0x00,                                      // id 40000, 40 bytes, kind 250
        uint8_t(pistol_->iWeaponID), 0, 0, 0, 17, 0, 0, 0, 90, 0, 0, 0, 3, 0, 0, 0,  // weapon, clip, pools
        0, 0, 0, 0, 0, 0, 0xf8, 0x3f,                                            // 1.5
        0, 0, 0, 0, 0, 0, 0x02, 0xc0,                                            // -2.25
        0, 0, 0, 0, 0, 0, 0x90, 0x40};                                           // 1024
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record), std::vector<uint8_t>(golden, golden + sizeof golden));

    // The client's copy under the same id, from those bytes.
    QTask_Delete(p);
    QTask* copy = GunPickup_CreateFromItem(record + NETWORKGAMEITEM_RECORD_HEADER, 40000);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GunPickup_GetGameItemID(copy), 40000);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(40000), copy);
    EXPECT_EQ(GunPickup_Get(copy)->nAmmoInClip, 17);
    EXPECT_EQ(GunPickup_Get(copy)->anAmmoForFiretype[0], 90);
    // A second copy under an id that exists is not made.
    EXPECT_EQ(GunPickup_CreateFromItem(record + NETWORKGAMEITEM_RECORD_HEADER, 40000), nullptr);
}

// Drops are made until the pickup list is full. The next drop returns nullptr and leaves the count
// unchanged. Deleting one pickup removes it from the list, and then a drop succeeds again.
TEST_F(PickupTest, ADropThatFindsThePickupListFullIsRefusedAndTheGameRunsOn) {
    QTaskList* list = GameFunctions_GetPickupQTaskList();
    ASSERT_NE(list, nullptr);
    std::vector<QTask*> made;
    while (QTaskList_GetCount(list) < GAMEFUNCTIONS_PICKUP_LIST_SIZE) {
        QTask* p = Drop(rifle_, {0, 0, 0});
        ASSERT_NE(p, nullptr);
        made.push_back(p);
    }
    EXPECT_EQ(Drop(rifle_, {0, 0, 0}), nullptr);
    EXPECT_EQ(QTaskList_GetCount(list), GAMEFUNCTIONS_PICKUP_LIST_SIZE);
    QTask_Delete(made.back());
    EXPECT_NE(Drop(rifle_, {0, 0, 0}), nullptr) << "room again";
}

// ---- Falling ----

TEST_F(PickupTest, AWeaponDroppedOnFlatTerrainLandsOnceAndRests) {
    // Flat ground at height 0, and a rifle held 2 m above it.
    Ground(0.0f);
    QTask* p = Hold(rifle_, {0, 0, 2 * M});
    GunPickup* g = GunPickup_Get(p);
    int32_t landedAt = -1;
    // Stops either once the pickup comes to rest or after 120 runs; landedAt records the first run
    // that saw contact.
    for (int32_t i = 0; i < 120 && g->isMoving; ++i) {
        Run(p);
        if (g->isLanded && landedAt < 0) landedAt = i;
    }
    ASSERT_EQ(g->isMoving, 0);
    EXPECT_GE(landedAt, 0);
    // The resting height is the same fixed height above the surface that the floating bomb keeps
    // on water.
    EXPECT_NEAR(g->vPosition.z, 122.88, 1e-3);
    EXPECT_EQ(g->tVelocity.x, 0.0f);
    EXPECT_EQ(g->tVelocity.z, 0.0f);
    const Real64x3 rest = g->vPosition;
    Run(p, 10);
    // Both the pickup's own position and its model's position stay put once it has stopped.
    EXPECT_EQ(g->vPosition.z, rest.z) << "at rest it runs no fall step";
    EXPECT_EQ(ModelObj_Get(p)->tDynCubeObj.tQObj.vPosition.z, rest.z);
}

TEST_F(PickupTest, OnASteepSlopeItSlidesDownAndLiesAlongIt) {
    // A rise of 4096 units for each 4096-unit metre gives a 45° slope.
    Ground(0.0f, 4096.0f);  // 45 degrees, rising along +x
    QTask* p = Hold(rifle_, {0, 0, 3 * M});
    GunPickup* g = GunPickup_Get(p);
    for (int32_t i = 0; i < 60 && !g->isLanded; ++i) Run(p);
    ASSERT_EQ(g->isLanded, 1);
    const double x = g->vPosition.x;
    Run(p, 5);
    EXPECT_EQ(g->isMoving, 1) << "a slope is no place to rest";
    EXPECT_LT(g->vPosition.x, x) << "down the slope";
    // On a 45° slope the normal's z is cos 45° = √0.5 ≈ 0.707.
    EXPECT_NEAR(g->vGroundNormal.z, std::sqrt(0.5f), 0.05f);
    // Lying along the slope: on its side (local x into the ground), its other
    // two axes in the slope's plane.
    const Real32x9& o = ModelObj_Get(p)->mOrientation;
    const Real32x3& n = g->vGroundNormal;
    // Each line takes the dot product of the ground normal with one orientation column: −1 for
    // local x, 0 for the other two axes.
    EXPECT_NEAR(n.x * o.m00 + n.y * o.m10 + n.z * o.m20, -1.0f, 0.05f);
    EXPECT_NEAR(n.x * o.m01 + n.y * o.m11 + n.z * o.m21, 0.0f, 0.05f);
    EXPECT_NEAR(n.x * o.m02 + n.y * o.m12 + n.z * o.m22, 0.0f, 0.05f);
}

// Both start 1 m above a surface at height 0. After 30 runs the rifle has sunk below −2 m, while
// the bomb floats at the resting height and is still moving.
TEST_F(PickupTest, ARifleSinksInWaterAndTheBombFloats) {
    Water(0.0);
    QTask* rifle = Hold(rifle_, {0, 0, M});
    QTask* bomb = Hold(c4_, {2 * M, 0, M});
    Run(rifle, 30);
    Run(bomb, 30);
    EXPECT_LT(GunPickup_Get(rifle)->vPosition.z, -2 * M) << "through the surface";
    EXPECT_NEAR(GunPickup_Get(bomb)->vPosition.z, 122.88, 1e-3);
    EXPECT_EQ(GunPickup_Get(bomb)->isMoving, 1) << "water is no ground to stop on";
}

TEST_F(PickupTest, OneFallenBelowAFloorIsLiftedAboveIt) {
    // A box whose top is at z = 0; the pickup starts half a metre inside it.
    solids_.AddBox({-10 * M, -10 * M, -2 * M}, {10 * M, 10 * M, 0});
    QTask* p = Hold(rifle_, {0, 0, -0.5 * M});
    Run(p);
    // A single run puts it above the box top, at the height checked here.
    EXPECT_NEAR(GunPickup_Get(p)->vPosition.z, 2048.0 - 44.600887, 1e-3);
}

TEST_F(PickupTest, NothingFallsFasterThanTheTerminalSpeed) {
    // There is no ground or water, so it falls freely. fmin keeps the most negative vertical
    // speed, which must settle at −1228.8 and never go beyond it.
    QTask* p = Hold(rifle_, {0, 0, 0});
    float fastest = 0.0f;
    for (int32_t i = 0; i < 60; ++i) {
        Run(p);
        fastest = std::fmin(fastest, GunPickup_Get(p)->tVelocity.z);
    }
    EXPECT_FLOAT_EQ(fastest, -1228.8f);
}

// A setting of 0 never triggers a return. A setting of 1 triggers it at run 30. The test level has
// no attacker spawn area, so the attempt logs the missing-area line, and that line must appear
// only once in 100 runs.
TEST_F(PickupTest, TheBombReturnsOnceAfterItsTime) {
    BeNetworkGame();
    const char* missing = "No spawn area for attacking team exist on this objective\n";
    const struct {
        int32_t seconds, at;  // the run at which the return is due; 0 never
    } cases[] = {{0, 0}, {1, 30}};
    for (const auto& c : cases) {
        NetManager_GetActiveSettngs()->nBombRepositionTime = c.seconds;
        g_log.clear();
        QTask* bomb = Drop(c4_, {0, 0, 0});
        int32_t firstAt = 0;
        for (int32_t i = 1; i <= 100; ++i) {
            Run(bomb);
            if (!firstAt && Logged(missing)) firstAt = i;
        }
        EXPECT_EQ(firstAt, c.at) << c.seconds;
        EXPECT_EQ(Count(missing), c.at ? 1 : 0) << "once";
        // After the return the counter stays at 31 rather than counting on; with the setting at 0
        // it stays at 0.
        EXPECT_EQ(GunPickup_Get(bomb)->nBombRepositionCounter, c.seconds ? 31 : 0);
        QTask_Delete(bomb);
    }
    // The settings are shared by every test, so the return time is put back to 0.
    NetManager_GetActiveSettngs()->nBombRepositionTime = 0;
}

// ---- Ammunition boxes and AddAmmo ----

AmmoPickupEventData g_ammoGiven;
int32_t g_ammoEvents = 0;

class AmmoBoxTest : public PickupTest {
protected:
    void SetUp() override {
        PickupTest::SetUp();
        if (HasFatalFailure()) return;
        ammo_ = defs_->AddAmmo("AMMO_ID_TEST_BOX", 10, 30, "");
        g_ammoEvents = 0;
        // A bare body type that receives the ammo event and records it.
        body_ = QTask_NewQTaskType("TestAmmoBody", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(body_, AmmoPickup_GetAmmoPickupQTaskEvent(), [](QTask*, void* c) -> void* {
            g_ammoGiven = *static_cast<AmmoPickupEventData*>(c);
            ++g_ammoEvents;
            return nullptr;
        });
        human_ = QTask_NewFn(nullptr, body_, nullptr);
    }
    void TearDown() override {
        QTask_Delete(human_);
        QTask_DeleteQTaskType(body_);
        PickupTest::TearDown();
    }
    // A box under the level holding the test ammo type and a given number of rounds; snprintf cuts
    // the id to fit the field.
    QTask* Box(Real64x3 at, int16_t rounds) {
        QTask* box = QTask_NewFn(level_, AmmoPickup_GetQTaskType(), nullptr);
        AmmoPickup* a = AmmoPickup_Get(box);
        std::snprintf(a->zAmmoID, sizeof a->zAmmoID, "%s", ammo_->zAmmoID);
        a->vPosition = at;
        a->nAmmo = rounds;
        vaq2test::WeaponDefs::Update(box);
        return box;
    }
    // True only when this offer made the box send its ammo event to the body.
    bool Offer(QTask* box, Real64x3 from) {
        const int32_t before = g_ammoEvents;
        PickupRequest request{human_, from, 1, 0};
        QTask_TriggerQTaskEvent(box, GameFunctions_GetPickupQTaskEvent(), &request);
        return g_ammoEvents > before;
    }

    AmmoType* ammo_ = nullptr;
    QTaskType body_ = QTASK_TYPE_UNDEFINED;
    QTask* human_ = nullptr;
};

TEST_F(AmmoBoxTest, ABoxIsTakenOnlyStrictlyWithinItsReachAndOnce) {
    // The limits differ from a weapon's: sideways and above, the limit is r, strictly; below, it
    // is r + 7372.8.
    const double r = 4096.0;
    const struct {
        Real64x3 from;  // the box lies at the origin
        bool taken;
    } cases[] = {
        {{r - 1, 0, 0}, true},     {{r, 0, 0}, false},         {{0, 0, r - 1}, true},
        {{0, 0, r}, false},        {{0, 0, -(r + 7372.8) + 1}, true}, {{0, 0, -(r + 7372.8)}, false},
    };
    for (const auto& c : cases) {
        QTask* box = Box({0, 0, 0}, 12);
        EXPECT_EQ(Offer(box, c.from), c.taken) << c.from.x << " " << c.from.z;
        if (!c.taken) continue;
        EXPECT_EQ(g_ammoGiven.iAmmoTypeID, ammo_->iAmmoID);
        EXPECT_EQ(g_ammoGiven.nRounds, 12);
        EXPECT_EQ(g_ammoGiven.isForce, 0);
        EXPECT_EQ(AmmoPickup_Get(box)->isAvailable, 0);
        // The taken box now has isAvailable at 0, so a second offer from the same spot gets
        // nothing.
        EXPECT_FALSE(Offer(box, c.from)) << "hidden for good";
    }
}

// In multiplayer a box gives nothing even at distance zero. Forcing it hidden with 2 ticks left to
// respawn and then running 5 times does not bring it back.
TEST_F(AmmoBoxTest, ANetworkGameNeverHandsOutABox) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* box = Box({0, 0, 0}, 12);
    EXPECT_FALSE(Offer(box, {0, 0, 0}));
    AmmoPickup_Get(box)->nTicksToRespawn = 2;
    AmmoPickup_Get(box)->isAvailable = 0;
    Run(box, 5);
    EXPECT_EQ(AmmoPickup_Get(box)->isAvailable, 0) << "never back";
}

// The pool starts with limit 10 and count 2. Adding 5 gives 7. Adding 50 stops at the limit of 10.
// With the limit set to −1, adding 50 more gives 60. An unknown ammo id, or a parent that is not a
// human, leaves 60 unchanged.
TEST_F(AmmoBoxTest, AddAmmoGivesItsHumanParentTheRoundsAndGoes) {
    ModelObjCreateRecord record{};
    record.ptWorld = world_;
    const Real64x3 origin{0, 0, 0};
    QTask* player = HumanPlayer_New(dynamic_, &origin, 0.0f, nullptr, 0, &record);
    ASSERT_NE(player, nullptr);
    WeaponHandler* weapon = Human_Get(player)->ptWeapon;
    ASSERT_NE(weapon, nullptr);
    // The player's own pool for the test ammo type, found through the weapon handler.
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(weapon, ammo_->zAmmoID);
    ASSERT_NE(pool, nullptr);
    pool->nAmmoLimit = 10;
    pool->nAmmoCount = 2;
    auto give = [&](QTask* parent, const char* id, int16_t rounds) {
        QTask* task = QTask_NewFn(parent, AddAmmo_GetQTaskType(), nullptr);
        std::snprintf(AddAmmo_Get(task)->zAmmoID, ADDAMMO_NAME_SIZE, "%s", id);
        AddAmmo_Get(task)->nAmmo = rounds;
        vaq2test::WeaponDefs::Update(task);
        Run(task);
        // Every AddAmmo is gone after one run, whether it gave any rounds or not.
        EXPECT_EQ(QTask_GetFirstChildOfType(parent, AddAmmo_GetQTaskType()), nullptr) << "gone after its run";
    };
    give(player, ammo_->zAmmoID, 5);
    EXPECT_EQ(pool->nAmmoCount, 7);
    give(player, ammo_->zAmmoID, 50);
    EXPECT_EQ(pool->nAmmoCount, 10) << "not beyond the limit";
    pool->nAmmoLimit = -1;
    give(player, ammo_->zAmmoID, 50);
    EXPECT_EQ(pool->nAmmoCount, 60) << "an unlimited pool takes it all";
    give(player, "AMMO_ID_NONE_SUCH", 5);
    give(dynamic_, ammo_->zAmmoID, 5);
    EXPECT_EQ(pool->nAmmoCount, 60);
}

// ---- Generic pickups ----

int32_t g_childRegisters = 0;

class GenericPickupTest : public PickupTest {
protected:
    QTask* Item(Real64x3 at) {
        QTask* item = QTask_NewFn(level_, GenericPickup_GetQTaskType(), nullptr);
        GenericPickup_Get(item)->vPosition = at;
        vaq2test::WeaponDefs::Update(item);
        return item;
    }
    // Whether the item is in the game's pickup list; the index it returns is not used.
    static bool Listed(QTask* item) {
        uint32_t index = 0;
        return QTaskList_IsQTaskRegistered(GameFunctions_GetPickupQTaskList(), &index, item) != 0;
    }
};

// The bounds are strict: r sideways, r + 4096 below, r + 6144 above. The request names no taker,
// and the flag is set all the same.
TEST_F(GenericPickupTest, PickedUpOnlyStrictlyWithinItsReach) {
    const double r = 4096.0;
    const struct {
        Real64x3 from;  // the item lies at the origin
        uint8_t picked;
    } cases[] = {
        {{r - 1, 0, 0}, 1},           {{r, 0, 0}, 0},
        {{0, 0, -(r + 4096) + 1}, 1}, {{0, 0, -(r + 4096)}, 0},
        {{0, 0, r + 6144 - 1}, 1},    {{0, 0, r + 6144}, 0},
    };
    for (const auto& c : cases) {
        QTask* item = Item({0, 0, 0});
        PickupRequest request{nullptr, c.from, 0, 0};
        QTask_TriggerQTaskEvent(item, GameFunctions_GetPickupQTaskEvent(), &request);
        EXPECT_EQ(GenericPickup_Get(item)->isPickedUp, c.picked) << c.from.x << " " << c.from.z;
        QTask_Delete(item);
    }
}

TEST_F(GenericPickupTest, APickedUpItemLeavesTheWorldAtItsRunAndStaysOut) {
    QTask* item = Item({0, 0, 0});
    const QTaskType childType = QTask_NewQTaskType("TestPickupChild", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(childType, DynCubeObj_GetRegisterQTaskEvent(), [](QTask*, void*) -> void* {
        ++g_childRegisters;
        return nullptr;
    });
    // A child that counts register events, to show they are still passed down when the item itself
    // stays out.
    QTask_NewFn(item, childType, nullptr);
    ASSERT_TRUE(DynCubeObj_IsRegistered(item));
    EXPECT_TRUE(Listed(item));
    // Setting the flag alone changes nothing; the item leaves the world and the pickup list at its
    // next run.
    GenericPickup_Get(item)->isPickedUp = 1;  // as a script sets it
    EXPECT_TRUE(DynCubeObj_IsRegistered(item)) << "until its run";
    Run(item);
    EXPECT_FALSE(DynCubeObj_IsRegistered(item));
    EXPECT_FALSE(Listed(item));

    g_childRegisters = 0;
    // The register request is sent again. While the item is picked up it stays unregistered,
    // though its child still hears the event. Once the flag is cleared, the same request registers
    // the item and lists it again.
    DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(item, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_FALSE(DynCubeObj_IsRegistered(item)) << "picked up: stays out";
    EXPECT_EQ(g_childRegisters, 1) << "its children still hear of it";
    GenericPickup_Get(item)->isPickedUp = 0;  // a script puts it back
    QTask_TriggerQTaskEvent(item, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_TRUE(DynCubeObj_IsRegistered(item));
    EXPECT_TRUE(Listed(item));
    QTask_Delete(item);
    QTask_DeleteQTaskType(childType);
}

}  // namespace
