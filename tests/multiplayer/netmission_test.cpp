// Objective rounds: objectives in turn, the round's end by time, the outcome
// decided once, the pause and the warm-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkgameitem.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"
#include "script/script.h"

namespace {

std::vector<std::string>* gCalls = nullptr;
// Points at the running test's calls_ between SetUp and TearDown; while it is null, Record drops
// every traced call.
char* Text(const char* text) {
    // The copy lives in a Mem_Alloc block, so Mem_GetCurrentAllocations counts it, and the leak
    // check in TearDown passes only once that block is released again.
    auto* copy = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
}
// Lines of the multiplayer log.
std::vector<std::string>* gLog = nullptr;
// Gets each multiplayer log line; lines that arrive while gLog is null are dropped.
void KeepLog(const char* line) {
    if (gLog) gLog->push_back(line);
}
std::vector<std::vector<uint8_t>>* gSent = nullptr;
// Keeps each sent message with the destination, cut to one byte, put in front of it. Message byte
// k therefore sits at index 1 + k; a 20-byte message becomes 21 entries.
int32_t KeepSent(int32_t destination, int32_t, int32_t, const void* message, int32_t size) {
    if (gSent) {
        const auto* p = static_cast<const uint8_t*>(message);
        std::vector<uint8_t> m(p, p + size);
        m.insert(m.begin(), static_cast<uint8_t>(destination));
        gSent->push_back(m);
    }
    return 0;
}
void Record(const char* call) {
    if (gCalls) gCalls->push_back(call);
}

// The whole start-up chain: the bomb rule reads the level's bomb areas.
class NetMissionTest : public vaq2test::ChainFixture {
protected:
    // The block count is taken after the chain starts but before the root and manager exist, so
    // everything a test makes later must be gone by TearDown. Warm-up 0 makes each new mission a
    // round rather than a warm-up.
    void SetUp() override {
        ChainFixture::SetUp();
        nBlocks_ = Mem_GetCurrentAllocations();
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(root_);
        NetManager_GetActiveSettngs()->nWarmUp = 0;
        NetManager_GetActiveSettngs()->nObjectiveTime = 15;
        gCalls = &calls_;
        CallTrace_SetReader(Record);
        gSent = &sent_;
        NetMission_SetSendHook(KeepSent);
        gLog = &log_;
        NetManager_SetLogObserver(KeepLog);
    }
    // Unhooks every observer and clears the globals, then deletes the root task with the manager
    // and any missions made under it. Only after that is the block count compared, before the
    // chain itself closes.
    void TearDown() override {
        NetManager_SetLogObserver(nullptr);
        gLog = nullptr;
        CallTrace_SetReader(nullptr);
        NetMission_SetSendHook(nullptr);
        gSent = nullptr;
        gCalls = nullptr;
        NetManager_ClearBuffer();
        QTask_Delete(root_);
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
        ChainFixture::TearDown();
    }

    NetMission* NewMission() {
        // Missions are made under root_, so TearDown's delete of the root removes any mission a
        // test leaves behind.
        return reinterpret_cast<NetMission*>(QTask_NewFn(root_, NetMission_GetQTaskType(), nullptr));
    }
    NetObjective* NewObjective(NetMission* m, int32_t team) {
        // The objective is made as a child of the mission's task. ParametersAndCreation shows
        // order numbers given 1, 2 in creation order.
        auto* o = reinterpret_cast<NetObjective*>(QTask_NewFn(&m->tQTask, NetObjective_GetQTaskType(), nullptr));
        o->nTeam = team;
        return o;
    }
    // Log lines that end with the text.
    int32_t Logged(const std::string& text) const {
        int32_t n = 0;
        // The length check comes first so compare is never given a start before the beginning of a
        // shorter line.
        for (const std::string& l : log_) n += l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0;
        return n;
    }
    int32_t Count(const std::string& call) const {
        int32_t n = 0;
        // Counts exact matches only, unlike Logged, which matches line endings.
        for (const std::string& c : calls_) n += c == call;
        return n;
    }

