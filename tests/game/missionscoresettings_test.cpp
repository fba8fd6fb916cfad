// Mission ranks: the rating of a player's statistics against a level's rank
// requirements, the rank texts, the editor labels, and the best result per
// mission kept in the player profile.
#include <gtest/gtest.h>

#include <string>

#include "common/chain_fixture.h"
#include "foundation/qtask.h"
#include "game/config.h"
#include "level/level.h"
#include "game/missionscoresettings.h"
#include "level/parameterlist.h"

namespace {

MissionStats Stats(int32_t time, int32_t spotted, int32_t shots, int32_t hits, int32_t health) {
    MissionStats s{};
    s.nTime = time;
    s.nSpotted = spotted;
    s.nShots = shots;
    s.nHits = hits;
    s.nHealth = health;
    return s;
}

// A settings record outside any task tree; only the requirements are read.
struct Settings {
    MissionScoreSettings s{};
    void Set(int32_t rank, int32_t item, float value) {
        s.afRequirement[rank * MISSIONSCORESETTINGS_NUM_ITEMS + item] = value;
    }
};

TEST(MissionRankTest, RatingFollowsTheRequirementsOfEachRank) {
    struct Case {
        const char* name;
        void (*setup)(Settings&);
        MissionStats stats;
        int32_t rank;
        int32_t flags[5];
    };
    const Case cases[] = {
        // Time fails at every rank (0 < 100 s): the flags are rank 0's.
        {"all requirements 0", [](Settings&) {}, Stats(3000, 0, 0, 0, 100), -1, {0, 1, 0, 1, 1}},
        {"rank 2 reached",
         [](Settings& s) {
             s.Set(2, MISSIONSCORESETTINGS_ITEM_TIME, 600);
             s.Set(2, MISSIONSCORESETTINGS_ITEM_SPOTTED, 0);
             s.Set(2, MISSIONSCORESETTINGS_ITEM_HEALTH, 50);
             s.Set(2, MISSIONSCORESETTINGS_ITEM_ACCURACY, 40);
         },
         Stats(9000, 0, 10, 5, 80), 2, {1, 1, 1, 1, 1}},
        // Rank 2 asks 60 % accuracy, rank 1 only 40 %: the item flags of a
        // reached rank are those of the rank above that failed.
        {"falls back to rank 1",
         [](Settings& s) {
             for (int r = 0; r < 3; ++r) s.Set(r, MISSIONSCORESETTINGS_ITEM_TIME, 600);
             s.Set(2, MISSIONSCORESETTINGS_ITEM_ACCURACY, 60);
             s.Set(1, MISSIONSCORESETTINGS_ITEM_ACCURACY, 40);
         },
         Stats(9000, 0, 10, 5, 80), 1, {1, 1, 0, 1, 0}},
        // A negative rank-0 requirement switches the item off at every rank,
        // even where a higher rank's own requirement would fail.
        {"rank 0 switches an item off",
         [](Settings& s) {
             for (int r = 0; r < 3; ++r) s.Set(r, MISSIONSCORESETTINGS_ITEM_TIME, 600);
             s.Set(0, MISSIONSCORESETTINGS_ITEM_SPOTTED, -1);
             s.Set(2, MISSIONSCORESETTINGS_ITEM_SPOTTED, 0);
         },
         Stats(9000, 7, 0, 0, 100), 2, {1, 1, 1, 1, 1}},
        // A negative requirement of a higher rank does not switch it off there.
        {"only rank 0 switches off",
         [](Settings& s) {
             for (int r = 0; r < 3; ++r) s.Set(r, MISSIONSCORESETTINGS_ITEM_TIME, 600);
             s.Set(2, MISSIONSCORESETTINGS_ITEM_SPOTTED, -1);
             s.Set(1, MISSIONSCORESETTINGS_ITEM_SPOTTED, 3);
             s.Set(0, MISSIONSCORESETTINGS_ITEM_SPOTTED, 3);
         },
         Stats(9000, 2, 0, 0, 100), 1, {1, 0, 0, 1, 1}},
        // The loads allowed take no part, however many loads were made (and
        // never count as passed in the flags of a failed rank).
        {"loads are not rated",
         [](Settings& s) {
             for (int r = 0; r < 3; ++r) s.Set(r, MISSIONSCORESETTINGS_ITEM_TIME, 600);
         },
         [] {
             MissionStats m = Stats(9000, 0, 0, 0, 100);
             m.nGameLoads = 50;
             return m;
         }(),
         2, {1, 1, 1, 1, 1}},
        // Requirements are truncated toward zero: 100.9 s allows 100 s.
        {"requirements are truncated",
         [](Settings& s) {
             for (int r = 0; r < 3; ++r) s.Set(r, MISSIONSCORESETTINGS_ITEM_TIME, 100.9f);
         },
         Stats(101 * 30, 0, 0, 0, 100), -1, {0, 1, 0, 1, 1}},
        {"no time played", [](Settings&) {}, Stats(0, 0, 0, 0, 100), -1, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.setup(s);
        int32_t flags[5] = {9, 9, 9, 9, 9};
        EXPECT_EQ(MissionScoreSettings_GetRank(&s.s, &c.stats, flags), c.rank);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], c.flags[i]) << "item " << i;
        EXPECT_EQ(MissionScoreSettings_GetRank(&s.s, &c.stats, nullptr), c.rank);
    }
}

