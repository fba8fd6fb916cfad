// The sample mission's AI squad: one soldier of the defending team on the
// yard's patrol path, armed with a Makarov, run by the sample scripts.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aidetection.h"
#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "ai/placed_soldier.h"
#include "common/sample_game_fixture.h"
#include "environment/terrain.h"
#include "game/flow.h"
#include "level/level.h"
#include "humans/human.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "common/units.h"

namespace {

constexpr int32_t kSquadID = 210, kSoldierID = 211, kAgentID = 212;
constexpr int32_t kAttackingTeam = 0, kDefendingTeam = 1;
// The patrol's first two nodes, on the defenders' side north of the yard: 29
// at (12 m, 54 m), 31 at (28 m, 54 m).
constexpr Real64x3 kFirstNode{12 * M, 54 * M, 0}, kSecondNode{28 * M, 54 * M, 0};
constexpr int32_t kFirstNodeID = 29, kSecondNodeID = 31;

double Flat(const Real64x3& a, const Real64x3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

QTask* FindOfType(QTask* root, QTaskType type, int32_t depth) {
    if (!root || depth < 0) return nullptr;
    if (root->nType == type) return root;
    for (QTask* t = QTask_GetFirstChild(root); t; t = QTask_GetNextSibling(t))
        if (QTask* found = FindOfType(t, type, depth - 1)) return found;
    return nullptr;
}

class SampleSquadTest : public vaq2test::SampleGameFixture {
protected:
    void SetUp() override {
        SampleGameFixture::SetUp();
        squad_ = Level_GetQTaskFromLevelQTaskID(kSquadID);
        soldier_ = Level_GetQTaskFromLevelQTaskID(kSoldierID);
        agent_ = Level_GetQTaskFromLevelQTaskID(kAgentID);
        ASSERT_NE(squad_, nullptr);
        ASSERT_NE(soldier_, nullptr);
        ASSERT_NE(agent_, nullptr);
    }
    void TearDown() override {
        if (enemy_) QTask_Delete(enemy_);
        SampleGameFixture::TearDown();
    }
    // One logic tick of the level's running objects. The flow's tick stands
    // still in tests: the agent's detector, which passes on one tick in four,
    // is given that cadence by its slot.
    void Tick() {
        AIDetection& d = HumanAI_Get(agent_)->tDetection;
        d.nStaggerSlot = (FlowClock_GetTicks() + (ticks_++ % 4 == 0 ? 0 : 1)) % 4;
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    }
    // A body of the attacking team (a soldier body without an agent, so it
    // stands still) at the place.
    QTask* PlaceEnemy(const Real64x3& at) {
        enemy_ = vaq2test::NewPlacedSoldier(Level_GetDynamicQTask(), at, kAttackingTeam);
        Human_Get(enemy_)->Damage.vMaxDamage = 1e30f;  // it stands through the test
        return enemy_;
    }
    int32_t IsFiring() const {
        const int32_t status = Weapon_GetStatus(Human_Get(soldier_)->ptWeapon);
        return status == WEAPON_STATUS_FIRED || status == WEAPON_STATUS_SUCCESSION;
    }

    QTask* squad_ = nullptr;
    QTask* soldier_ = nullptr;
    QTask* agent_ = nullptr;
    QTask* enemy_ = nullptr;
    int32_t ticks_ = 0;
};

TEST_F(SampleSquadTest, TheSoldierStandsOnTheDefendingTeamAtThePatrolsFirstNodeWithAMakarov) {
    EXPECT_EQ(soldier_->ptParent, squad_);
    EXPECT_EQ(agent_->ptParent, soldier_);
    EXPECT_EQ(AISquad_GetMemberCount(squad_), 1);
    EXPECT_EQ(Human_GetTeam(soldier_), kDefendingTeam);
    EXPECT_LT(Flat(*Human_GetPos(soldier_), kFirstNode), 0.01 * M);
    EXPECT_STREQ(Human_Get(soldier_)->zModel, "000_01_1");
    ASSERT_NE(Human_Get(soldier_)->tBoneDynCubeObj.tModelObj.ptLODVirModel, nullptr) << "the body wears a model";
    WeaponHandler* weapons = Human_Get(soldier_)->ptWeapon;
    ASSERT_NE(weapons, nullptr);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(weapons, "WEAPON_ID_MAKAROV"), 1) << "the level arms it in a network game";
    const HumanAI* a = HumanAI_Get(agent_);
    EXPECT_EQ(a->nGraphID, 21);
    EXPECT_EQ(a->nCurrentNode, kFirstNodeID);
    EXPECT_NE(a->ptScript, nullptr);
    EXPECT_NE(AISquad_Get(squad_)->ptScript, nullptr);
}

// The body walks at 1.5 m/s (5 cm a tick): the 16 m from node 29 to node 31
// take 320 ticks once the patrol order has reached it, so after 300 ticks it
// is past node 30 and near the end, and it stands on node 31 well before 360.
TEST_F(SampleSquadTest, TheSoldierWalksThePatrolFromItsFirstNodeToItsSecond) {
    int32_t patrolTicks = 0, arrived = -1;
    Real64x3 at300{};
    for (int32_t t = 1; t <= 360; ++t) {
        Tick();
        patrolTicks += AISquad_GetState(squad_) == AISquadState_Patrol ? 1 : 0;
        const Real64x3& at = *Human_GetPos(soldier_);
        EXPECT_LT(std::fabs(at.y - kFirstNode.y), 0.25 * M) << "straight along the row, tick " << t;
        if (t == 300) at300 = at;
        if (arrived < 0 && Flat(at, kSecondNode) < 0.25 * M) arrived = t;
    }
    EXPECT_EQ(patrolTicks, 359) << "the squad patrols from the tick after the soldier's creation on";
    EXPECT_GT(Flat(at300, kFirstNode), 14.0 * M) << "walked by tick 300: " << Flat(at300, kFirstNode) / M << " m";
    EXPECT_GE(arrived, 300);
    EXPECT_LE(arrived, 345);
    EXPECT_EQ(HumanAI_Get(agent_)->nCurrentNode, kSecondNodeID);
    EXPECT_FALSE(HumanAI_IsDead(agent_));
}

TEST_F(SampleSquadTest, AnEnemyInViewIsConfirmedAndFiredAtWithinThreeSeconds) {
    for (int32_t t = 0; t < 30; ++t) Tick();  // the patrol has begun
    const Real64x3 at = *Human_GetPos(soldier_);
    QTask* enemy = PlaceEnemy({at.x + 8 * M, at.y, at.z});
    int32_t confirmed = -1, fired = -1;
    for (int32_t t = 0; t < 90 && fired < 0; ++t) {
        Tick();
        if (confirmed < 0 && AISquad_GetTargetQTask(squad_, 0) == enemy) confirmed = t;
        if (fired < 0 && IsFiring()) fired = t;
    }
    EXPECT_GE(confirmed, 0) << "the squad lists the enemy";
    EXPECT_GE(fired, 0) << "the soldier fires within 90 ticks";
    EXPECT_LE(confirmed, fired);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent_, 1), enemy);
}

