// The map computer's shared resource record: every game loads it, on the
// server too, and frees it with the game; the mission with the broken
// computer takes the broken overlay.
#include <gtest/gtest.h>

#include <cstring>

#include "common/sample_game_fixture.h"
#include "computer_fixture.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "level/gamestate.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"

namespace {

class ComputerResourceGameTest : public vaq2test::SampleGameFixture {};

TEST_F(ComputerResourceGameTest, TheGameLoadsTheRecordAndItsDeletionFreesIt) {
    ASSERT_NE(GameState_GetGame(), nullptr);
    const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Resource_IsLoaded("COMPUTER:computer.res"));
    EXPECT_TRUE(Resource_IsLoaded("LANGUAGE:computer.res"));
    EXPECT_TRUE(Resource_IsLoaded("LANGUAGE:objectives.res"));
    // The sample's font pack has fonts 1 and 3 only; the others are none.
    EXPECT_NE(r->ptFont1, nullptr);
    EXPECT_NE(r->ptFont3, nullptr);
    EXPECT_EQ(r->ptFont2, nullptr);
    EXPECT_EQ(r->ptFont4, nullptr);
    EXPECT_EQ(QSprite_GetWidth(&r->tPointer), 6);
    EXPECT_EQ(r->tGlow.ptFrames, nullptr);  // not in the sample: none
    EXPECT_EQ(r->ptCameraIcon, nullptr);
    EXPECT_EQ(r->nCameraIconFrames, 0);
    // What the network mission's bomb-target marker takes.
    EXPECT_STREQ(ComputerMenu_GetBombTargetSprite(), "COMPUTER:h_b.spr");

    QTask_Delete(GameState_GetGame());
    EXPECT_EQ(ComputerMenu_GetComputerMenuResource(), nullptr);
    EXPECT_STREQ(ComputerMenu_GetBombTargetSprite(), "");
    EXPECT_FALSE(Resource_IsLoaded("COMPUTER:computer.res"));
    EXPECT_FALSE(Resource_IsLoaded("LANGUAGE:computer.res"));
    EXPECT_FALSE(Resource_IsLoaded("LANGUAGE:objectives.res"));
}

class ComputerResourceTest : public computertest::ComputerTest {};

TEST_F(ComputerResourceTest, FreeingLeavesNoResourceBlockOrFontBehind) {
    const int32_t blocks = Mem_GetCurrentAllocations();
    ComputerMenu_LoadComputerMenuResource();
    ASSERT_NE(ComputerMenu_GetComputerMenuResource(), nullptr);
    EXPECT_TRUE(Resource_IsLoaded("COMPUTER:computer.res"));
    ComputerMenu_FreeComputerMenuResource();
    EXPECT_EQ(ComputerMenu_GetComputerMenuResource(), nullptr);
    EXPECT_FALSE(Resource_IsLoaded("COMPUTER:computer.res"));
    EXPECT_EQ(FontManager_FindFontByName("LOCAL:common/fonts/font1.fnt"), nullptr);
    EXPECT_EQ(FontManager_FindFontByName("LOCAL:common/fonts/font4.fnt"), nullptr);
    EXPECT_EQ(Mem_GetCurrentAllocations(), blocks);
    // A second free, or a load over a loaded record, loses nothing.
    ComputerMenu_FreeComputerMenuResource();
    ComputerMenu_LoadComputerMenuResource();
    ComputerMenu_LoadComputerMenuResource();
    ComputerMenu_FreeComputerMenuResource();
    EXPECT_EQ(Mem_GetCurrentAllocations(), blocks);
}

TEST_F(ComputerResourceTest, OnlyTheMissionWithTheBrokenComputerTakesTheBrokenOverlay) {
    // The sample pack holds the broken overlay only.
    for (const int32_t mission : {17, 16, 101}) {
        GameState_SetGameMission(mission);
        ComputerMenu_LoadComputerMenuResource();
        const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->tOverlay.ptFrames != nullptr, mission == 17) << mission;
        EXPECT_EQ(ComputerMenu_IsBroken(), mission == 17 ? 1 : 0) << mission;
        ComputerMenu_FreeComputerMenuResource();
    }
}

TEST_F(ComputerResourceTest, TheHighlightNamesFollowTheirIndices) {
    ComputerMenu_LoadComputerMenuResource();
    const ComputerMenuResource* r = ComputerMenu_GetComputerMenuResource();
    ASSERT_NE(r, nullptr);
    const struct {
        int32_t i;
        const char* name;
    } names[] = {{0, "COMPUTER:h_player.spr"}, {5, "COMPUTER:h_mine.spr"},      {6, "COMPUTER:h_0.spr"},
                 {15, "COMPUTER:h_9.spr"},     {16, "COMPUTER:h_sentrygun.spr"}, {17, "COMPUTER:h_scamera1.spr"},
                 {18, "COMPUTER:h_scamera2.spr"}, {19, "COMPUTER:h_b.spr"}};
    for (const auto& n : names) EXPECT_STREQ(r->apzHilightName[n.i], n.name) << n.i;
    ComputerMenu_FreeComputerMenuResource();
}

}  // namespace
