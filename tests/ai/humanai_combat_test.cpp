// Combat stance and reactions: lying, crouching or standing by the line of
// sight and range, the combat-idle choices, offensive and defensive combat,
// enemy and dead-friend reactions and running to cover.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/aigraph.h"
#include "ai/humanai_fixture.h"
#include "common/solid_world.h"
#include "world/world.h"

namespace {

using vaq2test::AgentFixture;

constexpr int32_t kEnemyTeam = 1;
constexpr int32_t kChannelCrouch = 24;
constexpr int32_t kChannelLieDown = 25;

class CombatTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        // Each entry pairs a script name with its function; the third field matches the argument
        // count the scripts below pass, as 2 for AIAction_RunToCover(1, AIACTIONFLAG_NONE) and 1
        // for AIAction_EnemyDetection(AIACTIONFLAG_NONE).
        RegisterMissing({{"AIAction_CombatIdle", AIAction_CombatIdle, 1},
                         {"AIAction_EnemyDetection", AIAction_EnemyDetection, 1},
                         {"AIAction_FriendlyDetection", AIAction_FriendlyDetection, 1},
                         {"AIAction_RunToCover", AIAction_RunToCover, 2},
                         {"AIAction_OffensiveCombat", AIAction_OffensiveCombat, 1},
                         {"AIAction_DefensiveCombat", AIAction_DefensiveCombat, 1}});
        // Enemy bodies are parented here instead of to the squad, so squad gathering and member
        // counts leave them out.
        outside_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // world_ is set only by Wall, so tests without walls skip this; the solids are closed
        // before the active world is cleared and the world deleted.
        if (world_) {
            solids_.Close();
            World_ptActiveWorld = nullptr;
            World_Delete(world_);
        }
        QTask_Delete(outside_);
        AgentFixture::TearDown();
    }

    // An enemy outside the squad, in the agent's detection list, seen in full
    // or only known of.
    QTask* Enemy(QTask* agent, Real64x3 at, bool isVisible = true) {
        // kEnemyTeam and the outside_ parent keep the body apart from the squad.
        QTask* enemy = Body(at, kEnemyTeam, outside_);
        AIDetection* d = &A(agent)->tDetection;
        AIDetectionListItem* item = AIDetection_NewListItem(d, &d->tOtherTeamList, enemy);
        // Setting every sample point both in view and visible makes the enemy fully seen; with
        // isVisible false the entry still has isSeen set, so the agent knows of the enemy but sees
        // no part of it.
        for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) item->aisInView[i] = item->aisVisible[i] = isVisible;
        item->isSeen = 1;
        // Target and aim both point at the enemy, because the stance and movement steps measure
        // range and line of sight from these positions.
        A(agent)->vTargetPosition = A(agent)->vAimPosition = at;
        return enemy;
    }
    static HumanAICombatIdleData* Idle(HumanAIActionStackItem* item) {
        // The item's data bytes are read as combat-idle data, so ptData must come from
        // HumanAI_CreateActionContext or from a pushed combat-idle action.
        return reinterpret_cast<HumanAICombatIdleData*>(item->ptData->abData);
    }
    // A stance step of the item's data set to the decision state and stance;
    // the stance requests it wrote (1 crouch, 2 lie down, 0 none).
    static int32_t Stance(QTask* agent, HumanAIActionStackItem* item) {
        float* ch = A(agent)->avChannel;
        // Both channels are zeroed first, so the result shows only what this one call wrote; if
        // both were written the result would be 3.
        ch[kChannelCrouch] = ch[kChannelLieDown] = 0.0f;
        HumanAIContent_HandleCombatIdleStance(agent, item);
        return (ch[kChannelCrouch] != 0.0f ? 1 : 0) + (ch[kChannelLieDown] != 0.0f ? 2 : 0);
    }
    // A wall across the line of sight 10 m ahead, up to the height.
    void Wall(double top) {
        if (!world_) {
            // The world is made on the first wall and set active so that line-of-sight checks see
            // the solids.
            world_ = World_New(3500);
            World_ptActiveWorld = world_;
            solids_.Open(world_, true);
        }
        // The box spans x from -5 m to 5 m, y from 10 m to 10.5 m and z from -1 m to the top, so a
        // top of 2 m blocks the line to an enemy at y 20 m from both test heights.
        solids_.AddBox({-5 * M, 10 * M, -M}, {5 * M, 10.5 * M, top});
    }
    void Link() {
        // Chains node i to node i + 1 so that movement and nearest-node searches have a connected
        // graph.
        for (int32_t i = 0; i + 1 < kNodes; ++i) Graph_CreateLink(&graph_->tGraph, i, i + 1, 0);
    }

    QTask* outside_ = nullptr;  // holds the enemies, who are no squad members
    World* world_ = nullptr;
    vaq2test::SolidWorld solids_;
};

