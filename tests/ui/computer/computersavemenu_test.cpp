// The headquarters page of the map computer: its states, the slots read
// from the save headers, the battery and the calls to the player.
#include <gtest/gtest.h>

#include <string>

#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "level/configprofile.h"
#include "level/level.h"
#include "ui/computer/computersavemenu.h"
#include "ui/computer/page_fixture.h"

namespace {

class SaveMenuTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        profile_ = Config_GetActivePlayerProfile();
        ASSERT_NE(profile_, nullptr);
        difficulty_ = profile_->eDifficulty;
        // Tests run at difficulty 0 unless they set their own. Here a full battery reads 1.0, and
        // one save leaves 0.8, so five saves fill it.
        profile_->eDifficulty = 0;
        // The local player, with id 0. The page reads the battery from it and hands it the save
        // and load calls.
        player_ = NewWithId(dynamic_, HumanPlayer_GetQTaskType(), 0);
    }
    void TearDown() override {
        // The profile is shared, so its difficulty is put back for the next test.
        profile_->eDifficulty = difficulty_;
        PageTest::TearDown();
    }
    // The page after its first tick (the main state).
    ComputerSaveMenu* Open() {
        page_ = ComputerSaveMenu_New(holder_);
        EXPECT_NE(page_, nullptr);
        Run(page_);
        return Page();
    }
    ComputerSaveMenu* Page() { return reinterpret_cast<ComputerSaveMenu*>(page_); }
    // The lookup searches the page's current container. Items that the present state did not build
    // come back null.
    MenuItem* Item(int32_t id) { return MenuItem_GetMenuItem(Page()->ptMenuItemQTask, id); }
    HumanPlayer* Player() { return HumanPlayer_Get(player_); }
    // Chooses the item and lets the page enter what it asked for; the sound
    // of the choice.
    std::string Choose(int32_t id) {
        Click(Item(id), true, true);
        // The sound is read before the page runs, so it is the one that the choice itself played.
        const std::string sound = LastSound();
        Run(page_);
        return sound;
    }

    PlayerProfile* profile_ = nullptr;
    int32_t difficulty_ = 0;
    QTask* player_ = nullptr;
    QTask* page_ = nullptr;
};

TEST_F(SaveMenuTest, TheMainStateOffersBothTransfersAndHighlightsUpload) {
    Open();
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_MAIN);
    ASSERT_NE(Item(COMPUTERSAVEMENU_ID_UPLOAD), nullptr);
    ASSERT_NE(Item(COMPUTERSAVEMENU_ID_DOWNLOAD), nullptr);
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_UPLOAD)->isActivating, 1);
    EXPECT_FLOAT_EQ(Page()->vBattery, 1.0f);
}

TEST_F(SaveMenuTest, AnEmptySlotGoesStraightToTheProgressBarForTheFirstEmptySlot) {
    // Slots 0, 1 and 3 are in use, so slot 2 is the first empty one. Upload skips the slot list
    // and starts the progress bar there on the next tick.
    pagetest::gUsed = {true, true, false, true, false};
    Open();
    EXPECT_EQ(Choose(COMPUTERSAVEMENU_ID_UPLOAD), "mapcomp_01");
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_UPLOAD_SLOT);
    Run(page_);
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_UPLOADING);
    EXPECT_EQ(Page()->nSlot, 2);
}

TEST_F(SaveMenuTest, FiveUsedSlotsAskToOverwriteAndNoGoesBack) {
    // With all five slots used, the upload has to show the list and ask which slot to overwrite.
    pagetest::gUsed.fill(true);
    Open();
    Choose(COMPUTERSAVEMENU_ID_UPLOAD);
    Run(page_);
    ASSERT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_UPLOAD_SLOT);
    EXPECT_NE(Item(COMPUTERSAVEMENU_ID_CANCEL), nullptr);
    for (int32_t s = 0; s < 5; ++s) {
        auto* slot = reinterpret_cast<SaveSlot*>(Item(ComputerSaveMenu_GetMenuItemIDForSlot(s)));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->isEmpty, 0);
        EXPECT_EQ(slot->nSlot, s);
    }
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_CANCEL)->isActivating, 1) << "no quick-load slot: cancel is highlighted";
    Choose(ComputerSaveMenu_GetMenuItemIDForSlot(3));
    ASSERT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_OVERWRITE);
    EXPECT_EQ(Page()->nSlot, 3);
    EXPECT_NE(Item(COMPUTERSAVEMENU_ID_YES), nullptr);
    EXPECT_NE(Item(COMPUTERSAVEMENU_ID_NO), nullptr);
    // The slot being confirmed is disabled while Yes and No are shown.
    EXPECT_EQ(Item(ComputerSaveMenu_GetMenuItemIDForSlot(3))->isDisabled, 1);
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_YES)->isActivating, 1);
    // No plays its own sound and goes back to the slot list rather than the main state.
    EXPECT_EQ(Choose(COMPUTERSAVEMENU_ID_NO), "mapcomp_02");
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_UPLOAD_SLOT);
    Choose(ComputerSaveMenu_GetMenuItemIDForSlot(1));
    Choose(COMPUTERSAVEMENU_ID_YES);
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_UPLOADING);
    EXPECT_EQ(Page()->nSlot, 1);
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_CANCEL), nullptr) << "the progress bar has no items";
}

