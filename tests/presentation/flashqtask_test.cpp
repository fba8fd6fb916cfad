// Light flashes: keyframe steps, restart, the end with the light, the pool.
#include "presentation/flashqtask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/chain_fixture.h"
#include "presentation/dyncubelight.h"
#include "world/world.h"

namespace {

// Each test gets a fresh world. It is made after the chain fixture's setup and deleted before its
// teardown, so the flashes' lights have a world for the whole test.
class FlashTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
    }
    void TearDown() override {
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // Every flash sits at (100, 200, 300) with no parent. The key count is the vector's size, so
    // an empty table would pass a count of 0.
    QTask* New(const std::vector<FlashKeyframe>& keys) {
        const Real64x3 at{100, 200, 300};
        return FlashQTask_New(nullptr, world_, &at, keys.data(), static_cast<int32_t>(keys.size()));
    }
    // Reads the radius through the flash's ptLight, cast to a point light, so each check sees the
    // value the light holds after the latest tick.
    static float Radius(QTask* flash) {
        return reinterpret_cast<PointlightDynCubeObj*>(FlashQTask_Get(flash)->ptLight)->fRadius;
    }
    // One RUN event is one tick of the flash.
    static void Run(QTask* flash) { QTask_TriggerQTaskEventNoContext(flash, QTASK_EVENT_RUN); }

    World* world_ = nullptr;
};

}  // namespace

TEST_F(FlashTest, RunsThroughItsKeysThenEndsWithItsLight) {
    // A key reads as red, green, blue, ticks and radius. Key 0 lasts 3 ticks and steps toward key
    // 1, the last key, whose 0 ticks end the flash.
    const std::vector<FlashKeyframe> keys = {{1, 1, 1, 3, 4}, {0, 0, 0, 0, 0}};
    const int32_t lights = DynCubeLight_GetNumPointlights();
    const int32_t tasks = QTask_GetNumberOfQTasks();
    QTask* f = New(keys);
    // Creating the flash adds one point light, and it shows key 0's radius before any tick.
    EXPECT_EQ(DynCubeLight_GetNumPointlights(), lights + 1);
    EXPECT_FLOAT_EQ(Radius(f), 4.0f);
    // The first run still shows key 0, and each later run moves a third of the way. The radius
    // goes 4, then 4 - 4/3 = 8/3, then 4/3, then key 1's 0. Red falls 1, 2/3, 1/3, 0 the same way.
    const float radii[] = {4.0f, 8.0f / 3, 4.0f / 3, 0.0f};
    const float reds[] = {1.0f, 2.0f / 3, 1.0f / 3, 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
        Run(f);
        EXPECT_NEAR(Radius(f), radii[i], 1e-5f) << i;
        const auto* light = reinterpret_cast<PointlightDynCubeObj*>(FlashQTask_Get(f)->ptLight);
        EXPECT_NEAR(light->vColour.x, reds[i], 1e-5f) << i;
    }
    Run(f);  // the fifth run ends it
    // Ending removes both the light and the task, so both counts return to their values from
    // before New.
    EXPECT_EQ(DynCubeLight_GetNumPointlights(), lights);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), tasks);
}

TEST_F(FlashTest, MinusOneOnTheLastKeyStartsAgain) {
    // Ticks of -1 on the last key loop the table, so this flash never ends and the test deletes it
    // itself.
    const std::vector<FlashKeyframe> keys = {{1, 1, 1, 3, 4}, {0, 0, 0, -1, 0}};
    QTask* f = New(keys);
    std::vector<float> seen;
    for (int32_t i = 0; i < 7; ++i) {
        Run(f);
        seen.push_back(Radius(f));
    }
    // The restart tick keeps the last values, then key 0 shows again.
    const float expected[] = {4.0f, 8.0f / 3, 4.0f / 3, 0.0f, 0.0f, 4.0f, 8.0f / 3};
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-5f) << i;
    QTask_Delete(f);
}

TEST_F(FlashTest, AKeyOfNoTicksBeforeTheLastJumpsOn) {
    // Key 0 has 0 ticks, and key 1, which is not the last, has -5. The isfinite check shows that
    // no step is built from such a count.
    const std::vector<FlashKeyframe> keys = {{1, 0, 0, 0, 4}, {0, 1, 0, -5, 8}, {0, 0, 1, 0, 0}};
    QTask* f = New(keys);
    // Each shows its start key for one tick, without steps.
    const float radii[] = {4.0f, 8.0f};
    for (float r : radii) {
        Run(f);
        EXPECT_TRUE(std::isfinite(Radius(f)));
        EXPECT_FLOAT_EQ(Radius(f), r);
    }
    const int32_t lights = DynCubeLight_GetNumPointlights();
    // The third run reaches the last key, whose 0 ticks end the flash and free its light.
    Run(f);
    EXPECT_EQ(DynCubeLight_GetNumPointlights(), lights - 1);
}

TEST_F(FlashTest, TheThirdFlashComesFromTheHeapAndSetPosMovesTheLightNextRun) {
    const std::vector<FlashKeyframe> keys = {{1, 1, 1, 2, 4}, {0, 0, 0, -1, 0}};
    // Made back to back, the first two flashes are marked pooled and the third is not.
    // QTask_Delete must release both kinds.
    QTask* a = New(keys);
    QTask* b = New(keys);
    QTask* c = New(keys);
    EXPECT_EQ(a->isPooled, 1);
    EXPECT_EQ(b->isPooled, 1);
    EXPECT_EQ(c->isPooled, 0);
    const Real64x3 to{5000, 6000, 7000};
    // SetPos does not move the light at once: it stays at x 100 until the next run.
    FlashQTask_SetPos(a, &to);
    QObj* light = &reinterpret_cast<PointlightDynCubeObj*>(FlashQTask_Get(a)->ptLight)->tDynCubeObj.tQObj;
    EXPECT_EQ(light->vPosition.x, 100.0);
    Run(a);
    EXPECT_EQ(light->vPosition.x, 5000.0);
    // A table of one key only restarts: its light never moves.
    const std::vector<FlashKeyframe> one = {{1, 1, 1, -1, 4}};
    QTask* d = New(one);
    FlashQTask_SetPos(d, &to);
    for (int32_t i = 0; i < 3; ++i) Run(d);
    EXPECT_EQ(reinterpret_cast<PointlightDynCubeObj*>(FlashQTask_Get(d)->ptLight)->tDynCubeObj.tQObj.vPosition.x, 100.0);
    QTask_Delete(d);
    for (QTask* t : {a, b, c}) QTask_Delete(t);
}
