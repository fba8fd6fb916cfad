// AI tuning: the settings file with its built-in complements, the accuracy
// curve and its display text, and an agent's tuning copy per difficulty.
#include "ai/humanaiconfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "game/config.h"
#include "levelobjects/levelflow.h"
#include "humans/humandamage.h"

namespace {

// Every warning text the code under test reports is kept here, so a test can count them; SetUp
// clears the list and routes LDebug warnings into it.
std::vector<std::string> g_warnings;
void OnWarning(const char* text) { g_warnings.emplace_back(text); }

// Declares the columns each HumanAIConfigItem line in the test files fills after its first three
// arguments: the AI type name, isBaseData and MinRangeAccuracy on a 0 to 100 scale. Items written
// with it set only these three values and leave the rest to the item's defaults.
const char kDeclare[] =
    "Task_DeclareParameters(\"HumanAIConfigItem\", \"AI Type\", \"String256\", \"isBaseData\", \"bool8\", "
    "\"MinRangeAccuracy[0..100]\", \"Real32\");\n";

class HumanAIConfigTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(OnWarning);
        // A bare parent task for the config, so LoadSettings has somewhere to hang it and TearDown
        // can delete it with everything under it.
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // Playing points the global level flow at the member flow_, so the pointer captured at
        // construction must go back before flow_ is destroyed.
        LevelFlow_ptLevelFlow = savedFlow_;
        QTask_Delete(holder_);
        LDebug_SetWarning(nullptr);
        ChainFixture::TearDown();
    }
    // Loads the settings from `text` (null: no file at all).
    HumanAIConfig* Load(const char* text) {
        // The compiled settings file is removed so that only the text file written next, or no
        // file at all, can supply the settings.
        std::filesystem::remove(dir_.file("common/ai/settings.qvm"));
        if (text) vaq2test::WriteFile(dir_.file("common/ai/settings.qsc"), text);
        // QVM use is switched off only for the load and then put back as it was, so the global
        // AppContext state does not carry over into later tests.
        const int32_t qvm = AppContext_IsQVMUsed();
        AppContext_SetUseQVMState(0);
        HumanAIConfig_LoadSettings(holder_);
        AppContext_SetUseQVMState(qvm);
        return HumanAIConfig_GetHumanAIConfigQTask();
    }
    // An active profile and a level flow of that difficulty, as while a level runs.
    void Playing(int32_t difficulty) {
        // A profile is created only when none is active, so calling Playing twice in one test
        // reuses the first profile and changes only the difficulty.
        if (!Config_GetActivePlayerProfile())
            Config_SetActivePlayerProfileIndex(Config_CreateNewPlayerProfile("Tester", difficulty));
        flow_.eDifficulty = difficulty;
        LevelFlow_ptLevelFlow = &flow_;
    }
    // Counts the config task's direct children by walking the sibling chain from its first child.
    static int32_t Children(const HumanAIConfig* c) {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(&c->tQTask); t; t = QTask_GetNextSibling(t)) ++n;
        return n;
    }

    QTask* holder_ = nullptr;
    LevelFlow flow_{};
    // Captured when the fixture is constructed, before SetUp or Playing can change the global.
    LevelFlow* savedFlow_ = LevelFlow_ptLevelFlow;
};

