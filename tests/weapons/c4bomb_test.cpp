// C4 bombs and bomb areas: where the C4 plants, which area takes a bomb, the
// defuse reach, the bomb's countdown with its beeps and explosion, and the
// bomb's game item.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/sound_pack.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkgameitem.h"
#include "objects/explodeobject.h"
#include "presentation/soundsys.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/explosion0.h"
#include "weapons/weapon.h"
#include "common/units.h"

namespace vaq2test {
namespace {

// The first nine values form the identity matrix.
constexpr Real32x9 kUpright = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

// The base fixture supplies static_, dynamic_, Tick, NewBuilding and the temporary directory dir_.
class C4BombTest : public ClearSightPlacedTest {
protected:
    // The item test switches to multiplayer and EnableBeeps attaches sound output. Both are undone
    // here before the base teardown.
    void TearDown() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        SoundSys_DetachOutput();
        ClearSightPlacedTest::TearDown();
    }

    // An active area: a box of the given size (metres) around the centre (metres).
    QTask* NewArea(Real64x3 centre, double size = 4.0) {
        // The area is given its position and dimensions in world units and passed to Update, and
        // only then marked active. For example, size 4 makes each dimension 4·M.
        QTask* area = QTask_NewFn(static_, C4BombArea_GetQTaskType(), nullptr);
        C4BombArea* a = C4BombArea_Get(area);
        a->vPosition = Real64x3{centre.x * M, centre.y * M, centre.z * M};
        a->vDimensions = Real32x3{float(size * M), float(size * M), float(size * M)};
        Update(area);
        a->isActive = 1;
        return area;
    }
    // Arm and explode times are in seconds. The explosion radius of 2 later shows up as 2·M on the
    // explosion.
    static C4BombContext Plant(Real64x3 at, float arm = 0.0f, float explode = 90.0f) {
        C4BombContext c{};
        std::strcpy(c.zModel, "crate");
        c.vPosition = Real64x3{at.x * M, at.y * M, at.z * M};
        c.mOrientation = kUpright;
        c.fTimeBeforeArm = arm;
        c.fTimeBeforeExplode = explode;
        c.fExplosionRadius = 2.0f;
        c.fFalloffRadius = 5.0f;
        return c;
    }
    // Returns 1 when a bomb is placed and 0 otherwise. The fallback area takes a position that
    // lies in no area.
    static int32_t Place(const C4BombContext& c, QTask* fallback = nullptr) { return C4BombArea_PlaceBomb(&c, fallback); }
    // The local player standing at (x, y) metres, able to act.
    QTask* NewPlayer(double x, double y, int32_t team) {
        // The player stands at height 0 under dynamic_.
        QTask* player = QTask_NewFn(dynamic_, HumanPlayer_GetQTaskType(), nullptr);
        Human* h = Human_Get(player);
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{x * M, y * M, 0.0};
        h->tState.bStateSignal |= 0x2;
        h->eTeam = team;
        return player;
    }
    // The C4 fire of the local player from (0, y, 1 m) looking along +y.
    void Fire(QTask* tool, QTask* player, double y) {
        WeaponFireContext c{};
        c.ptOperator = Human_Get(player);
        c.ptOwner = player;
        c.vPosition = Real64x3{0.0, y * M, M};
        c.tOrientation = kUpright;
        c.ptParameters = tool;
        // The fire event is triggered on the C4 type, not on a task. The tool's fTimeBeforeArming
        // goes into the plant it produces.
        QTask_QTaskTypeTriggerQTaskEvent(C4Bomb_GetQTaskType(), Weapon_GetFireQTaskEvent(), &c);
    }
    // Sound on, with "tba_c4seconds2" defined (and nothing else).
    void EnableBeeps() {
        // A sound pack and a definition file are written into the temporary directory and loaded.
        // Once the beep is defined, the bomb's beeps appear as child tasks, which the tests count.
        SoundSys_AttachOutput(8);
        WriteSoundPack(dir_.file("sounds/c4.res"), "LOCAL:sounds", {{"LOCAL:sounds/beep.WAV", WaveBytes(100000)}});
        SoundSys_LoadSoundResource("LOCAL:sounds/c4.res");
        WriteFile(dir_.file("defs/c4.qsc"), "DefineSound(\"tba_c4seconds2\", \"beep\", 0.0, 0.0, 0.0, 1.0, 1.0, 10.0, "
                                            "-1, -1, -1, -1.0, FALSE);\r\n");
        SoundSys_NewSoundDefQTask(static_, "LOCAL:defs/c4.qsc");
    }
    // Counts direct children only. A new child of the bomb marks a beep.
    static int32_t Children(QTask* task) {
        int32_t n = 0;
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) ++n;
        return n;
    }
    // Only explosions directly under dynamic_ are counted.
    int32_t Explosions() const {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
};

TEST_F(C4BombTest, ThePlantSticksToASurfaceWithinReachElseLiesAtTheFeet) {
    // The shed's room: walls 2 m from the origin.
    const struct {
        const char* name;
        bool isShed;
        double fireY;  // metres
        int32_t isOnObject;
        Real64x3 position;  // metres
    } rows[] = {
        {"a wall 1 m ahead", true, 1.0, 1, {0.0, 2.0, 1.0}},
        {"a wall 2 m ahead", true, 0.0, 0, {0.25, 0.5, 0.15}},
        {"nothing ahead", false, 1.0, 0, {0.25, 0.5, 0.15}},
    };
    QTask* tool = QTask_NewFn(static_, C4Bomb_GetQTaskType(), nullptr);
    C4Bomb_Get(tool)->fTimeBeforeArming = 1.5f;
    // Each row builds and removes its own shed, area and player, so no row sees another's.
    for (const auto& row : rows) {
        QTask* shed = row.isShed ? NewBuilding("shed") : nullptr;
        QTask* area = NewArea({0, 0, 0});
        QTask* player = NewPlayer(0.25, 0.5, NetMission_GetAttackingTeam());
        Tick(area);
        // The player must be inside the area before firing, or the plant could not go to it.
        ASSERT_EQ(C4BombArea_Get(area)->isInside, 1) << row.name;
        Fire(tool, player, row.fireY);
        EXPECT_EQ(C4BombArea_IsBombOnObject(area), row.isOnObject) << row.name;
        const C4BombContext* plant = C4BombArea_GetBombContext(area);
        ExpectNear(plant->vPosition, Real64x3{row.position.x * M, row.position.y * M, row.position.z * M}, 1.0);
        if (row.isOnObject) {
            // Facing out of the wall, into the room.
            EXPECT_NEAR(plant->mOrientation.m11, -1.0f, 1e-5f) << row.name;
        }
        // The arming time comes from the tool's fTimeBeforeArming.
        EXPECT_EQ(plant->fTimeBeforeArm, 1.5f) << row.name;
        ExpectNear(C4Bomb_Get(tool)->vPlantPosition, plant->vPosition);
        // After the plant, the player's activate task is the area.
        EXPECT_EQ(Human_GetEvaluateActivateTask(player), area) << row.name;
        QTask_Delete(player);
        QTask_Delete(area);
        if (shed) RemoveBuilding(shed);
    }
    QTask_Delete(tool);
}

TEST_F(C4BombTest, AnAreaTakesOneBombAndAPositionInNoAreaGoesToTheNamedOne) {
    QTask* first = NewArea({0, 0, 0});
    QTask* second = NewArea({10, 0, 0});
    EXPECT_EQ(C4Bomb_IsPlanted(), 0);
    // Plant at 20 m lies in neither area, at 0 m or 10 m.
    EXPECT_EQ(Place(Plant({20, 0, 0})), 0) << "in no area and none named";
    EXPECT_EQ(Place(Plant({20, 0, 0}), second), 1);
    EXPECT_NE(C4BombArea_GetBomb(second), nullptr);
    // The position at 10 m lies in the second area, which already holds a bomb, so nothing is
    // placed and the list still holds one bomb.
    EXPECT_EQ(Place(Plant({10, 0, 0})), 0) << "a second plant";
    EXPECT_EQ(QTaskList_GetCount(Bomb_GetBombQTaskList()), 1u);
    EXPECT_EQ(C4BombArea_IsArmed(second), 1);
    EXPECT_EQ(C4Bomb_IsPlanted(), 1);

    // A disarmed area takes none either, and stays planted for the round rule.
    C4BombArea_DisarmBomb(first);
    EXPECT_EQ(Place(Plant({0, 0, 0})), 0);
    C4BombArea_DisarmBomb(second);
    EXPECT_EQ(C4BombArea_IsArmed(second), 0);
    EXPECT_EQ(C4Bomb_IsPlanted(), 1);
    // The bomb makes no damage of its own: it ignores hits.
    EXPECT_LT(ExplodeObject_Get(C4BombArea_GetBomb(second))->fDamageScale, 0.0f);
}

TEST_F(C4BombTest, ADefenderWithinTwoMetresIsOfferedTheDefuse) {
    // The area is 8 m wide, so every row's player stands inside it. The reach includes exactly 2
    // m: 2.0 is offered and 2.01 is not. An attacker 1 m away is not offered.
    QTask* area = NewArea({0, 0, 0}, 8.0);
    ASSERT_EQ(Place(Plant({0, 0, 0})), 1);
    const struct {
        double distance;
        int32_t team;
        int32_t isOffered;
    } rows[] = {
        {2.0, NetMission_GetDefendingTeam(), 1},
        {2.01, NetMission_GetDefendingTeam(), 0},
        {1.0, NetMission_GetAttackingTeam(), 0},
    };
    for (const auto& row : rows) {
        QTask* player = NewPlayer(row.distance, 0.0, row.team);
        Tick(area);
        EXPECT_EQ(C4BombArea_Get(area)->isDefuseOffered, row.isOffered) << row.distance;
        QTask_Delete(player);
    }
}

TEST_F(C4BombTest, TheBombBeepsInItsLastThirtySecondsAndGoesOff) {
    EnableBeeps();
    QTask* area = NewArea({0, 0, 0});
    ASSERT_EQ(Place(Plant({0, 0, 0}, 0.0f, 90.0f)), 1);
    QTask* bomb = C4BombArea_GetBomb(area);
    // 90 s is 2700 ticks, 30 ticks per second.
    ASSERT_EQ(Bomb_Get(bomb)->nExplodeTicks, 2700);
    std::vector<int32_t> beeps;  // seconds before the explosion
    int32_t heard = Children(bomb);
    // The bomb ticks before the area each step. The loop ends early once the area no longer holds
    // the bomb.
    for (int32_t tick = 0; tick < 2700 && C4BombArea_GetBomb(area); ++tick) {
        Tick(bomb);
        Tick(area);
        // A beep is logged as the remaining ticks over 30. For example, a child that appears at
        // 900 ticks logs 30.
        if (Children(bomb) > heard) beeps.push_back(Bomb_Get(bomb)->nExplodeTicks / 30);
        heard = Children(bomb);
    }
    // One beep each at 30, 20 and 10 s, then one every second down to 1.
    EXPECT_EQ(beeps, (std::vector<int32_t>{30, 20, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(C4BombArea_Get(area)->isExploded, 0);
    EXPECT_EQ(Explosions(), 0);
    // After the 2700 ticks the area has not exploded yet. One more bomb tick sets the flag, and
    // the area learns of it on its next tick.
    Tick(bomb);  // the flag
    Tick(area);
    EXPECT_EQ(C4BombArea_Get(area)->isExploded, 1);
    Tick(bomb);  // the explosion, and the bomb is gone
    EXPECT_EQ(C4BombArea_GetBomb(area), nullptr);
    EXPECT_EQ(QTaskList_GetCount(Bomb_GetBombQTaskList()), 0u);
    ASSERT_EQ(Explosions(), 1);
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    // The damage of 1.3 is fixed by the bomb, while the radius of 2 is scaled to 2·M.
    EXPECT_EQ(e->fDamage, 1.3f);
    EXPECT_EQ(e->fRadius, float(2.0 * M));
    Tick(area);
    EXPECT_EQ(C4BombArea_Get(area)->isExploded, 1) << "the area keeps what it learnt";
}

TEST_F(C4BombTest, ADisarmedBombNeverBeepsNorGoesOff) {
    EnableBeeps();
    QTask* area = NewArea({0, 0, 0});
    // 31 s is 930 ticks. After 29 ticks, 901 remain, one above the 900-tick beep at 30 s.
    ASSERT_EQ(Place(Plant({0, 0, 0}, 0.0f, 31.0f)), 1);
    QTask* bomb = C4BombArea_GetBomb(area);
    Tick(bomb, 29);  // a tick before the 30 s beep
    C4BombArea_DisarmBomb(area);
    int32_t heard = Children(bomb), beeps = 0;
    // The 1000 ticks reach well past the 930 the countdown had, yet nothing beeps or explodes.
    for (int32_t tick = 0; tick < 1000; ++tick) {
        Tick(bomb);
        beeps += Children(bomb) > heard;
        heard = Children(bomb);
    }
    Tick(area);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(C4BombArea_GetBomb(area), bomb);
    EXPECT_EQ(Explosions(), 0);
    EXPECT_EQ(C4BombArea_Get(area)->isDisarmed, 1);
    EXPECT_EQ(C4BombArea_Get(area)->isExploded, 0);
}

TEST_F(C4BombTest, TheBombsGameItemKeepsItsLayoutAndMakesTheSameBombAgain) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // The net manager gets its own root, which is deleted at the end. Local network ID 0 is used
    // for the plant.
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    ASSERT_NE(NetManager_New(root), nullptr);
    NetManager_SetLocalNetworkID(0);
    QTask* area = NewArea({1, 2, 0});
    Real32x9 facing;
    const Real32x3 forward{0.0f, 0.0f, 1.0f};
    GameFunctions_CreateOrientationFromDirection(&facing, &forward);
    C4BombContext plant = Plant({1, 2, 0.5}, 2.0f, 90.0f);
    plant.mOrientation = facing;
    ASSERT_EQ(C4BombArea_PlaceBomb(&plant), 1);
    QTask* bomb = C4BombArea_GetBomb(area);
    const uint16_t id = Bomb_Get(bomb)->nGameItemID;
    ASSERT_NE(id, 0);
    // Arming was set to 2 s, and 15 ticks take 0.5 s, leaving 1.5.
    Tick(bomb, 15);  // 1.5 s to arming, the countdown not started
    uint8_t record[6 + BOMB_ITEM_SIZE] = {};
    QTask_TriggerQTaskEvent(bomb, NetworkGameItem_GetGetGameItemDataQTaskEvent(), record);
    uint8_t expected[6 + BOMB_ITEM_SIZE] = {};
    // The 6-byte header comes first. Then the position as three doubles at offsets 6, 14 and 22,
    // and three floats at 30, 34 and 38 that match the forward vector (0, 0, 1). Last come the
    // remaining arm time at 42 and the explode time at 46.
    NetworkGameItem_WriteRecordHeader(expected, id, 44, 228);
    NetworkGameItem_PutF64(expected + 6, 1 * M);
    NetworkGameItem_PutF64(expected + 14, 2 * M);
    NetworkGameItem_PutF64(expected + 22, 0.5 * M);
    NetworkGameItem_PutF32(expected + 30, 0.0f);
    NetworkGameItem_PutF32(expected + 34, 0.0f);
    NetworkGameItem_PutF32(expected + 38, 1.0f);
    NetworkGameItem_PutF32(expected + 42, 1.5f);
    NetworkGameItem_PutF32(expected + 46, 90.0f);
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record),
              std::vector<uint8_t>(expected, expected + sizeof expected));

    // A client that lacks it makes it from the item under its id, in the area.
    QTask* elsewhere = NewArea({1, 2, 0});
    C4BombArea_Get(area)->isBombPlanted = 0;
    QTask_Delete(bomb);
    // As client 5, the item is rebuilt under the given id 77.
    NetManager_SetLocalNetworkID(5);
    QTask* again = Bomb_CreateC4FromItem(record + 6, 77);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(77), again);
    // Of the two overlapping areas, only the first gets the bomb.
    EXPECT_EQ(C4BombArea_GetBomb(area), again);
    EXPECT_EQ(C4BombArea_GetBomb(elsewhere), nullptr);
    // 45 ticks is the 1.5 s left to arming, times 30. 2700 ticks is 90 s, times 30.
    EXPECT_EQ(Bomb_Get(again)->nArmTicks, 45);
    EXPECT_EQ(Bomb_Get(again)->nExplodeTicks, 2700);
    ExpectNear(ExplodeObject_Get(again)->mOrientation, facing);
    // The area holds its bomb: a second item makes none.
    EXPECT_EQ(Bomb_CreateC4FromItem(record + 6, 78), nullptr);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(78), nullptr);
    QTask_Delete(again);
    QTask_Delete(root);
}

TEST_F(C4BombTest, AFullBombListPlacesNothingAndTheNextPlantStillWorks) {
    std::vector<QTask*> areas;
    // Each area lies 10 m from the next, so every plant falls into its own area.
    for (int32_t i = 0; i < BOMB_LIST_SIZE; ++i) {
        areas.push_back(NewArea({10.0 * i, 0, 0}));
        ASSERT_EQ(Place(Plant({10.0 * i, 0, 0})), 1);
    }
    QTask* last = NewArea({10.0 * BOMB_LIST_SIZE, 0, 0});
    EXPECT_EQ(Place(Plant({10.0 * BOMB_LIST_SIZE, 0, 0})), 0);
    EXPECT_EQ(C4BombArea_IsArmed(last), 0) << "the area may be planted later";
    // Deleting any bomb frees a list slot.
    QTask_Delete(C4BombArea_GetBomb(areas[0]));
    EXPECT_EQ(Place(Plant({10.0 * BOMB_LIST_SIZE, 0, 0})), 1);
}

}  // namespace
}  // namespace vaq2test
