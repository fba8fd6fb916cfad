// The agent's support routines: the view test, the sight delta, node
// weights, the current room, the alerted flag, the sound queue and the
// detection script value.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/humanai_fixture.h"
#include "level/level.h"

namespace {

using vaq2test::AgentFixture;

// Multiplying a count of degrees by this gives radians, the unit the cones and the sight delta
// use.
constexpr double kDegree = REAL64_PI_NEAREST / 180.0;

// Eye at the origin, body facing +y, cones of 10 m: 30 by 50 degrees, then 30 by 80.
HumanAIView View() {
    // Value-initialised, so every field the test does not set starts at zero.
    HumanAIView v{};
    // Identity orientations put the view's forward axis on +y and leave no pitch between view and
    // body, so the sight delta starts at zero.
    v.mViewOrientation = v.mBodyOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The cases below show the first angle bounding up and down (a point 45 degrees up is outside
    // both cones) and the second bounding sideways; the third value is the cone's length.
    v.tPrimary = HumanAIViewCone{30 * kDegree, 50 * kDegree, 10 * AgentFixture::M};
    v.tSecondary = HumanAIViewCone{30 * kDegree, 80 * kDegree, 10 * AgentFixture::M};
    return v;
}

TEST(HumanAIViewTest, PositionsInsideTheCones) {
    const double M = AgentFixture::M;
    const HumanAIView view = View();
    const struct {
        const char* what;
        Real64x3 at;
        int32_t ignoreDistance;
        int32_t inside;
    } cases[] = {
        {"ahead", {0, 5 * M, 0}, 0, 1},
        {"behind", {0, -5 * M, 0}, 0, 0},
        {"behind, distance ignored", {0, -5 * M, 0}, 1, 0},
        {"60 degrees right: the wider cone", {5 * M * std::sin(60 * kDegree), 5 * M * std::cos(60 * kDegree), 0}, 0, 1},
        {"85 degrees right", {5 * M * std::sin(85 * kDegree), 5 * M * std::cos(85 * kDegree), 0}, 0, 0},
        {"45 degrees up", {0, 5 * M, 5 * M}, 0, 0},
        {"too far", {0, 20 * M, 0}, 0, 0},
        {"too far, distance ignored", {0, 20 * M, 0}, 1, 1},
    };
    // Ignoring distance lifts only the length limit: the point 20 m ahead then counts as inside,
    // while the point behind stays outside. 60 degrees sideways passes through the 80-degree
    // secondary cone only, and 85 degrees is past both.
    for (const auto& c : cases) EXPECT_EQ(HumanAI_IsPositionInsideView(&view, &c.at, c.ignoreDistance), c.inside) << c.what;
}

TEST(HumanAIViewTest, TheSightDeltaIsTheViewsPitchAgainstTheBody) {
    HumanAIView view = View();
    EXPECT_NEAR(HumanAI_GetLevelSightDelta(&view), 0.0, 1e-6);
    const float c = float(std::cos(30 * kDegree)), s = float(std::sin(30 * kDegree));
    // Forward tilted down gives a negative delta, so the sign follows the view's pitch against the
    // body.
    view.mViewOrientation = Real32x9{1, 0, 0, 0, c, -s, 0, -s, c, 0};  // forward (second column) 30 degrees down
    EXPECT_NEAR(HumanAI_GetLevelSightDelta(&view), -30 * kDegree, 1e-5);
    // Flipping the sign of one element makes the forward column (0, c, s), 30 degrees up.
    view.mViewOrientation = Real32x9{1, 0, 0, 0, c, -s, 0, s, c, 0};
    EXPECT_NEAR(HumanAI_GetLevelSightDelta(&view), 30 * kDegree, 1e-5);
}

class HumanAISupportTest : public AgentFixture {};

// Both agents start on node 0 at load, so its weight holds two shares; moving the second agent
// takes one share to node 1, and setting the same node again neither adds a share nor changes the
// previous node.
TEST_F(HumanAISupportTest, EachAgentOnANodeWeighsItsShareForOtherRoutes) {
    WriteScript(103, "Test_Run();\n");
    QTask* first = NewAgent(kAgentID);
    QTask* second = NewAgent(103);
    GraphNodeData* node0 = Graph_GetNode(&graph_->tGraph, 0);
    GraphNodeData* node1 = Graph_GetNode(&graph_->tGraph, 1);
    EXPECT_EQ(A(first)->nCurrentNode, 0) << "the node found at load";
    EXPECT_EQ(A(first)->nLoadNode, 0);
    EXPECT_EQ(node0->fWeight, 2 * HUMANAI_NODE_WEIGHT);
    HumanAI_SetCurrentNode(second, 1);
    EXPECT_EQ(node0->fWeight, HUMANAI_NODE_WEIGHT);
    EXPECT_EQ(node1->fWeight, HUMANAI_NODE_WEIGHT);
    HumanAI_SetCurrentNode(second, 1);
    EXPECT_EQ(node1->fWeight, HUMANAI_NODE_WEIGHT) << "staying on a node adds nothing";
    EXPECT_EQ(A(second)->nPreviousNode, 0);
}

// Nodes 0 and 1 lie in room A and node 2 in room B; each case sets the legal-node mode and the
// nodes, then reads the room and the between flag.
TEST_F(HumanAISupportTest, AnAgentBetweenNodesOfTwoRoomsHasNoRoom) {
    QTask* agent = NewAgent(kAgentID);
    QTask* roomA = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* roomB = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    Graph_GetNode(&graph_->tGraph, 0)->ptSector = roomA;
    Graph_GetNode(&graph_->tGraph, 1)->ptSector = roomA;
    Graph_GetNode(&graph_->tGraph, 2)->ptSector = roomB;
    const struct {
        int32_t useLegal, legal1, legal2, current;
        QTask* room;
        uint8_t between;
    } cases[] = {
        {1, 1, 2, 0, nullptr, 1}, {1, 0, 1, 2, roomA, 0}, {0, 1, 2, 2, roomB, 0}, {0, 1, 2, 7, nullptr, 0},
    };
    // With legal nodes in use the room comes from the two legal nodes: 1 and 2 lie in different
    // rooms, so the agent is between rooms with none, while 0 and 1 share room A whatever the
    // current node. Without them the current node decides: node 2 gives room B, and node 7 gives
    // no room and no between flag.
    for (const auto& c : cases) {
        HumanAI* a = A(agent);
        a->isUseLegalNodes = c.useLegal;
        a->nLegalNode1 = c.legal1;
        a->nLegalNode2 = c.legal2;
        a->nCurrentNode = c.current;
        HumanAI_FindCurrentSectorFromNodes(agent);
        EXPECT_EQ(a->ptSector, c.room) << c.useLegal << c.legal1 << c.legal2 << c.current;
        EXPECT_EQ(a->isBetweenSectors, c.between);
    }
    // Puts the agent back on node 0, where it was loaded, before the rooms its nodes point at are
    // deleted.
    A(agent)->nCurrentNode = 0;
    QTask_Delete(roomA);
    QTask_Delete(roomB);
}

TEST_F(HumanAISupportTest, TheAgentIsAlertedWhileItsSquadIsTense) {
    QTask* agent = NewAgent(kAgentID);
    // The fixture keeps the squad as a task pointer; the cast reaches its tense timer.
    auto* squad = reinterpret_cast<AISquad*>(squad_);
    squad->nTenseTimer = 5;
    // With the timer at 5, one tick sets the alerted flag and drives the body's tense channel to
    // 1.
    Tick(agent);
    EXPECT_TRUE(A(agent)->nFlags & HUMANAI_FLAG_ALERTED);
    EXPECT_EQ(Human_Get(HumanAI_GetBody(agent))->avChannel[HUMANAI_CHANNEL_TENSE], 1.0f) << "the body is tense";
    squad->nTenseTimer = 0;
    Tick(agent);
    EXPECT_FALSE(A(agent)->nFlags & HUMANAI_FLAG_ALERTED);
}

TEST_F(HumanAISupportTest, ASixthQueuedSoundIsDroppedAndTheQueuePlaysInOrder) {
    QTask* agent = NewAgent(kAgentID);
    EnableSounds({"one"});
    const char* names[] = {"one", "two", "three", "four", "five", "six"};
    // Six names go in; the queue holds five, so the sixth is dropped and the first five keep their
    // order.
    for (const char* n : names) HumanAI_AddSoundQueueItem(agent, n);
    ASSERT_EQ(A(agent)->nSounds, HUMANAI_SOUND_QUEUE);
    EXPECT_STREQ(A(agent)->azSound[4], "five");
    A(agent)->nSoundCountdown = 3;
    HumanAI_MaintainSoundQueue(agent);
    EXPECT_EQ(A(agent)->nSounds, 5) << "nothing plays while the sound timer runs";
    A(agent)->nSoundCountdown = 0;
    // With the countdown at zero the head is played and removed, and the rest move up one slot.
    HumanAI_MaintainSoundQueue(agent);
    EXPECT_EQ(A(agent)->nSounds, 4);
    EXPECT_STREQ(A(agent)->azSound[0], "two");
    EXPECT_GT(A(agent)->nSoundCountdown, 0) << "the played sound starts the timer";
}

TEST_F(HumanAISupportTest, TheDetectionScriptValueFollowsTheAgentsByte) {
    QTask* agent = NewAgent(kAgentID);
    // Registering twice and then removing once must still leave no symbol behind, as the last
    // check shows.
    QTask_TriggerQTaskEventNoContext(agent, Level_GetRegisterLevelScriptSymbolsEvent());
    QTask_TriggerQTaskEventNoContext(agent, Level_GetRegisterLevelScriptSymbolsEvent());
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    // The script symbol is the agent's unique level name with ".isDetection" appended.
    const std::string name = std::string(Level_GetUniqueQTaskNameFromTask(unique, agent)) + ".isDetection";
    A(agent)->isDetection = 1;
    // Both values read back, so the symbol follows the byte at each read rather than the value at
    // registration.
    EXPECT_EQ(Script_ParseLineInt32(name.c_str()), 1) << name;
    A(agent)->isDetection = 0;
    EXPECT_EQ(Script_ParseLineInt32(name.c_str()), 0);
    QTask_TriggerQTaskEventNoContext(agent, Level_GetRemoveLevelScriptSymbolsEvent());
    Symbol* symbol = nullptr;
    EXPECT_EQ(Symbol_Find(name.c_str(), &symbol), nullptr);
}

TEST_F(HumanAISupportTest, AnAgentOnAGraphThatDoesNotExistOnlyRefreshesItsView) {
    // Built by hand instead of through NewAgent so the graph ID can be set, before the load events
    // resolve it, to one that no graph has.
    QTask* agent = QTask_NewFn(Body(), HumanAI_GetQTaskType(), nullptr);
    Level_DefineQTaskID(kAgentID, agent);
    A(agent)->nGraphID = 104;
    QTask_TriggerQTaskEvent(agent, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    QTask_TriggerQTaskEventNoContext(agent, Level_GetUpdateInternalDataAfterLoadEvent());
    // The missing graph leaves ptGraph null while the script is still found.
    EXPECT_EQ(A(agent)->ptGraph, nullptr);
    EXPECT_NE(A(agent)->ptScript, nullptr);
    // Two ticks run no script, yet the eye position is still computed from the body.
    Tick(agent, 2);
    EXPECT_TRUE(runs_.empty());
    EXPECT_NEAR(A(agent)->vEyePosition1.z, 6758.4, 1e-3) << "the eye follows the body's standing head";
}

TEST_F(HumanAISupportTest, TheEditorStringsNameTheAgentsTypes) {
    QTask* agent = NewAgent(kAgentID);
    EXPECT_STREQ(A(agent)->zAIType, "HUMANAI_TYPE_C1_NORMAL_SOLDIER");
    EXPECT_STREQ(A(agent)->zAnimType, "HUMANAI_ANIMTYPE_SOLDIER_RIFLE");
    // Writing new names into the editor strings and raising the update event makes the agent parse
    // them back into its type numbers.
    std::snprintf(A(agent)->zAIType, HUMANAI_EDITOR_TEXT_SIZE, "HUMANAI_TYPE_C2_TOUGH_SOLDIER");
    std::snprintf(A(agent)->zAnimType, HUMANAI_EDITOR_TEXT_SIZE, "9");
    QTask_TriggerQTaskEvent(agent, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(A(agent)->eAIType, 3);
    EXPECT_EQ(A(agent)->eAnimType, 2) << "a number past the types keeps the default";
    EXPECT_STREQ(HumanAI_GetAITypeFromID(3), "HUMANAI_TYPE_C2_TOUGH_SOLDIER");
    // The script constants put the C3 tough soldier at 5, so 6 is past the last AI type and no
    // name comes back.
    EXPECT_EQ(HumanAI_GetAITypeFromID(6), nullptr);
}

}  // namespace
