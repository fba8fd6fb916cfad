// Team terminals, level timers and lifts in the session settings: read from
// the level on the server, written into the level on a joining client, and
// the fatal limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/callqueue.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "levelobjects/leveltimer.h"
#include "multiplayer/netmanager.h"
#include "objects/lift.h"
#include "objects/terminal.h"
#include "script/script.h"

namespace {

// The whole start-up chain: a lift is a model object in the active world.
class LevelStateTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(root_);
        ChainFixture::TearDown();
    }

    Terminal* NewTerminal(bool isTeam, int32_t team) {
        auto* t = reinterpret_cast<Terminal*>(QTask_NewFn(root_, Terminal_GetQTaskType(), nullptr));
        t->isChangeTeamWhenHacked = isTeam ? 1 : 0;
        t->nTeam = team;
        return t;
    }
    QTask* NewTimer(int32_t ticks) {
        QTask* t = QTask_NewFn(root_, LevelTimer_GetQTaskType(), nullptr);
        LevelTimer_SetTime(t, ticks);
        return t;
    }
    Lift* NewLift(uint8_t floor, uint8_t target, float travel) {
        auto* l = reinterpret_cast<Lift*>(QTask_NewFn(root_, Lift_GetQTaskType(), nullptr));
        l->nCurrentFloor = floor;
        l->nFloorCache = target;
        l->vPos = travel;
        return l;
    }

    QTask* root_ = nullptr;
};

TEST_F(LevelStateTest, TeamTerminalsFillSlotsInActivationOrderSkippingOrdinaryOnes) {
    std::vector<Terminal*> team;
    int32_t ordinary = 0;
    for (int32_t i = 0; i < 51; ++i) {
        if (i % 2 == 1 && ordinary < 20) {
            NewTerminal(false, 1);
            ++ordinary;
        } else {
            team.push_back(NewTerminal(true, i % 3 == 0 ? 1 : 0));
        }
    }
    ASSERT_EQ(team.size(), 31u);
    ServerSettings s{};
    std::fill(std::begin(s.abTeamTerminals), std::end(s.abTeamTerminals), uint8_t(0xEE));
    NetManager_UpdateTeamTerminals(&s, 0);
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(s.abTeamTerminals[i], uint8_t(team[i]->nTeam)) << i;
    EXPECT_EQ(s.abTeamTerminals[31], 0xEE) << "slot 31 stays unused";

    // The client takes the teams back; ordinary terminals keep theirs.
    for (size_t i = 0; i < 31; ++i) s.abTeamTerminals[i] = uint8_t(i == 3 ? 0xFF : 1);
    NetManager_UpdateTeamTerminals(&s, 1);
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(team[i]->nTeam, i == 3 ? -1 : 1);
}

TEST_F(LevelStateTest, ThirtyTwoTeamTerminalsStopTheProgram) {
    for (int32_t i = 0; i < 32; ++i) NewTerminal(true, 0);
    ServerSettings s{};
    EXPECT_EXIT(NetManager_UpdateTeamTerminals(&s, 0), testing::ExitedWithCode(1), "Too many terminals \\(<32\\)");
    EXPECT_EXIT(NetManager_UpdateTeamTerminals(&s, 1), testing::ExitedWithCode(1), "Too many terminals \\(<32\\)");
}

TEST_F(LevelStateTest, LevelTimersTravelAsTheirLowSixteenBits) {
    QTask* a = NewTimer(70000);
    QTask* b = NewTimer(12);
    ServerSettings s{};
    NetManager_UpdateLevelTimers(&s, 0);
    EXPECT_EQ(s.anLevelTimers[0], 4464);
    EXPECT_EQ(s.anLevelTimers[1], 12);
    EXPECT_EQ(s.anLevelTimers[2], 0);

    // A client with one timer fewer takes only what it has.
    QTask_Delete(b);
    s.anLevelTimers[0] = 300;
    s.anLevelTimers[1] = 400;
    NetManager_UpdateLevelTimers(&s, 1);
    EXPECT_EQ(LevelTimer_GetTime(a), 300);
}

// The timer list holds the 31 timers kept in step; a 32nd runs on its own and
// never reaches the table's last slot.
TEST_F(LevelStateTest, ThirtyOneLevelTimersFillTheTableAndAThirtySecondIsNotCarried) {
    for (int32_t i = 0; i < 32; ++i) NewTimer(100 + i);
    ServerSettings s{};
    s.anLevelTimers[31] = 0xBEEF;
    NetManager_UpdateLevelTimers(&s, 0);
    EXPECT_EQ(s.anLevelTimers[30], 130);
    EXPECT_EQ(s.anLevelTimers[31], 0xBEEF);
}

TEST_F(LevelStateTest, LiftsTravelAsFloorTargetAndScaledTravel) {
    ServerSettings s{};
    std::fill(&s.aacLifts[0][0], &s.aacLifts[0][0] + sizeof s.aacLifts, uint8_t(0xAB));
    // No lifts: the table is left as it was.
    NetManager_UpdateLifts(&s, 0);
    EXPECT_EQ(s.aacLifts[0][0], 0xAB);

    Lift* lift = NewLift(2, 3, 1.0f);
    NewLift(0, 0, -1.0f);
    NetManager_UpdateLifts(&s, 0);
    const uint8_t first[4] = {2, 3, 0xFE, 0xFF};  // 32767 + 32767, little-endian
    const uint8_t second[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(s.aacLifts[0][k], first[k]) << k;
        EXPECT_EQ(s.aacLifts[1][k], second[k]) << k;
        EXPECT_EQ(s.aacLifts[2][k], 0xAB) << k;
    }

    const uint8_t received[4] = {1, 4, 0xFF, 0x7F};  // travel 32767: 0
    for (int32_t k = 0; k < 4; ++k) s.aacLifts[0][k] = received[k];
    NetManager_UpdateLifts(&s, 1);
    EXPECT_EQ(lift->nCurrentFloor, 1);
    EXPECT_EQ(lift->nFloorCache, 4);
    EXPECT_EQ(lift->vPos, 0.0f);
}

TEST_F(LevelStateTest, SixteenLiftsStopTheProgram) {
    for (int32_t i = 0; i < 16; ++i) NewLift(0, 1, 0.0f);
    ServerSettings s{};
    EXPECT_EXIT(NetManager_UpdateLifts(&s, 1), testing::ExitedWithCode(1), "Too many lifts \\(<16\\)");
}

}  // namespace
