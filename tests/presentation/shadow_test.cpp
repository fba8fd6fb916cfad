// Blob shadows: intensity, colour, corners, growth and what the draw queues.
#include "presentation/shadow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/chain_fixture.h"
#include "models/magicobj.h"
#include "presentation/sortrender.h"
#include "world/world.h"

namespace {

// Height scale passed both to Shadow_New and to Shadow_CalcIntensity. The intensity cases below
// reach their 0.3 floor at 5/8 of it.
constexpr float kMaxHeight = 40960.0f;
// Full half-width of the decal. A grown shadow's corners are expected at plus or minus this value
// in x and y, and growth stops once fSize reaches it.
constexpr float kFullSize = 1843.2f;

class ShadowTest : public vaq2test::ChainFixture {
protected:
    // The world and the sort list are made active before Shadow_New, so the shadow has somewhere
    // to queue. The previous active world is saved so TearDown can put it back.
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
        saved_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        list_ = SortRender_NewList(16);
        SortRender_SetActiveList(list_);
        // The shadow is handed pointers to the fixture's fields, so tests steer it by changing
        // position_, visible2_ or height_ between calls.
        shadow_ = Shadow_New(nullptr, &position_, &velocity_, &visible1_, &visible2_, &height_, &normal_, kMaxHeight,
                             kFullSize, nullptr);
    }
    // Teardown runs in reverse order of setup. The shadow task goes first, then the list it queued
    // into, then the world.
    void TearDown() override {
        QTask_Delete(shadow_);
        SortRender_DeleteList(list_);
        World_ptActiveWorld = saved_;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // A draw is the magic-object enter event. The tests expect each draw to queue at most one item
    // on the active sort list.
    void Draw() { QTask_TriggerQTaskEvent(shadow_, MagicObj_GetMagicObjEnterEvent(), nullptr); }
    Shadow* S() { return Shadow_Get(shadow_); }

    World* world_ = nullptr;
    World* saved_ = nullptr;
    SortList* list_ = nullptr;
    QTask* shadow_ = nullptr;
    Real64x3 position_{1000, 2000, 300};
    Real32x3 velocity_{0, 0, 0};
    int32_t visible1_ = 1, visible2_ = 1;
    float height_ = 0.0f;
    Real32x3 normal_{0, 0, 1};
};

}  // namespace