// ---- Stance ----

TEST_F(CombatTest, AClearLineLiesDownBeyondThirtyMetresCrouchesBeyondSevenAndStandsCloser) {
    const struct {
        double fMetres;
        int32_t nStance;
        int32_t nRequest;  // written once decided
    } cases[] = {{35, HUMANAI_STANCE_LIE, 2}, {20, HUMANAI_STANCE_CROUCH, 1}, {5, HUMANAI_STANCE_STAND, 0}};
    QTask* agent = NewAgent(kAgentID);
    HumanAIActionStackItem item{};
    item.ptData = HumanAI_CreateActionContext(agent);
    // Each case adds one enemy and clears the target list at its end, so the stance is judged
    // against a single enemy.
    for (const auto& c : cases) {
        Enemy(agent, {0, c.fMetres * M, 0});
        *Idle(&item) = HumanAICombatIdleData{HUMANAI_COMBATIDLE_TEST_LOW, HUMANAI_STANCE_STAND};
        // The first call tests the line of sight from the low height; at 35 m this call alone
        // settles on lying down.
        Stance(agent, &item);
        // At 20 m and 5 m the first call only moves the state to TEST_HIGH, so a second call is
        // needed to decide.
        if (c.nStance != HUMANAI_STANCE_LIE) {
            EXPECT_EQ(Idle(&item)->eDecision, HUMANAI_COMBATIDLE_TEST_HIGH) << c.fMetres << ": tests again from 0.5 m";
            Stance(agent, &item);
        }
        EXPECT_EQ(Idle(&item)->eDecision, HUMANAI_COMBATIDLE_DECIDED) << c.fMetres;
        EXPECT_EQ(Idle(&item)->eStance, c.nStance) << c.fMetres;
        // The third call runs with the decision already made and writes the request: lie gives 2,
        // crouch 1, stand 0.
        EXPECT_EQ(Stance(agent, &item), c.nRequest) << c.fMetres;
        HumanAI_ClearTargetList(agent);
    }
    HumanAI_RemoveActionContext(agent, item.ptData);
}

TEST_F(CombatTest, ALineBlockedFromBothHeightsKeepsStandingAndLowCoverMakesACrouch) {
    const struct {
        double fWallTop;  // metres
        int32_t nStance;
    } cases[] = {{2.0, HUMANAI_STANCE_STAND}, {0.4, HUMANAI_STANCE_CROUCH}};
    QTask* agent = NewAgent(kAgentID);
    HumanAIActionStackItem item{};
    item.ptData = HumanAI_CreateActionContext(agent);
    Enemy(agent, {0, 20 * M, 0});
    for (const auto& c : cases) {
        // For the second case the solids are reopened, so the 2 m wall of the first case is gone
        // and only the 0.4 m wall stands.
        if (world_) {
            solids_.Close();
            solids_.Open(world_, true);
        }
        // A 2 m wall blocks both test heights and the agent stays standing; a 0.4 m wall lets the
        // high line pass, so it crouches.
        Wall(c.fWallTop * M);
        *Idle(&item) = HumanAICombatIdleData{HUMANAI_COMBATIDLE_TEST_LOW, HUMANAI_STANCE_STAND};
        Stance(agent, &item);
        EXPECT_EQ(Idle(&item)->eDecision, HUMANAI_COMBATIDLE_TEST_HIGH) << c.fWallTop;
        Stance(agent, &item);
        EXPECT_EQ(Idle(&item)->eDecision, HUMANAI_COMBATIDLE_DECIDED) << c.fWallTop;
        EXPECT_EQ(Idle(&item)->eStance, c.nStance) << c.fWallTop;
    }
    HumanAI_RemoveActionContext(agent, item.ptData);
}

