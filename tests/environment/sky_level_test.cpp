// The sample mission's sun and sky as a dedicated server loads them: the sun
// stands at time 0 and stays there, the clouds scroll with the level's ticks.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "environment/dirlighttask.h"
#include "environment/flatsky.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "presentation/skydome.h"

namespace {

using SkyLevelTest = vaq2test::SampleGameFixture;

TEST_F(SkyLevelTest, TheSunStaysAtTimeZeroAndTheCloudsScroll) {
    ASSERT_EQ(DirlightQTask_GetNumDirlights(), 1);
    const Dirlight* sun = DirlightQTask_GetDirlight(0);
    EXPECT_EQ(sun->fCurrentTime, 0.0f);
    EXPECT_FLOAT_EQ(sun->fFirstKeyframeTime, 6.0f);
    EXPECT_FLOAT_EQ(sun->fLastKeyframeTime, 18.0f);
    // Before the first keyframe the first one holds.
    EXPECT_FLOAT_EQ(sun->vFrontColour.y, 0.9f);
    EXPECT_NEAR(sun->vDirection.z, 0.4794255f, 1e-5f);  // sin 0.5
    EXPECT_EQ(sun->ptLightsource, nullptr);  // nothing draws: no light record
    EXPECT_EQ(SkyDome_GetDirlight(), nullptr);

    QTask* dynamic = Level_GetDynamicQTask();
    QTask* sky = QTask_GetFirstChildOfType(dynamic, FlatSky_GetQTaskType());
    ASSERT_NE(sky, nullptr);
    EXPECT_FLOAT_EQ(reinterpret_cast<FlatSky*>(sky)->fFogAmount, 0.5f);
    const auto* layer = reinterpret_cast<const FlatLayer*>(QTask_GetFirstChildOfType(sky, FlatSkyLayer_GetQTaskType()));
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->fXSpeed, 0.3f);
    EXPECT_STREQ(layer->zTextureFileName, "File not found");  // no texture in the sample data
    const float start = layer->fXOffset;
    for (int32_t k = 0; k < 5; ++k) QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);
    float want = start + 1.5f;
    want -= static_cast<float>(static_cast<int32_t>(want));
    EXPECT_NEAR(layer->fXOffset, want, 1e-5f);
    EXPECT_EQ(sun->fCurrentTime, 0.0f);
}

}  // namespace