TEST_F(SaveMenuTest, AnEmptyBatteryRefusesUploadsAndTheHardestDifficultyIsAlwaysEmpty) {
    // At difficulty 2 the battery reads zero even when no save has been spent.
    profile_->eDifficulty = 2;
    EXPECT_FLOAT_EQ(HumanPlayer_GetBatteryLevel(player_), 0.0f);
    Player()->nSavesUsed = 0;
    EXPECT_FLOAT_EQ(HumanPlayer_GetBatteryLevel(player_), 0.0f);
    Open();
    EXPECT_FLOAT_EQ(Page()->vBattery, 0.0f);
    // A refused upload plays this sound and leaves the page in its main state.
    EXPECT_EQ(Choose(COMPUTERSAVEMENU_ID_UPLOAD), "mapcomp_06");
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_MAIN);
    // Three saves on medium: the third empties it.
    profile_->eDifficulty = 1;
    // On difficulty 1 a full battery holds three saves. Two are spent here, which leaves 1/3.
    Player()->nSavesUsed = 2;
    EXPECT_NEAR(HumanPlayer_GetBatteryLevel(player_), 1.0f / 3.0f, 1e-6);
}

TEST_F(SaveMenuTest, ANetworkGameShowsOnlyDownloadWithNothingHighlighted) {
    // In a network game there is no upload item. The download item is shown but is neither
    // highlighted nor active.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Open();
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_UPLOAD), nullptr);
    ASSERT_NE(Item(COMPUTERSAVEMENU_ID_DOWNLOAD), nullptr);
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_DOWNLOAD)->isActivating, 0);
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_DOWNLOAD)->isActive, 0);
}

TEST_F(SaveMenuTest, ADownloadLoadsAUsedSlotAndRefusesAnEmptyOne) {
    // Only slot 1 is in use. Choosing empty slot 0 is refused with a sound and calls nothing on
    // the player.
    pagetest::gUsed = {false, true, false, false, false};
    Open();
    Choose(COMPUTERSAVEMENU_ID_DOWNLOAD);
    ASSERT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT);
    EXPECT_EQ(Choose(ComputerSaveMenu_GetMenuItemIDForSlot(0)), "mapcomp_06");
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT);
    EXPECT_EQ(Player()->nLoadSlot, 0);
    EXPECT_EQ(Player()->isQuitComputer, 0);
    EXPECT_EQ(Choose(ComputerSaveMenu_GetMenuItemIDForSlot(1)), "mapcomp_01");
    // nLoadSlot is stored counted from 1, so 0 still means that no load was asked for.
    EXPECT_EQ(Player()->nLoadSlot, 2) << "slot 1, counted from 1";
    EXPECT_EQ(Player()->isQuitComputer, 1);
}

TEST_F(SaveMenuTest, ProgressReachesOneOnThe101stTickAndTheSaveFollows30TicksLater) {
    Open();
    Choose(COMPUTERSAVEMENU_ID_UPLOAD);
    Run(page_);
    ASSERT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_UPLOADING);
    int32_t ticks = 0;
    // The cap of 200 ends the loop if the upload never leaves its state.
    while (Page()->eState == COMPUTERSAVEMENU_STATE_UPLOADING && ticks < 200) {
        Run(page_);
        ++ticks;
        if (Page()->eState == COMPUTERSAVEMENU_STATE_UPLOADING) {
            // Progress stays below 1 on every tick that is still uploading.
            EXPECT_LT(Page()->vProgress, 1.0f);
        }
    }
    EXPECT_EQ(ticks, 101);
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_COMPLETE);
    EXPECT_FLOAT_EQ(Page()->vProgress, 1.0f);
    // The save is begun at once: one save spent, the battery reads it.
    EXPECT_EQ(Player()->nBeginSaveSlot, 1);
    EXPECT_EQ(Player()->nSavesUsed, 1);
    EXPECT_FLOAT_EQ(Page()->vBattery, 0.8f);
    // For 30 ticks after completion nothing more is sent. The 31st tick hands the player the save
    // slot and closes the computer.
    Run(page_, 30);
    EXPECT_EQ(Player()->nSaveSlot, 0);
    EXPECT_EQ(Player()->isQuitComputer, 0);
    Run(page_);
    EXPECT_EQ(Player()->nSaveSlot, 1);
    EXPECT_EQ(Player()->isQuitComputer, 1);
}

TEST_F(SaveMenuTest, ClosingWhileCompleteLeavesTheBegunSaveToThePlayer) {
    // Slot 3 is the first empty slot, so the begun save below reads 4 when counted from 1.
    pagetest::gUsed = {true, true, true, false, false};
    Open();
    Choose(COMPUTERSAVEMENU_ID_UPLOAD);
    // This is one tick to enter the upload and 101 to complete it.
    Run(page_, 102);
    ASSERT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_COMPLETE);
    QTask_Delete(page_);
    page_ = nullptr;
    EXPECT_EQ(ComputerSaveMenu_GetQTask(), nullptr);
    // The player's computer state finishes the save it was told of when it closes.
    EXPECT_EQ(Player()->nBeginSaveSlot, 4);
    // Deleting the page does not itself finish the save: nSaveSlot stays 0.
    EXPECT_EQ(Player()->nSaveSlot, 0);
}

TEST_F(SaveMenuTest, WithoutALocalPlayerThePageRunsButCallsNobody) {
    // Without a player the page builds no upload item and reads an empty battery.
    QTask_Delete(player_);
    player_ = nullptr;
    Open();
    EXPECT_EQ(Item(COMPUTERSAVEMENU_ID_UPLOAD), nullptr);
    EXPECT_FLOAT_EQ(Page()->vBattery, 0.0f);
    Choose(COMPUTERSAVEMENU_ID_DOWNLOAD);
    pagetest::gUsed[0] = true;
    Choose(ComputerSaveMenu_GetMenuItemIDForSlot(0));
    // Even a used slot does not leave the slot list, because there is no player to load into.
    EXPECT_EQ(Page()->eState, COMPUTERSAVEMENU_STATE_DOWNLOAD_SLOT);
}

}  // namespace