TEST_F(CombatTest, AReloadingStanderCrouchesAndADoorNodeWritesNoStance) {
    const struct {
        int32_t nStance;
        bool isReloading;
        bool isDoor;
        int32_t nRequest;
    } cases[] = {{HUMANAI_STANCE_STAND, true, false, 1},  {HUMANAI_STANCE_STAND, false, false, 0},
                 {HUMANAI_STANCE_LIE, true, false, 2},    {HUMANAI_STANCE_LIE, false, true, 0},
                 {HUMANAI_STANCE_STAND, true, true, 0}};
    QTask* agent = NewAgent(kAgentID);
    HumanAIActionStackItem item{};
    item.ptData = HumanAI_CreateActionContext(agent);
    Enemy(agent, {0, 35 * M, 0});
    GraphNodeData* node = Graph_GetNode(&graph_->tGraph, A(agent)->nCurrentNode);
    ASSERT_NE(node, nullptr);
    // The node's own criteria are saved so the door bit can be added per case and removed
    // afterwards.
    const int32_t criteria = node->nCriteria;
    for (const auto& c : cases) {
        node->nCriteria = c.isDoor ? criteria | AIGraph_GetDoorNodeCriteria() : criteria;
        // A reload sub-step on the item is what marks the agent as reloading here.
        item.pfSubStep = c.isReloading ? HumanAIContent_ReloadWeaponCB : nullptr;
        *Idle(&item) = HumanAICombatIdleData{HUMANAI_COMBATIDLE_DECIDED, c.nStance};
        // A standing agent that is reloading asks to crouch (1) and a lying one still asks to lie
        // (2); on a door node nothing is written, even while reloading.
        EXPECT_EQ(Stance(agent, &item), c.nRequest) << c.nStance << " " << c.isReloading << " " << c.isDoor;
        EXPECT_EQ(Idle(&item)->eStance, c.nStance) << "the reload crouch is for the tick only";
    }
    *Idle(&item) = HumanAICombatIdleData{HUMANAI_COMBATIDLE_TEST_LOW, HUMANAI_STANCE_STAND};
    // With the door bit still set, a fresh TEST_LOW decision is left where it was.
    Stance(agent, &item);
    EXPECT_EQ(Idle(&item)->eDecision, HUMANAI_COMBATIDLE_TEST_LOW) << "no decision on a door node";
    // Restores the node so later tests see its original criteria.
    node->nCriteria = criteria;
    HumanAI_RemoveActionContext(agent, item.ptData);
}

// ---- Combat idle ----

TEST_F(CombatTest, CombatIdleEngagesTheSquadWithAVisibleTargetElseEachSoldierKeepsItsOwnChoice) {
    const struct {
        int32_t nBodyID;
        bool isVisible;
        bool isFlagged;
        int32_t nDecision;
    } cases[] = {{135, false, false, HUMANAI_COMBATIDLE_TEST_HIGH},  // digit sum 9
                 {136, false, false, HUMANAI_COMBATIDLE_DECIDED},  // digit sum 10
                 {136, true, true, HUMANAI_COMBATIDLE_DECIDED},
                 {137, true, false, HUMANAI_COMBATIDLE_TEST_LOW}};
    QTask* agent = NewAgent(kAgentID);
    QTask* mate = NewAgent(kOtherAgentID, {4 * M, 0, 0});
    GatherSquad();
    Enemy(agent, {0, 20 * M, 0});
    for (const auto& c : cases) {
        // The agent's body takes the case's ID, the value the table comments relate to each case's
        // choice.
        Level_DefineQTaskID(c.nBodyID, HumanAI_GetBody(agent));
        AIDetectionListItem* first = AIDetection_GetFirstListItem(&A(agent)->tDetection);
        // Only the visible flags of the single enemy entry change per case; the in-view flags stay
        // set.
        for (uint8_t& v : first->aisVisible) v = c.isVisible;
        // In the flagged case the agent already carries the combat-idle mark, and even with a
        // visible target it keeps its own DECIDED choice instead of engaging the squad.
        A(agent)->nFlags = c.isFlagged ? HUMANAI_FLAG_COMBAT_IDLE : 0;
        A(mate)->nFlags = 0;
        // A timer of 50 makes a reset visible: only the engaging case, shown by a TEST_LOW
        // decision, sets it to 0 and marks the mate.
        A(agent)->nSquadMovementTimer = 50;
        HumanAIActionStackItem* item = PushAction(agent, HumanAIContent_CombatIdleInitCB);
        EXPECT_TRUE(HumanAI_IsCombatIdle(agent));
        EXPECT_EQ(Idle(item)->eDecision, c.nDecision) << c.nBodyID;
        EXPECT_EQ(Idle(item)->eStance, HUMANAI_STANCE_STAND);
        const bool isEngaging = c.nDecision == HUMANAI_COMBATIDLE_TEST_LOW;
        EXPECT_EQ((A(mate)->nFlags & HUMANAI_FLAG_COMBAT_IDLE) != 0, isEngaging) << c.nBodyID;
        EXPECT_EQ(A(agent)->nSquadMovementTimer, isEngaging ? 0 : 50);
        // In every case the agent's destination is set to its current node, so it stops where it
        // is.
        EXPECT_EQ(A(agent)->nDestinationNode, A(agent)->nCurrentNode);
        // The agent carries no alerted flag, so the first run ends the action.
        HumanAI_RunActionStack(agent);
        EXPECT_TRUE(StackTags(agent).empty()) << "not alerted: the squad has calmed down";
        EXPECT_EQ(A(agent)->nFlags & HUMANAI_FLAG_COMBAT_IDLE, 0) << "the exit clears its own mark";
        Level_ClearQTaskID(c.nBodyID);
    }
}