// A standing enemy 8 m ahead is hit by the soldier's bullets and dies of
// them within twenty seconds.
TEST_F(SampleSquadTest, TheSoldierHitsAndKillsAStandingEnemy) {
    for (int32_t t = 0; t < 30; ++t) Tick();
    const Real64x3 at = *Human_GetPos(soldier_);
    QTask* enemy = PlaceEnemy({at.x + 8 * M, at.y, at.z});
    Human_Get(enemy)->Damage.vMaxDamage = 1.0f;
    int32_t shots = 0, hits = 0, killed = -1;
    float damage = 0.0f;
    for (int32_t t = 0; t < 600 && killed < 0; ++t) {
        Tick();
        shots += Weapon_GetStatus(Human_Get(soldier_)->ptWeapon) == WEAPON_STATUS_FIRED ? 1 : 0;
        if (Human_GetDamage(enemy) > damage) ++hits;
        damage = Human_GetDamage(enemy);
        if (Human_IsDead(enemy)) killed = t;
    }
    EXPECT_GT(hits, 0) << shots << " shots";
    EXPECT_GE(killed, 0) << hits << " hits of " << shots << " shots, damage " << damage;
}

// The line of fire through what partly hides an enemy 5 m ahead on the
// patrol: the solid world (a warehouse, the ground, a crate) stops the
// soldier's pistol bullets, so behind it he does not see the enemy to shoot;
// through an opening (no blocker) he does.
TEST_F(SampleSquadTest, TheSoldierSeesToShootThroughAnOpeningButNotThroughTheSolidWorld) {
    for (int32_t t = 0; t < 30; ++t) Tick();  // the patrol has begun
    WeaponHandler* weapons = Human_Get(soldier_)->ptWeapon;
    WeaponType* makarov = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_MAKAROV");
    ASSERT_NE(makarov, nullptr);
    weapons->ptCurrent = Weapon_GetWeaponTypeItemFromWeaponType(weapons, makarov);
    ASSERT_NE(weapons->ptCurrent, nullptr);
    const Real64x3 at = *Human_GetPos(soldier_);
    QTask* enemy = PlaceEnemy({at.x + 5 * M, at.y, at.z});
    QTask* warehouse = Level_GetQTaskFromLevelQTaskID(60);
    QTask* crate = Level_GetQTaskFromLevelQTaskID(62);
    ASSERT_NE(warehouse, nullptr);
    ASSERT_NE(crate, nullptr);
    QTask* ground = FindOfType(Level_GetLevelQTask(), Terrain_GetQTaskType(), 8);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(HumanAI_GetSightResistance(warehouse), HUMANAI_SOLID_SIGHT_RESISTANCE);
    EXPECT_EQ(HumanAI_GetSightResistance(ground), HUMANAI_SOLID_SIGHT_RESISTANCE);
    EXPECT_GT(HumanAI_GetSightResistance(crate), 1.0f) << "beyond a pistol bullet's power";
    EXPECT_EQ(HumanAI_GetSightResistance(enemy), 0.0f) << "a body answers nothing";

    QTask* const cases[] = {warehouse, ground, crate, nullptr};
    HumanAI* a = HumanAI_Get(agent_);
    // The detector leaves the item as set here: it does not pass by itself.
    a->tDetection.nStaggerSlot = (FlowClock_GetTicks() + 1) % 4;
    for (QTask* blocker : cases) {
        HumanAI_ClearTargetList(agent_);
        a->nIgnoreVisibilityFactorTimer = 0;
        AIDetectionListItem* item = AIDetection_NewListItem(&a->tDetection, &a->tDetection.tOtherTeamList, enemy);
        item->aisInView[0] = item->aisVisible[0] = 1;
        item->isSeen = 1;
        item->nFirstSeenTick = Level_GetTicks();
        item->vLastSeenPosition = *Human_GetPos(enemy);
        item->aptBlocker[0] = blocker;
        HumanAI_RemoveEvents(agent_);
        HumanAI_RunDetection(agent_);
        // The sample agent's script takes no sighting without a line of fire.
        const bool isOpen = blocker == nullptr;
        EXPECT_EQ(List_Length(&a->atEventQueue[AIEVENT_ENEMYDETECTION]), isOpen ? 1 : 0)
            << (isOpen ? "in the open" : "behind a solid");
        EXPECT_EQ(item->aisVisible[0], isOpen ? 1 : 0);
        HumanAI_RemoveEvents(agent_);
    }
}