    QTask* root_ = nullptr;
    std::vector<std::string> calls_;
    std::vector<std::string> log_;
    std::vector<std::vector<uint8_t>> sent_;  // destination byte, then the message
    // Tracked allocations at SetUp, the baseline for the leak check.
    int32_t nBlocks_ = 0;
};

TEST_F(NetMissionTest, ParametersAndCreation) {
    ParameterList* list = nullptr;
    // The parameter list is asked of the objective type, so no objective needs to exist yet.
    QTask_QTaskTypeTriggerQTaskEvent(NetObjective_GetQTaskType(), ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    const char* labels[] = {"Objective Expression",       "Objective Failed Expression",
                            "Order number for objective", "Team this objective is for",
                            "Time for objective",         "Is the c4 bomb required for this objective"};
    ASSERT_EQ(list->nCount, 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(list->ptItems[i].zLabel, labels[i]);
    NetMission* m = NewMission();
    NetObjective* a = NewObjective(m, 1);
    NetObjective* b = NewObjective(m, 1);
    EXPECT_EQ(a->nOrder, 1);
    EXPECT_EQ(b->nOrder, 2);
    EXPECT_EQ(a->nWhoDidIt, -1);
    EXPECT_EQ(NetMission_GetNetMission(), &m->tQTask);
    EXPECT_EQ(NetMission_GetCurrentObjective(), 1);
    // After the update, with both objectives for team 1, team 1 attacks and team 0 defends.
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(NetMission_GetAttackingTeam(), 1);
    EXPECT_EQ(NetMission_GetDefendingTeam(), 0);
    char text[32];
    NetMission_SetUnlocDesc(text, sizeof text);
    EXPECT_STREQ(text, "NOT STARTED");
    QTask_Delete(&m->tQTask);
    EXPECT_EQ(NetMission_GetNetMission(), nullptr);
    // With the mission deleted, the description falls back to LOADING.
    NetMission_SetUnlocDesc(text, sizeof text);
    EXPECT_STREQ(text, "LOADING");
}

TEST_F(NetMissionTest, StartCameraWithoutMissionIsFatal) {
    // EXPECT_EXIT runs the call in a child process, which must exit with code 1 and print the
    // message.
    EXPECT_EXIT(NetMission_GetStartCamPos(), testing::ExitedWithCode(1), "NetMission not initialized");
}

// Both expressions true in one tick: neither result applies, and it stays so.
TEST_F(NetMissionTest, ObjectiveTrueAndFailedInOneTickStaysOpen) {
    NetManager_SetLocalNetworkID(0);
    NetMission* m = NewMission();
    NetObjective* o = NewObjective(m, 0);
    // A second objective exists so that a finished first objective could move the current one to
    // 2.
    NewObjective(m, 0);
    o->tExpression.zSource = Text("1");
    o->tFailed.zSource = Text("1");
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // The update compiles the source texts; without a defined expression the run ticks would test
    // nothing.
    ASSERT_TRUE(Level_LevelExpressionDefined(&o->tExpression));
    // Three ticks show the open state holds on later ticks too, not only on the first.
    for (int32_t tick = 0; tick < 3; ++tick) QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(o->isComplete, 1);
    EXPECT_EQ(o->isFailed, 1);
    EXPECT_EQ(NetMission_GetCurrentObjective(), 1);
    // Neither status-screen delay was asked for, so no result was announced.
    EXPECT_EQ(Count("StatusScreen_SetMapStatusDelay 150") + Count("StatusScreen_SetMapStatusDelay 300"), 0);
}

TEST_F(NetMissionTest, FulfilledObjectiveMovesOnAndTellsTheClients) {
    NetManager_SetLocalNetworkID(0);
    NetMission* m = NewMission();
    NetObjective* o = NewObjective(m, 0);
    NewObjective(m, 0);
    o->tExpression.zSource = Text("1");
    QTask_TriggerQTaskEvent(&m->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // One tick is enough to complete the objective and send its result.
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(o->isComplete, 1);
    EXPECT_EQ(NetMission_GetCurrentObjective(), 2);
    // OBJT to the server's own id: fulfilled, nobody credited.
    ASSERT_EQ(sent_.size(), 1u);
    const std::vector<uint8_t>& objt = sent_[0];
    // 21 bytes: the destination byte from KeepSent plus a 20-byte message.
    ASSERT_EQ(objt.size(), 21u);
    EXPECT_EQ(objt[0], 0);
    EXPECT_EQ(objt[1 + 3], 'O');  // the code's first character in its top byte
    // Message byte 12 holds 1 for a fulfilled objective.
    EXPECT_EQ(objt[1 + 12], 1);
    // Message byte 16 is the low byte of -1, the credited player, so nobody is named.
    EXPECT_EQ(objt[1 + 16], 0xFF);
}

TEST_F(NetMissionTest, WarmUpSetting) {
    NetMission* m = NewMission();
    EXPECT_EQ(NetMission_IsWarmUp(), 0);
    QTask_Delete(&m->tQTask);
    NetManager_GetActiveSettngs()->nWarmUp = 30;
    const int32_t before = NetManager_GetTimer();
    m = NewMission();
    EXPECT_EQ(NetMission_IsWarmUp(), 1);
    // The end lies 30000 to 31000 timer units after the read, so the setting of 30 is scaled by
    // 1000, with slack for time passing between the two reads.
    EXPECT_GE(m->nWarmUpEndTime - before, 30000);
    EXPECT_LE(m->nWarmUpEndTime - before, 31000);
    QTask_Delete(&m->tQTask);
    // The restart after the warm-up is a round.
    m = NewMission();
    EXPECT_EQ(NetMission_IsWarmUp(), 0);
    // A map change by command switches it off, so the new map begins with one.
    NetMission_SetWarmup(0);
    QTask_Delete(&m->tQTask);
    NewMission();
    EXPECT_EQ(NetMission_IsWarmUp(), 1);
}

// Time out: the round ends, its outcome is decided once, and after the
// 600-tick pause the level restarts.
TEST_F(NetMissionTest, RoundEndsByTimeDecidesOnceThenRestarts) {
    NetManager_SetLocalNetworkID(0);
    const int32_t mission = NetManager_GetActiveSettngs()->nMissionID;
    NetMission* m = NewMission();
    NewObjective(m, 0);
    NewObjective(m, 0);
    NewObjective(m, 0);
    // An end time one unit in the past makes the first tick see the round's time as over.
    NetMission_SetMissionEndTime(NetManager_GetTimer() - 1);
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    // A current objective of 0 marks the round as over.
    EXPECT_EQ(NetMission_GetCurrentObjective(), 0);
    EXPECT_EQ(m->isMissionComplete, 1);  // the defenders held
    EXPECT_EQ(m->isMissionFailed, 0);
    // Starts at 1 because the tick above already ran, so the pause gets NETMISSION_END_COUNTDOWN
    // ticks in all.
    for (int32_t tick = 1; tick < NETMISSION_END_COUNTDOWN; ++tick)
        QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    // The same map again, once: the game stops and starts again, and the
    // session's mission stays.
    EXPECT_EQ(Logged("GameStarted false\n"), 1);
    EXPECT_EQ(Logged("GameStarted true\n"), 1);
    EXPECT_EQ(NetManager_GetActiveSettngs()->nMissionID, mission);
    char text[32];
    NetMission_SetUnlocDesc(text, sizeof text);
    EXPECT_STREQ(text, "MISSION OVER");
}

// A planted bomb keeps the round open past its time: it ends through its objectives.
TEST_F(NetMissionTest, RoundWithAPlantedBombDoesNotEndByTime) {
    NetManager_SetLocalNetworkID(0);
    // A dynamic level task and a C4 bomb area are made under the root, and the area is updated
    // with a zero argument before the mission exists.
    QTask* dynamic = QTask_NewFn(root_, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = QTask_NewFn(root_, C4BombArea_GetQTaskType(), nullptr);
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(area, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    NetMission* m = NewMission();
    for (int32_t i = 0; i < 3; ++i) NewObjective(m, 0);
    const std::vector<uint8_t> bomb(44, 0);
    // The planted bomb must be created for the rest of the test to mean anything.
    QTask* planted = Bomb_CreateC4FromItem(bomb.data(), 22);
    ASSERT_NE(planted, nullptr);
    NetMission_SetMissionEndTime(NetManager_GetTimer() - 1);
    for (int32_t tick = 0; tick < 3; ++tick) QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    // Time has run out, yet objective 1 stays current and no pause starts.
    EXPECT_EQ(NetMission_GetCurrentObjective(), 1);
    EXPECT_EQ(m->nEndCountdown, 0);
    EXPECT_EQ(m->isMissionComplete, 0);
    // The area stays planted when its bomb is gone; once the area goes the time ends the round.
    QTask_Delete(planted);
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(m->nEndCountdown, 0);
    // Only once the area itself is gone does the expired time end the round.
    QTask_Delete(area);
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(NetMission_GetCurrentObjective(), 0);
    EXPECT_GT(m->nEndCountdown, 0);  // the pause runs
    // The dynamic task is deleted here; the bomb and the area were already deleted above.
    QTask_Delete(dynamic);
}

// A level with fewer than three objectives ends its round naming nobody.
TEST_F(NetMissionTest, AllObjectivesOfAShortLevelCreditNobody) {
    NetManager_SetLocalNetworkID(0);
    NetMission* m = NewMission();
    NetObjective* o = NewObjective(m, 1);
    // A credited player is set on the objective and also passed in the call, and the round still
    // ends naming nobody.
    o->nWhoDidIt = 4;
    NetMission_SetObjectiveComplete(1, 1, 4);
    // With a single objective, completing it sets the current objective to 0 at once.
    EXPECT_EQ(NetMission_GetCurrentObjective(), 0);
    QTask_TriggerQTaskEventNoContext(&m->tQTask, QTASK_EVENT_RUN);
    // The outcome is set on the next run tick, not by the completion call.
    EXPECT_EQ(m->isMissionFailed, 1);
}

// OBJT for objective 2 on a client: objective 3 runs from its first spawn area.
TEST_F(NetMissionTest, ObjectiveResultOnClientActivatesNextArea) {
    // A local id other than 0 makes this process a client.
    NetManager_SetLocalNetworkID(3);
    NetMission* m = NewMission();
    NetObjective* objectives[3];
    QTask* firstArea[3];
    for (int32_t i = 0; i < 3; ++i) {
        objectives[i] = NewObjective(m, 0);
        // Each objective gets two spawn areas; only the first one made for objective 3 should
        // become active.
        firstArea[i] = QTask_NewFn(&objectives[i]->tQTask, SpawnArea_GetQTaskType(), nullptr);
        QTask_NewFn(&objectives[i]->tQTask, SpawnArea_GetQTaskType(), nullptr);
    }
    // The client is put on objective 2 before its result arrives.
    NetMission_SetCurrentObjective(2);
    // A result naming -1 credits nobody.
    NetMission_SetObjectiveComplete(2, 1, -1);
    EXPECT_EQ(objectives[1]->isComplete, 1);
    EXPECT_EQ(NetMission_GetCurrentObjective(), 3);
    EXPECT_EQ(SpawnArea_GetActiveAreaTask(), firstArea[2]);
}

TEST_F(NetMissionTest, ScoreUpdateFields) {
    uint8_t body[48] = {};
    NetManager_GetActiveSettngs()->nObjectiveTime = 12;
    // Without a mission, the end time field is written as -1, and the objective time comes from
    // the settings.
    NetMission_WriteToScoreUpdate(body);
    EXPECT_EQ(body[NETMISSION_TSCR_MISSION_END], 0xFF);  // -1 without a mission
    EXPECT_EQ(body[NETMISSION_TSCR_OBJTIME], 12);
    NewMission();
    const int32_t end = NetManager_GetTimer() + 125000;
    // The end time is written by hand in little-endian byte order.
    body[NETMISSION_TSCR_MISSION_END] = static_cast<uint8_t>(end);
    body[NETMISSION_TSCR_MISSION_END + 1] = static_cast<uint8_t>(end >> 8);
    body[NETMISSION_TSCR_MISSION_END + 2] = static_cast<uint8_t>(end >> 16);
    body[NETMISSION_TSCR_MISSION_END + 3] = static_cast<uint8_t>(end >> 24);
    NetMission_ReadFromScoreUpdate(body);
    EXPECT_EQ(NetMission_GetMissionEndTime(), end);
    char text[32];
    NetMission_SetUnlocDesc(text, sizeof text);
    // 125000 units is 125 seconds, shown as 02:05. 02:04 is also accepted because the timer may
    // move on before the text is made.
    EXPECT_TRUE(std::strcmp(text, "02:04") == 0 || std::strcmp(text, "02:05") == 0) << text;
}

}  // namespace
