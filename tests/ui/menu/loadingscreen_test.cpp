// The loading screen record: what it makes for a mission and a game mode,
// its progress and status line, the resources it requires, and a frame drawn
// into the software back end.
#include "ui/menu/loadingscreen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/sample_data.h"
#include "foundation/pc_appcontext.h"
#include "level/gamestate.h"
#include "presentation/pc_offscreenbuffer.h"
#include "ui/screens/hintsscreen.h"
#include "ui/screens/screen_fixture.h"

namespace {

using screentest::Contents;

class LoadingScreenTest : public screentest::ScreenFixture {
protected:
    // Both fake font resources are removed whether or not the test added them. Multiplayer is set
    // back as the mode the next test finds.
    void TearDown() override {
        for (const char* name : {kSmall, kBig}) Resource_DeleteROMResource(name);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        ScreenFixture::TearDown();
    }
    // The loading fonts the display's width names, as the test font.
    void AddLoadFonts() {
        const auto& font = screentest::FontImage();
        for (const char* name : {kSmall, kBig})
            Resource_NewROMResource(name, static_cast<int32_t>(font.size()), font.data());
    }
    static constexpr char kSmall[] = "common/fonts/loadfontsmall640.fnt";
    static constexpr char kBig[] = "common/fonts/loadfontbig640.fnt";
};

// Creation draws three frames and each UpdateProgress draws one more: 3 + 7 = 10. Progress is not
// clamped to the total, so 7 of 5 is kept.
TEST_F(LoadingScreenTest, MissionZeroHasOnlyTheStatusLineAndTheBarWhoseProgressMayPassTheTotal) {
    LoadingScreen* s = LoadingScreen_New(5, 0, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(LoadingScreen_GetLiveCount(), 1);
    EXPECT_EQ(s->nTotal, 5);
    EXPECT_EQ(s->nProgress, 0);
    EXPECT_EQ(s->nFrames, 3) << "creation draws three frames";
    EXPECT_EQ(s->ptPicture, nullptr);
    EXPECT_EQ(s->ptHintsScreen, nullptr);
    EXPECT_EQ(s->ptMissionText, nullptr);
    EXPECT_EQ(s->ptBigFont, nullptr);
    ASSERT_NE(s->ptStatusText, nullptr);
    EXPECT_FLOAT_EQ(s->ptStatusText->fX, 20.0f);
    // The status line sits at 92 % of the 480-pixel height, cut to a whole pixel: 441.6 becomes
    // 441.
    EXPECT_FLOAT_EQ(s->ptStatusText->fY, static_cast<float>(static_cast<int32_t>(0.92f * 480.0f)));
    EXPECT_EQ(Text_GetWidth(s->ptStatusText), 0) << "no loading font in the sample data: an empty line";
    for (int32_t i = 0; i < 7; ++i) LoadingScreen_UpdateProgress(s, 1);
    EXPECT_EQ(s->nProgress, 7);
    EXPECT_EQ(s->nFrames, 10);
    LoadingScreen_SetTextColour(s, 0.5f, 1.0f, 0.0f);
    // Colours given from 0 to 1 are stored from 0 to 128: 0.5 becomes 64 and 1.0 becomes 128.
    EXPECT_FLOAT_EQ(s->ptStatusText->fR, 64.0f);
    EXPECT_FLOAT_EQ(s->ptStatusText->fG, 128.0f);
    EXPECT_FLOAT_EQ(s->ptStatusText->fB, 0.0f);
    LoadingScreen_Delete(s);
    EXPECT_EQ(LoadingScreen_GetLiveCount(), 0);
}

// In single-player, UpdateText stores nothing and draws nothing. In multiplayer it stores the
// text, sets the line and draws three frames, 3 to 6. Contents shows the blank as '?' with the
// test font.
TEST_F(LoadingScreenTest, TheStatusLineChangesOnlyInANetworkGame) {
    AddLoadFonts();
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    LoadingScreen* s = LoadingScreen_New(1, 0, 0);
    LoadingScreen_UpdateText(s, "Finding mission...");
    EXPECT_STREQ(s->zStatus, "");
    EXPECT_EQ(Contents(s->ptStatusText), "");
    EXPECT_EQ(s->nFrames, 3) << "nothing drawn either";
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    LoadingScreen_UpdateText(s, "Finding mission...");
    EXPECT_STREQ(s->zStatus, "Finding mission...");
    EXPECT_EQ(Contents(s->ptStatusText), "Finding?mission...");
    EXPECT_EQ(s->nFrames, 6);
    LoadingScreen_Delete(s);
}

TEST_F(LoadingScreenTest, ANetworkMissionGetsItsNameAndTipsAndLetsTheLanguagePackGoAgain) {
    AddLoadFonts();
    ASSERT_EQ(Resource_IsLoaded(LOADINGSCREEN_HINTS_RESOURCE), 0);
    // A network mission shows its name centred at y 96 and makes a hints screen headed "TIPS". The
    // hints resource is no longer loaded by the time New returns.
    LoadingScreen* s = LoadingScreen_New(10, vaq2test::SAMPLE_MISSION_ID, 1);
    EXPECT_EQ(s->ptPicture, nullptr) << "the sample data has no loading pictures";
    ASSERT_NE(s->ptMissionText, nullptr);
    EXPECT_EQ(Contents(s->ptMissionText), "MP01");
    EXPECT_NE(s->ptMissionText->nFlags & STATICTILEMAP_FLAG_CENTRE, 0u);
    EXPECT_FLOAT_EQ(s->ptMissionText->fY, 96.0f);
    ASSERT_NE(s->ptHintsScreen, nullptr);
    EXPECT_EQ(HintsScreen_GetQTask(), s->ptHintsScreen);
    EXPECT_EQ(Contents(reinterpret_cast<const HintsScreen*>(s->ptHintsScreen)->ptHeading), "TIPS");
    EXPECT_EQ(Resource_IsLoaded(LOADINGSCREEN_HINTS_RESOURCE), 0);
    LoadingScreen_Delete(s);
    EXPECT_EQ(HintsScreen_GetQTask(), nullptr);
    // A mission id that names no mission shows an empty name and no tips.
    s = LoadingScreen_New(1, 555, 1);
    ASSERT_NE(s->ptMissionText, nullptr);
    EXPECT_EQ(Contents(s->ptMissionText), "");
    EXPECT_EQ(s->ptHintsScreen, nullptr);
    LoadingScreen_Delete(s);
    // A single-player game has no mission name.
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    s = LoadingScreen_New(1, vaq2test::SAMPLE_MISSION_ID, 0);
    EXPECT_EQ(s->ptMissionText, nullptr);
    EXPECT_EQ(s->ptHintsScreen, nullptr);
    LoadingScreen_Delete(s);
}

using LoadingScreenDeathTest = LoadingScreenTest;

// With the pack removed from the sample directory, LoadingScreen_New exits with code 1 and this
// message. Run as a death test, the exit happens in a child process.
TEST_F(LoadingScreenDeathTest, AMissionWithoutTheLoadingScreensPackIsFatal) {
    std::filesystem::remove(dir_.file("menusystem/loadingscreen.res"));
    EXPECT_EXIT(LoadingScreen_New(1, vaq2test::SAMPLE_MISSION_ID, 0), testing::ExitedWithCode(1),
                "Failed to load resource: 'LOCAL:menusystem/loadingscreen.res'");
}

// The screen draws into a 640 × 480 software buffer. The bar is 0.8 × 640 = 512 wide, so with a
// total of 4 one step fills 128 pixels: red at x 64 to 191, the other colour from 192.
TEST_F(LoadingScreenTest, ADrawnFrameShowsTheRedPartOfTheBarInProportionToTheProgress) {
    OffscreenBuffer buffer{};
    OffscreenBuffer_Alloc(&buffer, 640, 480);
    OffscreenBuffer_SetActiveOffscreenBuffer(&buffer);
    AppContext_SetDraw(1);
    LoadingScreen* s = LoadingScreen_New(4, 0, 0);
    LoadingScreen_UpdateProgress(s, 1);
    // The bar: 0.8 W wide from x 64, rows 459 to 467; one step of four is 128 pixels.
    auto at = [&](int32_t x, int32_t y) { return buffer.pnPixels[y * buffer.nWidth + x] & 0xFFFFFFu; };
    const uint32_t red = at(64, 463);
    const uint32_t rest = at(300, 463);
    // The red part has no green or blue and a red channel above 0xF0. The rest of the bar also has
    // some red but is a different colour.
    EXPECT_EQ(red & 0xFFFFu, 0u);
    EXPECT_GT(red >> 16, 0xF0u);
    EXPECT_EQ(at(191, 463), red);
    EXPECT_EQ(at(192, 463), rest);
    EXPECT_NE(rest, red);
    EXPECT_GT(rest >> 16, 0u);
    EXPECT_EQ(at(63, 463), 0u) << "black outside the bar";
    EXPECT_EQ(at(300, 440), 0u);
    LoadingScreen_UpdateProgress(s, 2);
    EXPECT_EQ(at(447, 463), red);  // three steps: 384 pixels
    EXPECT_EQ(at(448, 463), rest);
    LoadingScreen_Delete(s);
    // Drawing is switched off and the buffer unset before it is freed, so nothing later draws into
    // freed pixels.
    AppContext_SetDraw(0);
    OffscreenBuffer_SetActiveOffscreenBuffer(nullptr);
    OffscreenBuffer_DeAlloc(&buffer);
}

}  // namespace