// The enemy gone, the squad forgets it after its 5 s target timeout, falls
// idle and takes up its patrol again.
TEST_F(SampleSquadTest, OnceItHasLostItsTargetTheSquadPatrolsAgain) {
    for (int32_t t = 0; t < 30; ++t) Tick();
    const Real64x3 at = *Human_GetPos(soldier_);
    QTask* enemy = PlaceEnemy({at.x + 8 * M, at.y, at.z});
    for (int32_t t = 0; t < 90 && AISquad_GetState(squad_) == AISquadState_Patrol; ++t) Tick();
    ASSERT_EQ(AISquad_GetTargetQTask(squad_, 0), enemy);
    EXPECT_EQ(AISquad_GetState(squad_), AISquadState_HoldArea) << "a sighting makes the squad hold its area";
    QTask_Delete(enemy_);
    enemy_ = nullptr;
    int32_t back = -1;
    for (int32_t t = 0; t < 300 && back < 0; ++t) {
        Tick();
        if (AISquad_GetState(squad_) == AISquadState_Patrol && HumanAI_IsPatrolling(agent_)) back = t;
    }
    EXPECT_GE(back, 0) << "the squad patrols again";
    EXPECT_EQ(AISquad_GetTargetQTask(squad_, 0), nullptr);
}

}  // namespace
