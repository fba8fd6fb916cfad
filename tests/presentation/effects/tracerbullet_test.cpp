// Tracer bullets: which shots get one, the ribbon's frame, the flight and its
// end, and when a flying tracer is drawn.
#include "presentation/effects/tracerbullet.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/view_camera.h"
#include "foundation/qreference.h"
#include "presentation/sortrender.h"
#include "presentation/effects/effects_fixture.h"
#include "common/units.h"

namespace effectstest {
namespace {


class TracerTest : public EffectsTest {
protected:
    QTask* New(Real64x3 from, Real64x3 to, float speed) {
        QTask* t = Tracerbullet_New(nullptr, nullptr, 0, &from, &to, speed);
        if (t) refs_.push_back(QTask_NewQTaskRef(t));
        return t;
    }
    void TearDown() override {
        for (QReference* r : refs_) {
            QTask_Delete(QReference_GetQTask(r));
            QTask_DeleteQTaskRef(r);
        }
        EffectsTest::TearDown();
    }
    static bool Alive(QTask* t, QReference* r) { return QReference_GetQTask(r) == t; }
    std::vector<QReference*> refs_;
};

TEST_F(TracerTest, ShotsOfNoLengthOrNoSpeedGetNoTracer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Real64x3 from, to;
        float speed;
    } cases[] = {
        {{5, 5, 5}, {5, 5, 5}, 300.0f},   // start equal to end
        {{0, 0, 0}, {100 * M, 0, 0}, 0.0f},    // would never arrive
        {{0, 0, 0}, {100 * M, 0, 0}, -300.0f},
        {{0, 0, 0}, {100 * M, 0, 0}, nan},
        {{0, 0, 0}, {inf, 0, 0}, 300.0f},  // would never arrive either
        {{0, 0, 0}, {nan, 0, 0}, 300.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(New(c.from, c.to, c.speed), nullptr) << c.speed << " " << c.to.x;
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

TEST_F(TracerTest, TheRibbonLiesAlongTheShotWithItsSideLevel) {
    const struct {
        Real64x3 to;
        Real32x3 side, up;
    } cases[] = {
        {{0, 50 * M, 0}, {1, 0, 0}, {0, 0, 1}},
        {{50 * M, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 0, 50 * M}, {1, 0, 0}, {0, 1, 0}},  // straight up
        {{0, 0, -50 * M}, {1, 0, 0}, {0, -1, 0}},  // straight down
    };
    for (const auto& c : cases) {
        QTask* t = New({0, 0, 0}, c.to, 300.0f);
        ASSERT_NE(t, nullptr);
        const Real32x9& m = Tracerbullet_Get(t)->tOrientation;
        EXPECT_NEAR(m.m00, c.side.x, 1e-6f) << c.to.z;
        EXPECT_NEAR(m.m10, c.side.y, 1e-6f) << c.to.z;
        EXPECT_NEAR(m.m20, c.side.z, 1e-6f) << c.to.z;
        EXPECT_NEAR(m.m02, c.up.x, 1e-6f) << c.to.z;
        EXPECT_NEAR(m.m12, c.up.y, 1e-6f) << c.to.z;
        EXPECT_NEAR(m.m22, c.up.z, 1e-6f) << c.to.z;
        EXPECT_NEAR(m.m01 * 50 * M, c.to.x, 1e-3) << "the second column is the flight";
        EXPECT_NEAR(m.m21 * 50 * M, c.to.z, 1e-3);
        EXPECT_EQ(Tracerbullet_Get(t)->vLength, 50 * 4096.0f);
    }
}

TEST_F(TracerTest, ATracerFliesItsLengthAndGoesInTheTickItArrives) {
    // 60 m/s is 8192 units a tick: 20 m take exactly ten ticks.
    QTask* t = New({1000, 2000, 3000}, {1000, 2000 + 20 * M, 3000}, 60.0f);
    ASSERT_NE(t, nullptr);
    QReference* ref = refs_.back();
    Tracerbullet* b = Tracerbullet_Get(t);
    EXPECT_EQ(b->vSpeed, 8192.0f);
    EXPECT_TRUE(InManualList(t));
    ASSERT_NE(b->ptPolyList, nullptr);
    EXPECT_EQ(b->ptPolyList->ptParent, t);
    EXPECT_EQ(PolyListDynCubeObj_Get(b->ptPolyList)->nPolygons, 4);
    EXPECT_EQ(PolyListDynCubeObj_Get(b->ptPolyList)->isManual, 0);
    Run(t, 9);
    ASSERT_TRUE(Alive(t, ref));
    EXPECT_DOUBLE_EQ(b->tPos.y, 2000 + 9 * 8192.0);
    EXPECT_DOUBLE_EQ(b->tDynCubeObj.tQObj.vPosition.y, 2000 + 8 * 8192.0) << "the tail at the start of the tick";
    EXPECT_EQ(b->tDynCubeObj.tQObj.fRadius, 4096.0f);
    Run(t);
    EXPECT_FALSE(Alive(t, ref));
    EXPECT_FALSE(InManualList(t)) << "gone from the world's manual objects";
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

class TracerDrawTest : public TracerTest {
protected:
    void SetUp() override {
        TracerTest::SetUp();
        list_ = SortRender_NewList(64);
        SortRender_SetActiveList(list_);
    }
    void TearDown() override {
        SortRender_SetActiveList(nullptr);
        SortRender_DeleteList(list_);
        TracerTest::TearDown();
    }
    // Ticks the tracer while it lives, entering it once a tick; the ticks in
    // which it queued its ribbon.
    std::vector<int32_t> FlyAndDraw(QTask* t, QReference* ref) {
        std::vector<int32_t> drawn;
        for (int32_t tick = 0; Alive(t, ref) && tick < 1000; ++tick) {
            const int32_t before = list_->nCount;
            QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
            if (list_->nCount > before) drawn.push_back(tick);
            Run(t);
        }
        return drawn;
    }
    SortList* list_ = nullptr;
};

TEST_F(TracerDrawTest, AShotUnderTenMetresIsNeverDrawnAndALongerOneAfterItsFirstTen) {
    vaq2test::ViewCamera camera;  // at the origin looking along +y
    // 1 m a tick.
    QTask* shortShot = New({0, 5 * M, 0}, {0, 14.9 * M, 0}, 30.0f);
    ASSERT_NE(shortShot, nullptr);
    EXPECT_TRUE(FlyAndDraw(shortShot, refs_.back()).empty());
    QTask* longShot = New({0, 5 * M, 0}, {0, 25 * M, 0}, 30.0f);
    ASSERT_NE(longShot, nullptr);
    const std::vector<int32_t> drawn = FlyAndDraw(longShot, refs_.back());
    EXPECT_EQ(drawn, (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST_F(TracerDrawTest, ARibbonCrossingTheCameraPlaneIsSkippedWhenItsBackEndWouldLandInView) {
    vaq2test::ViewCamera camera;
    // Flying toward the camera from 12 m ahead: after 10 m the tail is 2 m
    // ahead and the head 13 m behind, straight through the screen's centre.
    QTask* t = New({0, 12 * M, 0}, {0, -30 * M, 0}, 30.0f);
    ASSERT_NE(t, nullptr);
    Run(t, 10);
    const int32_t before = list_->nCount;
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(list_->nCount, before);
    // Passing beside the camera: the tail 2 m ahead, the head 5 m behind and
    // 15 m off to the side, which lands far outside the view.
    QTask* side = New({-2 * M, 2 * M, 0}, {-200 * M, -100 * M, 0}, 300.0f);
    ASSERT_NE(side, nullptr);
    Tracerbullet_Get(side)->vTravelled = 11 * 4096.0f;
    QTask_TriggerQTaskEvent(side, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(list_->nCount, before + 1);
}

}  // namespace
}  // namespace effectstest