TEST(MissionRankTest, RankTextsDependOnTheDifficulty) {
    struct Case {
        int32_t rank;
        int32_t difficulty;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, "Rank8"}, {-1, 0, "Unranked"}, {-1, 2, "Unranked"}, {0, 0, "Rank1"}, {2, 2, "Rank9"},
        // Out of the table (a profile from disk): no rank text is made up.
        {3, 2, "Unranked"}, {0, -1, "Unranked"}, {0, 1000000000, "Unranked"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MissionScoreSettings_GetRankDesc(c.rank, c.difficulty), c.text) << c.rank << " " << c.difficulty;
}

// ---- In a level of the running chain ----

class MissionScoreSettingsTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        ptLevel_ = Level_New(nullptr);
    }
    void TearDown() override {
        QTask_Delete(ptLevel_);
        ChainFixture::TearDown();
    }
    MissionScoreSettings* NewSettings() {
        return reinterpret_cast<MissionScoreSettings*>(
            QTask_NewFn(Level_GetLevelQTask(), MissionScoreSettings_GetQTaskType(), nullptr));
    }
    QTask* ptLevel_ = nullptr;
};

TEST_F(MissionScoreSettingsTest, TheEditorListsEachItemRankByRankWithItsLabel) {
    MissionScoreSettings* s = NewSettings();
    for (float r : s->afRequirement) EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(MissionScoreSettings_Get(), s);
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(&s->tQTask, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->nCount, 15);
    EXPECT_STREQ(list->ptItems[0].zLabel, "Time Required (secs) (Bodyguard)");
    EXPECT_STREQ(list->ptItems[1].zLabel, "Time Required (secs) (Secret Agent)");
    EXPECT_STREQ(list->ptItems[2].zLabel, "Time Required (secs) (VAQ Operative)");
    EXPECT_STREQ(list->ptItems[14].zLabel, "Accuracy Required (%) (VAQ Operative)");
    // Item 1 at rank 2 is the eighth entry and the requirement at 2 x 5 + 1.
    EXPECT_STREQ(list->ptItems[5].zLabel, "Times Spotted Limit (VAQ Operative)");
    EXPECT_EQ(list->ptItems[5].nOffset - list->ptItems[0].nOffset, static_cast<int32_t>(sizeof(float)) * 11);
    for (int32_t i = 0; i < list->nCount; ++i) EXPECT_EQ(list->ptItems[i].bFlags, 7);
}

TEST_F(MissionScoreSettingsTest, OnlyBetterStatisticsReplaceTheStoredOnes) {
    const int32_t mission = 7;
    MissionStats first = Stats(150 * 30, 0, 0, 0, 100);
    first.iMissionID = mission;
    // Without settings in the level nothing is stored.
    MissionScoreSettings_UpdateMissionStats(&first);
    EXPECT_EQ(Config_GetMissionStats(mission), nullptr);

    MissionScoreSettings* s = NewSettings();
    for (int r = 0; r < 3; ++r) s->afRequirement[r * 5 + MISSIONSCORESETTINGS_ITEM_TIME] = 60.0f * (3 - r);
    first.eGameDifficulty = 1;  // 150 s: rank 0 (180 s), not rank 1 (120 s)
    MissionScoreSettings_UpdateMissionStats(&first);
    ASSERT_NE(Config_GetMissionStats(mission), nullptr);
    EXPECT_EQ(Config_GetMissionStats(mission)->tStats.nTime, 150 * 30);
    EXPECT_EQ(Config_GetMissionStats(mission)->tScoreSettings.afRequirement[0], 180.0f);

    struct Case {
        const char* name;
        int32_t difficulty;
        int32_t time;
        bool isStored;
    };
    const Case cases[] = {
        {"no time played is never stored over a result", 1, 0, false},
        {"a lower difficulty", 0, 30, false},
        {"a lower rank", 1, 181 * 30, false},
        {"the same rank", 1, 170 * 30, true},
        {"a higher rank", 1, 30 * 30, true},
        {"a higher difficulty at a lower rank", 2, 181 * 30, false},
        {"a higher difficulty at the same rank", 2, 170 * 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config_GetMissionStats(mission)->tStats = first;
        MissionStats next = Stats(c.time, 0, 0, 0, 100);
        next.iMissionID = mission;
        next.eGameDifficulty = c.difficulty;
        MissionScoreSettings_UpdateMissionStats(&next);
        EXPECT_EQ(Config_GetMissionStats(mission)->tStats.nTime, c.isStored ? c.time : first.nTime);
    }
}

}  // namespace
