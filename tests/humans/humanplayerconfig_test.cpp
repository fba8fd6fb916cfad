// Player tuning: the task file read into the player's tuning record and the
// damage rows, its conversions, and the sample data the server reads.
#include "humans/player/humanplayerconfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "humans/player/humanplayer.h"
#include "script/script.h"
#include "script/symbol.h"

namespace {

// Filled by the LDebug warning callback installed in SetUp and cleared there, so each test sees
// only its own load's warnings.
std::vector<std::string> g_warnings;

// Saves the tuning record and both damage tables and restores them on teardown. The record is
// zeroed for each test, so a test sees only what its file sets; holder_ is the parent of the
// loaded config task.
class HumanPlayerConfigTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_warnings.clear();
        LDebug_SetWarning([](const char* text) { g_warnings.emplace_back(text); });
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        general_ = HumanPlayer_tGeneral;
        std::copy(std::begin(HumanPlayer_atDamagePartData), std::end(HumanPlayer_atDamagePartData), single_);
        std::copy(std::begin(HumanPlayer_atDamagePartDataMultiplayer),
                  std::end(HumanPlayer_atDamagePartDataMultiplayer), multi_);
        // Zeroed so that a file without items visibly leaves zeros.
        HumanPlayer_tGeneral = HumanPlayerGeneral{};
    }
    void TearDown() override {
        HumanPlayer_tGeneral = general_;
        std::copy(std::begin(single_), std::end(single_), HumanPlayer_atDamagePartData);
        std::copy(std::begin(multi_), std::end(multi_), HumanPlayer_atDamagePartDataMultiplayer);
        QTask_Delete(holder_);
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }
    // Writes the script file and removes the compiled one, so the text is what gets read; QVM use
    // is off only for the load and is restored afterwards.
    void Load(const std::string& text) {
        std::filesystem::create_directories(dir_.file("humanplayer"));
        std::filesystem::remove(dir_.file("humanplayer/humanplayer.qvm"));
        vaq2test::WriteFile(dir_.file("humanplayer/humanplayer.qsc"), text);
        const int32_t qvm = AppContext_IsQVMUsed();
        AppContext_SetUseQVMState(0);
        HumanPlayerConfig_LoadSettings(holder_);
        AppContext_SetUseQVMState(qvm);
    }

    QTask* holder_ = nullptr;
    HumanPlayerGeneral general_{};
    HumanDamagePartData single_[HUMANDAMAGE_NUM_PARTS]{};
    HumanDamagePartData multi_[HUMANDAMAGE_NUM_PARTS]{};
};

