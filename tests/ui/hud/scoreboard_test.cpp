// The scoreboard of a network game's status screen: the two team blocks of
// the sorted client list, row colours and places, and when the draw shows the
// scoreboard rather than the objective line.
#include <string>

#include "level/input.h"
#include "level/inputport.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "presentation/display.h"
#include "presentation/statictilemap.h"
#include "ui/hud/hud_fixture.h"
#include "ui/hud/statusscreen.h"

namespace {

class ScoreboardTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        InstallHudFont();
        mode_.nWidth = 640;
        mode_.nHeight = 480;
        Display_SetActiveModeForTest(&mode_);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetManager_New(holder_);
        screen_ = reinterpret_cast<StatusScreen*>(StatusScreen_New(holder_));
        ASSERT_NE(screen_->ptFont, nullptr);
        InputPort_atInputPort[0].tInput.uiCurrent = 0;
    }
    void TearDown() override {
        InputPort_atInputPort[0].tInput.uiCurrent = 0;
        NetManager_SetLocalNetworkID(0);
        Display_SetActiveModeForTest(nullptr);
        HudTest::TearDown();
    }
    NetworkClient* Add(int32_t id, int32_t team, int32_t objectives, int32_t kills, const char* name) {
        NetworkClientParams p{};
        p.nNetworkID = id;
        p.nTeam = team;
        p.zName = name;
        p.zSideName = "";
        NetworkClient* c = Client_New(NetManager_GetQTask(), &p);
        c->nTeam = team;
        c->tStats.nScore3 = objectives;
        c->tStats.nFrags = kills;
        return c;
    }
    // The width the HUD font gives the string, to tell a row's text.
    int32_t WidthOf(const char* string) const {
        Text* t = Text_New(screen_->ptFont, 0.0f, 0.0f, string);
        const int32_t w = Text_GetWidth(t);
        Text_Delete(t);
        return w;
    }
    static bool IsColour(const Text* t, float r, float g, float b) { return t->fR == r && t->fG == g && t->fB == b; }

    DisplayMode mode_{};
    StatusScreen* screen_ = nullptr;
};

TEST_F(ScoreboardTest, TeamBlocksFillInSortedOrderWithTheirColours) {
    NetManager_SetLocalNetworkID(1);
    Add(1, 0, 0, 0, "Me");
    Add(2, 0, 2, 5, "Annabel");
    Add(3, 0, 2, 7, "Bob");
    Add(4, 1, 3, 0, "Cid");
    ASSERT_EQ(screen_->nScoreClient, 4);
    StatusScreen_DisplayScoreboard(&screen_->tQTask);

    // Team 0: Bob (2/7), Ann (2/5), then the local client (0/0), light blue.
    auto& team0 = screen_->aatScoreRow[0];
    EXPECT_EQ(Text_GetWidth(team0[0][3]), WidthOf("S [3]"));
    EXPECT_EQ(Text_GetWidth(team0[1][3]), WidthOf("S [2]"));
    ASSERT_NE(WidthOf("Bob"), WidthOf("Annabel"));
    EXPECT_EQ(Text_GetWidth(team0[0][0]), WidthOf("Bob"));
    EXPECT_EQ(Text_GetWidth(team0[1][0]), WidthOf("Annabel"));
    EXPECT_EQ(Text_GetWidth(team0[0][2]), WidthOf("7/0"));
    EXPECT_TRUE(IsColour(team0[2][0], 51.2f, 76.8f, 128.0f));
    // Without a living body a client shows as dead.
    EXPECT_TRUE(IsColour(team0[0][0], 128.0f, 51.2f, 38.4f));
    // A fourth row of team 0 keeps its caption; team 1 has its one row.
    EXPECT_EQ(Text_GetWidth(team0[3][0]), WidthOf("Name"));
    EXPECT_EQ(Text_GetWidth(screen_->aatScoreRow[1][0][0]), WidthOf("Cid"));
    EXPECT_EQ(Text_GetWidth(screen_->aatScoreRow[1][1][0]), WidthOf("Name"));

    // Places: ids at 0.2 W, the name 20 pixels after the id, the columns
    // centred; rows one caption height plus 8 apart; team 1 below the middle.
    const float caption = float(Text_GetHeight(screen_->aptColumnText[0]));
    EXPECT_EQ(team0[0][3]->fX, 128.0f);
    EXPECT_EQ(team0[0][0]->fX, float(128 + Text_GetWidth(team0[0][3]) + 20));
    EXPECT_EQ(team0[0][2]->fX, float(int32_t(320.0f + 0.14f * 640.0f)));
    EXPECT_EQ(team0[0][1]->fX, 480.0f);
    const float top = float(int32_t(240.0f - 0.46f * 480.0f + caption + 8.0f + 2.0f * caption));
    EXPECT_EQ(team0[0][0]->fY, top);
    EXPECT_EQ(team0[1][0]->fY, float(int32_t(top + caption + 8.0f)));
    EXPECT_EQ(screen_->aptTeamNameText[1]->fY, float(int32_t(240.0f + 6.4f)));
    EXPECT_EQ(screen_->aptTeamScoreText[0]->fX, 480.0f);
}

TEST_F(ScoreboardTest, NothingIsDrawnWithoutALocalClient) {
    NetManager_SetLocalNetworkID(9);
    Add(2, 0, 0, 0, "Ann");
    StatusScreen_DisplayScoreboard(&screen_->tQTask);
    EXPECT_EQ(Text_GetWidth(screen_->aatScoreRow[0][0][0]), WidthOf("Name"));
}

TEST_F(ScoreboardTest, TheScoreboardShowsWhileScoresIsHeldOrTheRoundHasEnded) {
    NetManager_SetLocalNetworkID(1);
    Add(1, 0, 0, 0, "Me");
    struct Case {
        int32_t nMode, nHold, isHeld, isShown;
    } const cases[] = {
        {NETMANAGER_MODE_PLAY, 0, 0, 0},      {NETMANAGER_MODE_PLAY, 0, 1, 1},
        {NETMANAGER_MODE_ROUNDOVER, 0, 0, 1}, {NETMANAGER_MODE_ROUNDOVER, 150, 0, 0},
        {NETMANAGER_MODE_SPAWN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        NetManager_SetMode(c.nMode);
        screen_->nObjectiveHoldTicks = c.nHold;
        InputPort_atInputPort[0].tInput.uiCurrent = c.isHeld ? Input_GetButtonFromButtonID(48) : 0;
        screen_->isScoreboardShown = 1 - c.isShown;
        StatusScreen_DrawScoreboardOrObjective(&screen_->tQTask);
        EXPECT_EQ(screen_->isScoreboardShown, c.isShown) << c.nMode << " " << c.nHold << " " << c.isHeld;
    }
    // The server's name is centred over the right half.
    EXPECT_EQ(screen_->ptServerNameText->fX, 480.0f);
    EXPECT_EQ(screen_->ptMapStatText->fX, float(int32_t(0.19f * 640.0f)));
}

}  // namespace
