// Ambient areas: the noise query, the name list, the fades while a
// microphone moves about the box, and the sample mission's noisy yard.
#include "objects/ambientarea.h"

#include <gtest/gtest.h>

#include <string>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "game/flow.h"
#include "level/parameterlist.h"
#include "presentation/microphone.h"
#include "presentation/soundsys.h"
#include "common/units.h"

namespace {


class AmbientAreaTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        Flow_New(nullptr);  // the logic frequency the fades step by
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        mic_ = Microphone_New(root_, nullptr, &camera_, &orientation_, &sector_);
    }
    void TearDown() override {
        QTask_Delete(root_);
        QTask_Delete(FlowClock_GetQTask());
        ChainFixture::TearDown();
    }
    static void Update(QTask* task) {
        int32_t loading = 1;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    }
    // A 2 m x 2 m x 2 m box (half sizes 1 m) at the origin with 10 m of falloff.
    AmbientArea* NewArea(float noise = 0.0f, Real64x3 at = {0, 0, 0}) {
        QTask* task = AmbientArea_New(root_);
        auto* a = reinterpret_cast<AmbientArea*>(task);
        a->vPosition = at;
        a->fNoiseLevel = noise;
        Update(task);
        return a;
    }
    // Moves the microphone to the point (metres) and ticks the area.
    void Listen(AmbientArea* a, double x, double y = 0.0, double z = 0.0) {
        camera_ = Real64x3{x * M, y * M, z * M};
        QTask_TriggerQTaskEventNoContext(mic_, QTASK_EVENT_RUN);
        AmbientArea_Listen(&a->tQTask, mic_);
    }

    QTask* root_ = nullptr;
    QTask* mic_ = nullptr;
    Real64x3 camera_{0, 0, 0};
    Real32x9 orientation_{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    int32_t sector_ = 0;
};

TEST_F(AmbientAreaTest, NoiseIsTheLargestLevelOfTheAreasAroundThePointAndAtMostOne) {
    const Real64x3 centre{0, 0, 0};
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&centre), 0.0f) << "no area";
    AmbientArea* quiet = NewArea(0.0f);
    NewArea(0.25f);
    NewArea(1.5f, {20 * M, 0, 0});
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&centre), 0.25f);
    const struct {
        const char* what;
        Real64x3 at;
        float noise;
    } cases[] = {
        {"inside the box", {0.5 * M, 0, 0}, 0.25f},
        {"just inside the falloff", {-10.9 * M, 0, 0}, 0.25f},
        {"at the falloff's end", {-11 * M, 0, 0}, 0.0f},
        {"where both reach, the larger, held to 1", {10 * M, 0, 0}, 1.0f},
        {"the loud area alone", {25 * M, 0, 0}, 1.0f},
        {"beyond both", {0, 0, -12 * M}, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&c.at), c.noise) << c.what;
    // Raised in the editor, the quiet area joins the list; lowered again it leaves.
    quiet->fNoiseLevel = 0.75f;
    Update(&quiet->tQTask);
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&centre), 0.75f);
    quiet->fNoiseLevel = 0.0f;
    Update(&quiet->tQTask);
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&centre), 0.25f);
}

TEST_F(AmbientAreaTest, ALongSoundDefListKeepsEightNamesOfAtMost31Characters) {
    QTask* task = AmbientArea_New(root_);
    auto* a = reinterpret_cast<AmbientArea*>(task);
    std::string list;
    for (int32_t i = 0; i < 10; ++i) list += std::string(i == 2 ? 40 : 20, static_cast<char>('a' + i)) + (i % 2 ? ";" : ", ");
    list.resize(255, ' ');
    const Real64x3 at{0, 0, 0}, size{1, 1, 1};
    const Real32x9 axes{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    AmbientArea_SetParameters(task, &at, &axes, &size, 10.0, list.c_str());
    Update(task);
    ASSERT_EQ(a->nNames, AMBIENTAREA_MAX_NAMES);
    EXPECT_EQ(std::string(a->azNames[0]), std::string(20, 'a'));
    EXPECT_EQ(std::string(a->azNames[2]), std::string(31, 'c'));
    EXPECT_EQ(std::string(a->azNames[7]), std::string(20, 'h'));
}

TEST_F(AmbientAreaTest, TheVolumeFadesInInsideFollowsTheFalloffAndDropsBeyondIt) {
    AmbientArea* a = NewArea();
    Listen(a, 1.0);  // on the box surface: inside
    EXPECT_DOUBLE_EQ(a->fTargetVolume, 1.0);
    EXPECT_NEAR(a->fVolume, 1.0 / 21.0, 1e-12) << "two thirds of a second at 30 ticks";
    for (int32_t i = 0; i < 30; ++i) Listen(a, 0.0);
    EXPECT_DOUBLE_EQ(a->fVolume, 1.0);
    Listen(a, 6.0);  // 5 m into the 10 m falloff
    EXPECT_DOUBLE_EQ(a->fTargetVolume, 0.5);
    EXPECT_DOUBLE_EQ(a->fVolume, 0.5);
    Listen(a, 11.0);  // the falloff's end
    EXPECT_DOUBLE_EQ(a->fTargetVolume, 0.0);
    EXPECT_DOUBLE_EQ(a->fVolume, 0.0);
    // A building rule fades out instead of cutting.
    for (int32_t i = 0; i < 30; ++i) Listen(a, 0.0);
    a->isOutsideBuildings = 0;
    Listen(a, 0.0);
    EXPECT_NEAR(a->fVolume, 20.0 / 21.0, 1e-12);
    // Without names nothing starts, yet the volume keeps fading.
    EXPECT_EQ(QTask_GetFirstChild(&a->tQTask), nullptr);
}

using AmbientAreaLevelTest = vaq2test::SampleGameFixture;

TEST_F(AmbientAreaLevelTest, TheSampleYardIsNoisyOnTheServer) {
    const Real64x3 yard{0, 0, 0}, far{100 * M, 0, 0};
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&yard), 0.5f);
    EXPECT_FLOAT_EQ(AmbientArea_GetNoiseLevelAtPosition(&far), 0.0f);
}

}  // namespace