// The cases fit 0.8 at height 0, falling by 0.4 per half of kMaxHeight. For example, kMaxHeight/2
// gives 0.8 - 0.4 = 0.4. The result is clamped below at 0.3, which is first reached at 5/8 (0.8 -
// 0.5). It is clamped above at 1.0, so -kMaxHeight gives 1.0 rather than 1.6.
TEST(ShadowIntensity, FadesWithHeightDownToAFloor) {
    const struct {
        float height, intensity;
    } cases[] = {{0, 0.8f},           {kMaxHeight / 2, 0.4f},  {kMaxHeight * 5 / 8, 0.3f},
                 {kMaxHeight, 0.3f},  {kMaxHeight * 3, 0.3f},  {-kMaxHeight, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(Shadow_CalcIntensity(c.height, kMaxHeight), c.intensity, 1e-6f) << c.height;
}

// The second triangle uses corners 1, 3 and 2. Together with the first it covers all four corners
// as one quad, and its middle vertex carries UV (1, 1).
TEST_F(ShadowTest, StartsFullyGrownWithATwoTriangleDecal) {
    EXPECT_FLOAT_EQ(S()->fSize, kFullSize);
    const PolyListDynCubeObj* p = PolyListDynCubeObj_Get(S()->ptPolyList);
    EXPECT_EQ(p->nPolygons, 2);
    EXPECT_EQ(p->nRenderFlags, POLYLIST_RENDER_GROUND_DECAL);
    EXPECT_EQ(S()->atPolygon[1].aptVertex[0], &S()->avCorner[1]);
    EXPECT_EQ(S()->atPolygon[1].aptVertex[1], &S()->avCorner[3]);
    EXPECT_EQ(S()->atPolygon[1].aptVertex[2], &S()->avCorner[2]);
    EXPECT_FLOAT_EQ(S()->atPolygon[1].afU[1], 1.0f);
    EXPECT_FLOAT_EQ(S()->atPolygon[1].afV[1], 1.0f);
}

TEST_F(ShadowTest, DrawColoursLiftsAndQueuesTheQuad) {
    Shadow_SetLight(shadow_, 0.5f);
    Texture* blood = reinterpret_cast<Texture*>(uintptr_t{64});
    Shadow_ResetTexture(shadow_, blood);
    Draw();
    EXPECT_EQ(SortRender_GetActiveList()->nCount, 1);
    // At height 0 the intensity is 0.8, and the expected 0.4 per channel is 0.8 times the light
    // 0.5 set above.
    for (float c : {S()->vColour.x, S()->vColour.y, S()->vColour.z}) EXPECT_NEAR(c, 0.4f, 1e-6f);
    EXPECT_EQ(S()->atPolygon[0].ptTexture, blood);
    EXPECT_EQ(S()->atPolygon[1].ptTexture, blood);
    for (const Real32x3& c : S()->avCorner) {
        // The shadow starts fully grown, so every corner should be 10 units above the origin and
        // kFullSize out on both axes.
        EXPECT_NEAR(c.z, 10.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(c.x), kFullSize, 1e-2f);
        EXPECT_NEAR(std::fabs(c.y), kFullSize, 1e-2f);
    }
    // The decal's y comes straight from position_.y, which is 2000.
    EXPECT_EQ(PolyListDynCubeObj_GetPos(S()->ptPolyList)->y, 2000.0);

    // Without the grey flag the default colour fades with height.
    QTask* plain = Shadow_New(nullptr, &position_, nullptr, &visible1_, &visible2_, &height_, &normal_, kMaxHeight,
                              kFullSize, nullptr);
    // At half of kMaxHeight the intensity is 0.4, so the expected channel value is 0.9 × 0.4 =
    // 0.36.
    height_ = kMaxHeight / 2;
    QTask_TriggerQTaskEvent(plain, MagicObj_GetMagicObjEnterEvent(), nullptr);  // no velocity: drawn where it is
    EXPECT_NEAR(Shadow_Get(plain)->vColour.x, 0.9f * 0.4f, 1e-6f);
    EXPECT_EQ(PolyListDynCubeObj_GetPos(Shadow_Get(plain)->ptPolyList)->x, 1000.0);
    QTask_Delete(plain);
}

// The expected step 12.288 is kFullSize / 150, which matches the roughly 150 run ticks the loop
// below counts from size 0 to full.
TEST_F(ShadowTest, StretchingGrowsEveryTickEvenWhileHidden) {
    Shadow_StretchFromPoint(shadow_, 5.0f);
    EXPECT_FLOAT_EQ(S()->fSize, 0.0f);
    EXPECT_NEAR(S()->fGrowthStep, 12.288f, 1e-4f);
    // Hiding through visible2_ stops drawing, which leaves the queue count at 0 below, but it does
    // not stop growth.
    visible2_ = 0;
    int32_t ticks = 0;
    // The 1000-tick cap keeps the loop finite if growth never reaches full size.
    while (S()->fSize < kFullSize && ticks < 1000) {
        QTask_TriggerQTaskEventNoContext(shadow_, QTASK_EVENT_RUN);
        ++ticks;
        Draw();
    }
    EXPECT_NEAR(ticks, 150, 1);
    EXPECT_EQ(SortRender_GetActiveList()->nCount, 0);
    const float grown = S()->fSize;
    // One more run after reaching full size must leave fSize exactly unchanged, so growth stops at
    // kFullSize.
    QTask_TriggerQTaskEventNoContext(shadow_, QTASK_EVENT_RUN);
    EXPECT_EQ(S()->fSize, grown);  // no more growth once full
}