TEST_F(HumanPlayerConfigTest, AFileWithoutItemsLeavesZerosAndTheBuiltInRows) {
    Load("// nothing\n");
    // The config task exists even when the file makes no item, and then it has no child.
    ASSERT_NE(HumanPlayerConfig_ptHumanPlayerConfigQTask, nullptr);
    EXPECT_EQ(QTask_GetFirstChild(HumanPlayerConfig_ptHumanPlayerConfigQTask), nullptr);
    EXPECT_EQ(HumanPlayer_tGeneral.vMovementSpeedScale, 0.0f);
    EXPECT_EQ(HumanPlayer_tGeneral.vMaxDamageScale, 0.0f);
    EXPECT_EQ(HumanPlayer_tGeneral.nPeekTime, 0);
    // Without an item, both damage tables keep their built-in rows.
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartData[1].vMultiplier, 0.75f);
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartDataMultiplayer[13].vMultiplier, 4.0f);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(HumanPlayerConfigTest, AnItemConvertsItsValuesIntoTheTuningAndTheRows) {
    Load("Task_DeclareParameters(\"HumanPlayerConfigItem\", \"Movement speed scale\", \"Real32\", "
         "\"Forward jump speed (km/h)\", \"Real32\", \"Upward jump speed (km/h)\", \"Real32\", "
         "\"Peek length right/left (m)\", \"Real32\", \"Time to reach peek length (s)\", \"Real32\", "
         "\"Max damage scale\", \"Real32\", \"Head damage multiplier SINGLEPLAYER\", \"Real32\", "
         "\"Right foot damage multiplier MULTIPLAYER\", \"Real32\");\n"
         "Task_New(-1, \"HumanPlayerConfigItem\", \"\", 0.9, 10.8, 21.6, 0.5, 0.49, 1.5, 7, 0.25);\n");
    const HumanPlayerGeneral& g = HumanPlayer_tGeneral;
    EXPECT_FLOAT_EQ(g.vMovementSpeedScale, 0.9f);
    // 3 m/s at 0.1 m a tick means 30 ticks a second, and 0.1 m reading as 409.6 means 4096 units a
    // metre; 21.6 km/h doubles that to 819.2, and 0.5 m gives 2048.
    EXPECT_NEAR(g.vForwardJumpSpeed, 409.6f, 1e-3f);  // 10.8 km/h: 3 m/s, 0.1 m a tick
    EXPECT_NEAR(g.vUpwardJumpSpeed, 819.2f, 1e-3f);
    EXPECT_FLOAT_EQ(g.vPeekLengthSideways, 2048.0f);
    // 0.49 s at 30 ticks a second is 14.7 ticks, which reads as 14.
    EXPECT_EQ(g.nPeekTime, 14) << "truncated, not rounded";
    EXPECT_FLOAT_EQ(g.vMaxDamageScale, 1.5f);
    EXPECT_FLOAT_EQ(g.vThrowingBaseVelocity, 15.0f) << "the item's own default";
    EXPECT_FLOAT_EQ(HumanPlayer_GetDeltaTranslationScale(), 0.9f);
    // The single-player head multiplier lands in row 16, and the multiplayer right-foot multiplier
    // in row 0.
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartData[16].vMultiplier, 7.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartDataMultiplayer[0].vMultiplier, 0.25f);
    EXPECT_EQ(HumanPlayer_atDamagePartData[0].vMultiplier, 0.0f) << "a value the file left out";
    // Every remote body takes the multiplayer rows when its damage is cleared.
    HumanDamage remote{};
    // Init copies each row's multiplier into the damage record.
    HumanDamage_Init(&remote, HumanPlayer_GetDamagePartDataMultiplayer(), 1.0f);
    EXPECT_FLOAT_EQ(remote.atPart[0].vMultiplier, 0.25f);
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(HumanPlayerConfigTest, ScriptLinesRunInOrderAndTheLastItemWins) {
    int32_t lines = 0;
    // A script variable that both lines update; it is removed at the end.
    Script_RegisterInt32("playerTuningLines", &lines);
    Load("Task_DeclareParameters(\"HumanPlayerConfigItem\", \"Movement speed scale\", \"Real32\", "
         "\"Define weapon cycle script\", \"VarString\", \"Define ammo limit script\", \"VarString\");\n"
         "Task_New(-1, \"HumanPlayerConfigItem\", \"\", 0.5, \"playerTuningLines = playerTuningLines * 10 + 1\", "
         "\"playerTuningLines = playerTuningLines * 10 + 2\");\n"
         "Task_New(-1, \"HumanPlayerConfigItem\", \"\", 0.75, \"\", \"\");\n");
    // Starting from 0, the cycle line gives 0 * 10 + 1 = 1 and the ammo line gives 1 * 10 + 2 =
    // 12, so the order shows in the digits.
    EXPECT_EQ(lines, 12) << "the weapon-cycle line, then the ammo-limit line; the empty ones run nothing";
    EXPECT_FLOAT_EQ(HumanPlayer_tGeneral.vMovementSpeedScale, 0.75f);
    Script_RemoveSymbol("playerTuningLines");
}

// The sample data's tuning: read without a warning, plain speed and damage,
// the built-in rows.
TEST_F(HumanPlayerConfigTest, TheSampleTuningLoadsWithoutAWarning) {
    // Read from the source tree; an empty read fails the test before the load.
    const std::string text = vaq2test::ReadFile(std::string(VAQ2_SOURCE_DIR) + "/data/humanplayer/humanplayer.qsc");
    ASSERT_FALSE(text.empty());
    Load(text);
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // there is a warning.
    EXPECT_TRUE(g_warnings.empty()) << g_warnings.front();
    EXPECT_FLOAT_EQ(HumanPlayer_tGeneral.vMovementSpeedScale, 1.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_tGeneral.vMaxDamageScale, 1.0f);
    // Compared against the rows as they stood before the load.
    for (int32_t i = 0; i < HUMANDAMAGE_NUM_PARTS; ++i) {
        EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartData[i].vMultiplier, single_[i].vMultiplier) << i;
        EXPECT_FLOAT_EQ(HumanPlayer_atDamagePartDataMultiplayer[i].vMultiplier, multi_[i].vMultiplier) << i;
    }
}

}  // namespace