TEST_F(CombatTest, ATargetWithinOneAndAHalfMetresStopsTheMoveToANewNode) {
    const struct {
        double fMetres;
        bool isStopped;
    } cases[] = {{1.0, true}, {3.0, false}};
    Link();
    QTask* agent = NewAgent(kAgentID);
    for (const auto& c : cases) {
        // The enemy is known of but not visible, placed along x at 1 m or 3 m.
        QTask* enemy = Enemy(agent, {c.fMetres * M, 0, 0}, false);
        // Alerted, so the action is not ended on its first run the way an unalerted one is.
        A(agent)->nFlags = HUMANAI_FLAG_ALERTED;
        HumanAIActionStackItem* item = PushAction(agent, HumanAIContent_CombatIdleInitCB);
        // Set after the push to stand for a move already under way towards node 3, which the
        // linked chain makes reachable.
        A(agent)->nDestinationNode = 3;
        HumanAI_RunActionStack(agent);
        // 1 m is within 1.5 m, so the destination is reset to the current node; at 3 m the move to
        // node 3 goes on.
        EXPECT_EQ(A(agent)->nDestinationNode, c.isStopped ? A(agent)->nCurrentNode : 3) << c.fMetres;
        if (!c.isStopped) {
            EXPECT_NE(item->nFlags & AIACTIONFLAG_PUSHABLE, 0) << "on the way it can be pushed down";
            EXPECT_EQ(Idle(item)->eDecision, HUMANAI_COMBATIDLE_DECIDED);
        }
        HumanAI_ClearActionStack(agent);
        HumanAI_ClearTargetList(agent);
        QTask_Delete(enemy);
    }
}

// ---- Reactions ----

TEST_F(CombatTest, RunToCoverAndTheDeadFriendReactionGiveUpAfter91TicksWithoutCover) {
    // The script for ID 135 starts the run-to-cover action when the agent first ticks.
    WriteScript(135, "Test_Run();\nAIAction_RunToCover(1, AIACTIONFLAG_NONE);\n");
    QTask* runner = NewAgent(135);
    // This Tick is the runner's first tick.
    Tick(runner);
    ASSERT_FALSE(StackTags(runner).empty());
    EXPECT_EQ(Human_Get(HumanAI_GetBody(runner))->avChannel[kChannelCrouch], 1.0f) << "crouches while searching";
    QTask* mourner = NewAgent(kAgentID, {8 * M, 0, 0});
    // Pushing the dead-friend reaction runs its init, which sets the seen-dead-friendly flag.
    PushAction(mourner, HumanAIContent_DeadFriendlyDetectionInitCB);
    EXPECT_NE(A(mourner)->nFlags & HUMANAI_FLAG_SEEN_DEAD_FRIENDLY, 0);
    // The mourner's first run; with the loop both agents reach 90 runs, and the next run is the
    // 91st, which ends both actions.
    HumanAI_RunActionStack(mourner);
    for (int32_t tick = 2; tick <= 90; ++tick) {
        HumanAI_RunActionStack(runner);
        HumanAI_RunActionStack(mourner);
    }
    EXPECT_FALSE(StackTags(runner).empty());
    EXPECT_FALSE(StackTags(mourner).empty());
    HumanAI_RunActionStack(runner);
    HumanAI_RunActionStack(mourner);
    EXPECT_TRUE(StackTags(runner).empty()) << "the 91st tick gives up";
    EXPECT_TRUE(StackTags(mourner).empty());
    Level_ClearQTaskID(135);
}