TEST_F(HumanAIConfigTest, AFileWithOneItemKeepsItAndTheRestAreBuiltIn) {
    const std::string text = std::string(kDeclare) +
                             "Task_New(-1, \"HumanAIConfigItem\", \"\", \"HUMANAI_TYPE_C2_TOUGH_SOLDIER\", 1, 77);\n";
    HumanAIConfig* c = Load(text.c_str());
    ASSERT_NE(c, nullptr);
    // Nine children: one for each AI type slot and one for each difficulty scale, whether it came
    // from the file or was built in.
    EXPECT_EQ(Children(c), 9);
    EXPECT_TRUE(g_warnings.empty());
    const char* const types[] = {"HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER",
                                 "HUMANAI_TYPE_C2_NORMAL_SOLDIER", "HUMANAI_TYPE_C2_TOUGH_SOLDIER",
                                 "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};
    for (int32_t i = 0; i < HUMANAICONFIG_TYPES; ++i) {
        const HumanAIConfigItem* item = c->aptType[i];
        ASSERT_NE(item, nullptr) << i;
        EXPECT_STREQ(item->zAIType, types[i]);
        EXPECT_EQ(item->nIndex, i);
        EXPECT_EQ(item->isBaseData, 1);
        // Built-in types start at 50. Slot 3 is HUMANAI_TYPE_C2_TOUGH_SOLDIER, the one item the
        // file gives, so only it holds the file's 77.
        EXPECT_EQ(item->fMinRangeAccuracy, i == 3 ? 77.0f : 50.0f) << i;
        // Values a file's item leaves out are not those of an AI type: the
        // file gives its kind only after the item is made.
        if (i != 3) {
            EXPECT_EQ(item->fDetectionToAttackTime, 2.0f) << i;
        }
    }
    // The file's item is the first child; the built ones follow it.
    EXPECT_EQ(&c->aptType[3]->tQTask, QTask_GetFirstChild(&c->tQTask));
    // Each difficulty scale is built in with a name formed from the difficulty's name, an index
    // equal to that difficulty, isBaseData 0, multipliers of 1.0 and 0.5 and an empty accuracy
    // text.
    for (int32_t d = 0; d < HUMANAICONFIG_SCALES; ++d) {
        const HumanAIConfigItem* scale = c->aptScale[d];
        ASSERT_NE(scale, nullptr) << d;
        EXPECT_EQ(std::string(scale->zAIType), "DIFF_SCALE_" + std::string(Config_GetDifficultyName(d)));
        EXPECT_EQ(scale->nIndex, d);
        EXPECT_EQ(scale->isBaseData, 0);
        EXPECT_EQ(scale->fMinRangeAccuracy, 1.0f);
        EXPECT_EQ(scale->fDetectionToAttackTime, 0.5f);
        EXPECT_STREQ(scale->zAccuracyValues, "");
    }
}

TEST_F(HumanAIConfigTest, ItemsThatFitNoSlotAreLeftOutWithAWarning) {
    const std::string text =
        std::string(kDeclare) +
        "Task_New(-1, \"HumanAIConfigItem\", \"\", \"HUMANAI_TYPE_C1_NORMAL_SOLDIER\", 1, 11);\n"
        "Task_New(-1, \"HumanAIConfigItem\", \"\", \"HUMANAI_TYPE_C1_NORMAL_SOLDIER\", 1, 12);\n"
        "Task_New(-1, \"HumanAIConfigItem\", \"\", \"7\", 1, 13);\n"
        "Task_New(-1, \"HumanAIConfigItem\", \"\", \"DIFF_SCALE_GD_3 + 1\", 0, 14);\n"
        "Task_New(-1, \"HumanAIConfigItem\", \"\", \"-1\", 0, 15);\n"
        "Task_New(-1, \"HumanAIConfig\", \"\");\n";
    HumanAIConfig* c = Load(text.c_str());
    ASSERT_NE(c, nullptr);
    // Four of the file's lines draw a warning. The config line itself adds no scale or type slot.
    EXPECT_EQ(g_warnings.size(), 4u);
    // The later item of the same index wins; the others are built in.
    EXPECT_EQ(c->aptType[0]->fMinRangeAccuracy, 12.0f);
    for (int32_t i = 1; i < HUMANAICONFIG_TYPES; ++i) EXPECT_EQ(c->aptType[i]->fMinRangeAccuracy, 50.0f);
    // The items named by numbers or by a scale expression fill no scale slot, so every scale keeps
    // its built-in 1.0.
    for (const HumanAIConfigItem* scale : c->aptScale) EXPECT_EQ(scale->fMinRangeAccuracy, 1.0f);
}

TEST_F(HumanAIConfigTest, WithoutAFileEveryItemIsBuiltIn) {
    HumanAIConfig* c = Load(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Children(c), 9);
    for (const HumanAIConfigItem* item : c->aptType) {
        // With no file, every type slot gets the same built-in accuracy curve text, animation
        // speed and combat view length.
        EXPECT_STREQ(item->zAccuracyValues, "50%, 26%, 14%, 9%, 7%, 5%");
        EXPECT_EQ(item->fAnimSpeed, 1.0f);
        EXPECT_EQ(item->fCombatView1Length, 100.0f);
    }
    EXPECT_TRUE(g_warnings.empty());
    // Deleting the config forgets it.
    QTask_Delete(&c->tQTask);
    EXPECT_EQ(HumanAIConfig_GetHumanAIConfigQTask(), nullptr);
}

TEST_F(HumanAIConfigTest, AccuracyFactorsAreFlatWhereTheCurveIsUndefined) {
    const struct {
        float a, b, r0, r1;
        float expected;
    } cases[] = {
        {50, 10, 0, 204800, std::pow(0.2f, 1.0f / 204800.0f)},
        {50, 10, 100, 100, 1.0f},    // equal ranges
        {50, 10, 200, 100, 1.0f},    // reversed
        {0, 10, 0, 100, 1.0f},       // nothing to start from
        {-5, 10, 0, 100, 1.0f},
        {10, -5, 0, 100, 1.0f},      // no real power
        {10, 0, 0, 100, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(HumanAIConfig_CalculateAccuracyFactor(c.a, c.b, c.r0, c.r1), c.expected)
            << c.a << " " << c.b << " " << c.r0 << " " << c.r1;
    // Equal ranges: min below the range, med from it on; never NaN.
    const float f = HumanAIConfig_CalculateAccuracyFactor(0.5f, 0.1f, 4096, 4096);
    for (float d : {0.0f, 2048.0f, 4096.0f, 90000.0f}) {
        const float a = HumanAIConfig_CalculateAccuracy(0.5f, 0.1f, 4096, 4096, f, f, d);
        EXPECT_FALSE(std::isnan(a)) << d;
        EXPECT_FLOAT_EQ(a, d < 4096 ? 0.5f : 0.1f) << d;
    }
    // The curve beyond the maximum range stays at its end.
    const float f2 = HumanAIConfig_CalculateAccuracyFactor(0.1f, 0.05f, 204800, 409600);
    // Past the medium range the accuracy falls from 0.1 by f2 per unit. f2 is 0.5^(1/204800), so
    // 204800 units take it to 0.05 at the maximum range.
    const float end = HumanAIConfig_CalculateAccuracy(0.5f, 0.1f, 204800, 409600, 1, f2, 409600);
    EXPECT_NEAR(end, 0.05f, 0.0005f);
    EXPECT_EQ(HumanAIConfig_CalculateAccuracy(0.5f, 0.1f, 204800, 409600, 1, f2, 900000), end);
}

TEST_F(HumanAIConfigTest, AnAgentTakesItsTypeScaledByTheDifficulty) {
    HumanAIConfig* c = Load(nullptr);
    ASSERT_NE(c, nullptr);
    Playing(0);
    HumanAISettings s{};
    HumanDamage damage{};
    // Type 2 is scaled by the profile of difficulty 0, and the agent's damage record is filled in
    // as well.
    HumanAIConfig_SetAISettingsFromConfig(&s, 2, &damage);
    // Accuracies are kept as 0 to 100 in the config and as fractions in the settings: the built-in
    // 50 becomes 0.5.
    EXPECT_FLOAT_EQ(s.fMinRangeAccuracy, 0.5f);
    EXPECT_FLOAT_EQ(s.fMedRangeAccuracy, 0.1f);
    EXPECT_FLOAT_EQ(s.fMaxRangeAccuracy, 0.05f);
    EXPECT_FLOAT_EQ(s.fAccuracyMedRange, 204800.0f);
    EXPECT_FLOAT_EQ(s.fAccuracyMaxRange, 409600.0f);
    // Factor 1 runs from the minimum to the medium accuracy, 0.1 / 0.5 = 0.2, over the 204800
    // units between them. Factor 2 runs from medium to maximum, 0.05 / 0.1 = 0.5, over the next
    // 204800.
    EXPECT_FLOAT_EQ(s.fAccuracyFactor1, std::pow(0.2f, 1.0f / 204800.0f));
    EXPECT_FLOAT_EQ(s.fAccuracyFactor2, std::pow(0.5f, 1.0f / 204800.0f));
    EXPECT_FLOAT_EQ(s.fMinFireInterval, 9.0f);
    EXPECT_FLOAT_EQ(s.fDetectionToAttackTime, 30.0f);
    EXPECT_FLOAT_EQ(s.fGrenadeTimer, 120.0f);
    // The view angle is held in degrees in the config and in radians in the settings.
    EXPECT_FLOAT_EQ(s.fCombatView1Alpha, 30.0f * REAL32_PI / 180.0f);
    EXPECT_FLOAT_EQ(s.fCombatView1Length, 409600.0f);
    EXPECT_FLOAT_EQ(s.fDetectionTimeDistanceFactor, 0.1f);
    EXPECT_FLOAT_EQ(s.fHitPoints, 1.0f);
    EXPECT_FLOAT_EQ(damage.vMaxDamage, 1.0f);
    EXPECT_FLOAT_EQ(s.fAnimSpeed, 1.0f);

    // Clamps, each applied to a fresh copy of the built-in values.
    const struct {
        const char* zName;
        void (*edit)(HumanAIConfig*);
        float HumanAISettings::*field;
        float expected;
    } cases[] = {
        {"a scale's AnimSpeed 0.5", [](HumanAIConfig* k) { k->aptScale[1]->fAnimSpeed = 0.5f; },
         &HumanAISettings::fAnimSpeed, 0.8f},
        {"AnimSpeed 2", [](HumanAIConfig* k) { k->aptType[2]->fAnimSpeed = 2.0f; }, &HumanAISettings::fAnimSpeed,
         1.2f},
        {"MaxRangeAccuracy 0", [](HumanAIConfig* k) { k->aptType[2]->fMaxRangeAccuracy = 0.0f; },
         &HumanAISettings::fMaxRangeAccuracy, 0.0f},
        {"MinRangeAccuracy 0", [](HumanAIConfig* k) { k->aptType[2]->fMinRangeAccuracy = 0.0f; },
         &HumanAISettings::fMinRangeAccuracy, 0.01f},
        {"a scale's GrenadeTimer 3 is not applied", [](HumanAIConfig* k) { k->aptScale[1]->fGrenadeTimer = 3.0f; },
         &HumanAISettings::fGrenadeTimer, 120.0f},
        {"DetectionTimeDistanceFactor 7", [](HumanAIConfig* k) { k->aptType[2]->fDetectionTimeDistanceFactor = 7; },
         &HumanAISettings::fDetectionTimeDistanceFactor, 1.0f},
        {"AccuracyMedRange 0", [](HumanAIConfig* k) { k->aptType[2]->fAccuracyMedRange = 0.0f; },
         &HumanAISettings::fAccuracyMedRange, 1.0f},
    };
    Playing(1);
    for (const auto& k : cases) {
        // Each case starts from a newly loaded config, so an edit made by one case cannot leak
        // into the next.
        QTask_Delete(&HumanAIConfig_GetHumanAIConfigQTask()->tQTask);
        HumanAIConfig* fresh = Load(nullptr);
        k.edit(fresh);
        HumanAISettings t{};
        // A null damage pointer is allowed: only the settings are written.
        HumanAIConfig_SetAISettingsFromConfig(&t, 2, nullptr);
        // Results below 0.8 or above 1.2 are clamped to that range. MinRangeAccuracy is kept at
        // 0.01 or more and a zero medium range is raised to 1, while a maximum accuracy of 0 stays
        // 0.
        EXPECT_FLOAT_EQ(t.*k.field, k.expected) << k.zName;
        EXPECT_FALSE(std::isnan(t.fAccuracyFactor1) || std::isnan(t.fAccuracyFactor2)) << k.zName;
    }
}

TEST_F(HumanAIConfigTest, WithoutALevelFlowOrAnItemTheTuningStays) {
    ASSERT_NE(Load(nullptr), nullptr);
    Playing(0);
    HumanAISettings s{};
    s.fAnimSpeed = 3.0f;
    // Type indices -1 and 6 fall outside the type slots, so these calls must leave the settings
    // untouched.
    for (int32_t type : {-1, 6}) HumanAIConfig_SetAISettingsFromConfig(&s, type, nullptr);
    flow_.eDifficulty = 3;
    HumanAIConfig_SetAISettingsFromConfig(&s, 0, nullptr);
    // With no level flow there is no difficulty to scale by, and the settings keep the 3.0 set
    // above. Any call that applied a type would have set fAnimSpeed within its clamp instead.
    LevelFlow_ptLevelFlow = nullptr;
    HumanAIConfig_SetAISettingsFromConfig(&s, 0, nullptr);
    EXPECT_EQ(s.fAnimSpeed, 3.0f);
}

}  // namespace
