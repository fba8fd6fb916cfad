// The menu stats screen: its script functions choosing the mission, the list
// of missions the profile holds results for, and the score table it rebuilds
// when the choice changes.
#include "ui/screens/menustatsscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/config.h"
#include "multiplayer/menulink.h"
#include "script/script.h"
#include "ui/screens/missionscorescreen.h"
#include "ui/screens/screen_fixture.h"

namespace {

std::vector<std::pair<std::string, int32_t>> g_items;

// Records the text and key of each item the screen adds to the list box.
const ListBoxTable kRecordingListBox{[](const char* text, int32_t key) { g_items.emplace_back(text, key); }};

class MenuStatsScreenTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        g_items.clear();
        ListBox_SetTable(&kRecordingListBox);
        // Missions 1 and 2 make the campaign; 3 is outside it.
        for (int id : {1, 2, 3}) {
            const std::string line = "DefineMission(" + std::to_string(id) +
                                     ", \"S\", \"I\", \"N\", \"G\", \"Mission" + std::to_string(id) +
                                     "\", \"\", \"\", \"missions/mp01\", \"missions/mp01\", \"missions/mp01\", "
                                     "\"yard\", \"mp01\", \"\")";
            ASSERT_EQ(Script_ParseLineInt32(line.c_str()), 1);
        }
        ASSERT_EQ(Script_ParseLineInt32("DefineMissionListItem(1)"), 1);
        ASSERT_EQ(Script_ParseLineInt32("DefineMissionListItem(2)"), 1);
    }
    void TearDown() override {
        if (widget_) QTask_Delete(widget_);
        ListBox_SetTable(nullptr);
        ScreenFixture::TearDown();
    }
    // Stores a result for the mission, with time 300 and health 100, so the profile holds results
    // for it.
    static void Store(int32_t missionID) {
        MissionStats stats{};
        stats.iMissionID = missionID;
        stats.nTime = 300;
        stats.nHealth = 100;
        MissionScoreSettings settings{};
        Config_UpdateMissionStats(&stats, &settings);
    }
    // Resolves the reference to the score table the widget shows. It is null when none is shown.
    QTask* Shown() const { return QReference_GetQTask(reinterpret_cast<MenuStatsScreen*>(widget_)->ptScoreScreen); }
    void Run() const { QTask_TriggerQTaskEventNoContext(widget_, QTASK_EVENT_RUN); }

    QTask* widget_ = nullptr;
};

TEST_F(MenuStatsScreenTest, TheActiveMissionIsSetOnlyByACallWithExactlyOneArgument) {
    // With two arguments the call changes nothing: the active mission stays 0 and the changed flag
    // stays 0.
    EXPECT_EQ(Script_ParseLineInt32("MenuStatsScreen_SetActiveMissionID(7, 8)"), 0);
    EXPECT_EQ(MenuStatsScreen_GetActiveMissionID(), 0);
    EXPECT_EQ(MenuStatsScreen_IsActiveMissionIDChanged(), 0);
    // The setter returns 0 even when it succeeds. The exactly-one-argument form sets 7 and raises
    // the changed flag.
    EXPECT_EQ(Script_ParseLineInt32("MenuStatsScreen_SetActiveMissionID(7)"), 0);
    EXPECT_EQ(MenuStatsScreen_GetActiveMissionID(), 7);
    EXPECT_EQ(MenuStatsScreen_IsActiveMissionIDChanged(), 1);
    EXPECT_EQ(Script_ParseLineInt32("MenuStatsScreen_GetActiveMissionID()"), 7);
    EXPECT_DOUBLE_EQ(Script_ParseLineFloat("MenuStatsScreen_GetActiveMissionID()"), 7.0);
}

TEST_F(MenuStatsScreenTest, TheListHoldsTheStoredCampaignMissionsAndTheFirstBecomesActive) {
    // Mission 3 has results but is outside the campaign, and mission 1 is in the campaign but has
    // none, so only Mission2 is listed.
    Store(3);
    Store(2);
    EXPECT_EQ(Script_ParseLineInt32("MenuStatsScreen_FillListBox()"), 0);
    EXPECT_EQ(g_items, (std::vector<std::pair<std::string, int32_t>>{{"Mission2", 2}}));
    // Filling the list makes its first item the active mission and raises the changed flag.
    EXPECT_EQ(MenuStatsScreen_GetActiveMissionID(), 2);
    EXPECT_EQ(MenuStatsScreen_IsActiveMissionIDChanged(), 1);
}

TEST_F(MenuStatsScreenTest, AChangedMissionRebuildsTheTableFromTheStoredResults) {
    widget_ = QTask_NewFn(nullptr, MenuStatsScreen_GetQTaskType(), nullptr);
    ASSERT_NE(widget_, nullptr);
    const auto* m = reinterpret_cast<const MenuStatsScreen*>(widget_);
    EXPECT_STREQ(m->zFont, MENUSTATSSCREEN_DEFAULT_FONT);
    EXPECT_EQ(m->tWindow.nWidth, 100);
    EXPECT_EQ(m->tWindow.eAlignmentMode, 1);
    Store(1);
    Script_ParseLineInt32("MenuStatsScreen_SetActiveMissionID(1)");
    // The run sees the change, builds the table and clears the flag.
    Run();
    EXPECT_EQ(MenuStatsScreen_IsActiveMissionIDChanged(), 0);
    QTask* shown = Shown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->nType, MissionScoreScreen_GetQTaskType());
    // The table has no parent task, which is why the test reaches it through the widget's
    // reference.
    EXPECT_EQ(shown->ptParent, nullptr);
    const auto* table = reinterpret_cast<const MissionScoreScreen*>(shown);
    EXPECT_EQ(table->isDrawTitle, 0);
    EXPECT_EQ(table->isOwnRenderContext, 0);
    // Runs without a change keep it; a mission without results shows none.
    Run();
    // Without a change, a run keeps the same table.
    EXPECT_EQ(Shown(), shown);
    Script_ParseLineInt32("MenuStatsScreen_SetActiveMissionID(2)");
    Run();
    // Mission 2 has no stored results, so the old table is dropped and none replaces it.
    EXPECT_EQ(Shown(), nullptr);
    // Init data drops the table as well.
    Script_ParseLineInt32("MenuStatsScreen_SetActiveMissionID(1)");
    Run();
    ASSERT_NE(Shown(), nullptr);
    // The init-data event drops the shown table too.
    QTask_TriggerQTaskEventNoContext(widget_, MenuWindow_GetInitDataEvent());
    EXPECT_EQ(Shown(), nullptr);
}

}  // namespace