TEST_F(CombatTest, EnemyDetectionIsQueuedForALivingObjectAndLastsWhileAnEventMarksIt) {
    WriteScript(135, "Test_Run();\nAIAction_EnemyDetection(AIACTIONFLAG_NONE);\n");
    const struct {
        bool isDead;
        bool isQueued;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        QTask* agent = NewAgent(135);
        // Detection-to-attack time is set to 20 in each case before the enemy is added.
        A(agent)->tSettings.fDetectionToAttackTime = 20.0f;
        QTask* enemy = Enemy(agent, {0, 20 * M, 0});
        // A dead enemy gives nothing to queue, so no action is started.
        Human_Get(enemy)->isDead = c.isDead;
        // The entry is marked as reported; the queued action lasts only while this mark stays set.
        AIDetection_GetFirstListItem(&A(agent)->tDetection)->isReported = 1;
        Tick(agent);
        EXPECT_EQ(!StackTags(agent).empty(), c.isQueued) << c.isDead;
        if (c.isQueued) {
            // The vision pass of the tick may have moved on: the entry is set again.
            HumanAI_ClearTargetList(agent);
            Enemy(agent, {0, 20 * M, 0});
            AIDetectionListItem* item = AIDetection_GetFirstListItem(&A(agent)->tDetection);
            item->isReported = 1;
            for (int32_t i = 0; i < 5; ++i) HumanAI_RunActionStack(agent);
            EXPECT_FALSE(StackTags(agent).empty()) << "lasts while the entry is marked";
            // Clearing the mark ends the action on the next run.
            item->isReported = 0;
            HumanAI_RunActionStack(agent);
            EXPECT_TRUE(StackTags(agent).empty());
        }
        Level_ClearQTaskID(135);
        // Each case makes a new agent with the same ID, so the old body is deleted once its ID is
        // cleared.
        QTask_Delete(HumanAI_GetBody(agent));
    }
}

TEST_F(CombatTest, OffensiveCombatRunsToTheNodeOfAnUnseenTargetAndDefensiveCombatHoldsWhileOneExists) {
    Link();
    QTask* agent = NewAgent(kAgentID);
    // Defensive combat with no target in the detection list ends on its first run.
    HumanAIActionStackItem* item = PushAction(agent, HumanAIContent_DefensiveCombatInitCB);
    HumanAI_RunActionStack(agent);
    EXPECT_TRUE(StackTags(agent).empty()) << "defence without any target ends";
    // An unseen enemy at (12 m, 3 m) is enough to keep the defence on the stack.
    Enemy(agent, {12 * M, 3 * M, 0}, false);
    item = PushAction(agent, HumanAIContent_DefensiveCombatInitCB);
    HumanAI_RunActionStack(agent);
    EXPECT_EQ(HumanAI_GetTopActionStackItem(agent), item);
    HumanAI_ClearActionStack(agent);

    item = PushAction(agent, HumanAIContent_OffensiveCombatInitCB);
    // The offensive action's data bytes are read as a node index, with -1 meaning no node.
    int32_t* node = reinterpret_cast<int32_t*>(item->ptData->abData);
    *node = -1;
    HumanAI_RunActionStack(agent);
    EXPECT_EQ(*node, 3) << "the node nearest the unseen target";
    // One visible sample point makes the target count as in view, and the node is dropped again.
    AIDetection_GetFirstListItem(&A(agent)->tDetection)->aisVisible[0] = 1;
    HumanAI_RunActionStack(agent);
    EXPECT_EQ(*node, -1) << "a target in view is faced instead";
    // With no target and no node the next run ends the attack.
    HumanAI_ClearTargetList(agent);
    HumanAI_RunActionStack(agent);
    EXPECT_TRUE(StackTags(agent).empty()) << "no target and no node: the attack ends";
}

}  // namespace
