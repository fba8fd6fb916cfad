// Sprite trails (opened by the test: the game does not): the type table, the
// item ring, ageing and the dropping of dead items, and the drawn sprites.
#include "presentation/effects/traildyncubeobj.h"

#include <gtest/gtest.h>

#include "common/view_camera.h"
#include "foundation/qreference.h"
#include "presentation/strip_recorder.h"
#include "presentation/viewport.h"
#include "presentation/effects/effects_fixture.h"

namespace effectstest {
namespace {

// Counts calls of the tick callback that NewType gives each type; SetUp resets it before each
// test.
int32_t g_ticks = 0;
void CountTick(QTask*) { ++g_ticks; }

class TrailTest : public EffectsTest {
protected:
    // The trail system is opened with room for two types, which the type-table test relies on.
    void SetUp() override {
        EffectsTest::SetUp();
        TrailDynCubeObj_Open(2);
        g_ticks = 0;
    }
    // Owned trails are deleted before the system closes, since they point into its type table.
    void TearDown() override {
        for (QTask* t : owned_) QTask_Delete(t);
        owned_.clear();
        TrailDynCubeObj_Close();
        EffectsTest::TearDown();
    }
    // The item size defaults to sizeof(TrailItem), and anything smaller is refused. The 7 passed
    // here reappears as each new item's anWord[0].
    static TrailType* NewType(int32_t capacity, int32_t isDeleteWhenEmpty = 0,
                              int32_t itemSize = static_cast<int32_t>(sizeof(TrailItem))) {
        return TrailDynCubeObj_NewType(4, capacity, itemSize, CountTick, TrailDynCubeObj_DefaultSpritefind, 7, 8,
                                       nullptr, 0.001f, 1.0f, 0.5f, 0.25f, isDeleteWhenEmpty, 0);
    }
    // ASSERT inside a void helper returns only from the helper, so a refused add fails the test
    // but does not stop it.
    static void Add(QTask* trail, double x) {
        const Real64x3 at{x, 0, 0};
        const Real32x3 still{0, 0, 0};
        ASSERT_NE(TrailDynCubeObj_AddTrailItem(trail, &at, &still), nullptr);
    }
    // Walks indices from 0 until GetItem returns null, giving x from the oldest item to the
    // newest.
    static std::vector<double> Xs(QTask* trail) {
        std::vector<double> xs;
        for (int32_t i = 0; TrailItem* item = TrailDynCubeObj_GetItem(trail, i); ++i) xs.push_back(item->tPos.x);
        return xs;
    }
};

// Deleting a type moves the last type into the freed slot. A TrailType pointer therefore names a
// slot: after deleting a, it shows b's capacity 5 at index 0.
TEST_F(TrailTest, TheTypeTableRefusesSmallItemsAndKeepsItsIndicesOnDeletion) {
    EXPECT_EQ(NewType(4, 0, static_cast<int32_t>(sizeof(TrailItem)) - 1), nullptr) << "items would overlap";
    TrailType* a = NewType(4);
    TrailType* b = NewType(5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(NewType(6), nullptr) << "the table holds two";
    EXPECT_EQ(b->nIndex, 1);
    TrailDynCubeObj_DeleteType(a);
    EXPECT_EQ(TrailDynCubeObj_GetNumTrailTypes(), 1);
    EXPECT_EQ(a->nCapacity, 5) << "the last type took the slot";
    EXPECT_EQ(a->nIndex, 0);
}

// A capacity of 3 takes three items and refuses a fourth. Removing the oldest frees a slot, and
// the next add wraps the ring, leaving nHead at 1 while the order 2, 3, 4 stays oldest first.
TEST_F(TrailTest, TheRingWrapsAndKeepsItsItemsInOrder) {
    TrailType* type = NewType(3);
    QTask* t = TrailDynCubeObj_New(nullptr, world_, type, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    owned_.push_back(t);
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
    Add(t, 1);
    Add(t, 2);
    Add(t, 3);
    const Real64x3 at{4, 0, 0};
    const Real32x3 still{0, 0, 0};
    EXPECT_EQ(TrailDynCubeObj_AddTrailItem(t, &at, &still), nullptr) << "full";
    TrailDynCubeObj_RemoveLastTrailItem(t);
    Add(t, 4);
    EXPECT_EQ(TrailDynCubeObj_Get(t)->nHead, 1) << "wrapped";
    EXPECT_EQ(Xs(t), (std::vector<double>{2, 3, 4}));
    const TrailItem* newest = TrailDynCubeObj_GetItem(t, 2);
    EXPECT_EQ(newest->anWord[0], 7);
    // Each item's age step is bounded between 1/1.999 and 1.
    EXPECT_GE(newest->vAgeStep, 1.0f / 1.999f);
    EXPECT_LE(newest->vAgeStep, 1.0f);
    // The trail registers at its newest item with a fixed radius.
    EXPECT_EQ(TrailDynCubeObj_Get(t)->tDynCubeObj.tQObj.vPosition.x, 4.0) << "registered at the newest item";
    EXPECT_EQ(TrailDynCubeObj_Get(t)->tDynCubeObj.tQObj.fRadius, TRAIL_REGISTER_RADIUS);
}

// The type deletes empty trails, so a reference watches whether the trail still exists. Dead items
// 1 and 2 drop, 3 stays as the last dead item before the live 4, and the dead newest item 5 stays
// too.
TEST_F(TrailTest, DeadItemsDropExceptTheLastBeforeALiveOne) {
    TrailType* type = NewType(8, 1);
    QTask* t = TrailDynCubeObj_New(nullptr, world_, type, nullptr, nullptr);
    QReference* ref = QTask_NewQTaskRef(t);
    for (int32_t i = 1; i <= 5; ++i) Add(t, i);
    TrailDynCubeObj_GetItem(t, 0)->isAlive = 0;
    TrailDynCubeObj_GetItem(t, 1)->isAlive = 0;
    TrailDynCubeObj_GetItem(t, 2)->isAlive = 0;
    TrailDynCubeObj_GetItem(t, 4)->isAlive = 0;
    for (int32_t i = 0; i < 5; ++i) TrailDynCubeObj_GetItem(t, i)->vAge = -100.0f;  // no ageing out yet
    Run(t);
    EXPECT_EQ(Xs(t), (std::vector<double>{3, 4, 5})) << "item 3 starts the first segment";
    EXPECT_EQ(g_ticks, 1);
    // One run ticked the callback once and counted one tick.
    EXPECT_EQ(TrailDynCubeObj_Get(t)->nTick, 1);
    // Items age out after about 4 / step ticks; then all go, and the trail with them.
    int32_t ticks = 0;
    for (; QReference_GetQTask(ref) && ticks < 300; ++ticks) Run(t);
    EXPECT_EQ(QReference_GetQTask(ref), nullptr);
    EXPECT_GT(ticks, 100) << "not before the young items aged out";
    QTask_DeleteQTaskRef(ref);
}

// Velocity 10 along x and acceleration -1 along z over two ticks give x = 20. z = -3 (-1 then -2)
// fits the velocity taking the acceleration before each move. The age grows by one step a tick.
TEST_F(TrailTest, ItemsFlyAndAgeAndASegmentDrawsSpritesAlongItself) {
    TrailType* type = NewType(8);
    QTask* t = TrailDynCubeObj_New(nullptr, world_, type, nullptr, nullptr);
    owned_.push_back(t);
    const Real64x3 at{0, 40960, 0};
    const Real32x3 v{10, 0, 0}, a{0, 0, -1};
    TrailItem* item = TrailDynCubeObj_AddTrailItemEx(t, &at, &v, &a, 1, 2);
    ASSERT_NE(item, nullptr);
    const Real64x3 at2{4096, 40960, 0};
    TrailDynCubeObj_AddTrailItemEx(t, &at2, &v, &a, 1, 2);
    Run(t, 2);
    EXPECT_DOUBLE_EQ(item->tPos.x, 20.0);
    EXPECT_DOUBLE_EQ(item->tPos.z, -3.0);
    EXPECT_NEAR(item->vAge, 2 * item->vAgeStep, 1e-6f);

    striptest::StripRecorder recorder;
    vaq2test::ViewCamera camera;  // at the origin looking along +y
    // 1 m across at 10 m, at a density of 0.001 a unit: 5 steps. Dithered
    // past the items' 4 images none shows; undithered every step does.
    for (int32_t k = 0; k < 5; ++k) TrailDynCubeObj_avDitherValue[k] = 3.5f;
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(striptest::gStrips.empty());
    for (int32_t k = 0; k < 5; ++k) TrailDynCubeObj_avDitherValue[k] = 0.0f;
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(striptest::gStrips.size(), 5u);
    for (const striptest::Strip& s : striptest::gStrips) ASSERT_EQ(s.atVertex.size(), 4u);
    // 1 m each way at 10 m: 32 pixels; the first sprite sits on the older
    // item.
    const std::vector<QVertex>& first = striptest::gStrips[0].atVertex;
    // At depth 40960, 4096 units each way span 2·4096/40960·320 = 64 pixels, centred at 320 +
    // 20/40960·320 = 320.15625 for the item now at x = 20.
    EXPECT_NEAR(first[3].fX - first[0].fX, 2 * 4096.0f / 40960.0f * 320.0f, 1e-3f);
    EXPECT_NEAR((first[3].fX + first[0].fX) / 2, 320.0f + 20.0f / 40960.0f * 320.0f, 1e-3f);
    // The strip's list comes from the log of the items' depth, 40960.
    EXPECT_EQ(striptest::gStrips[0].nList, Viewport_GetLogZ(40960.0f));
    // The camera-target event writes the name into the caller's buffer and reports a positive
    // distance.
    CameraTargetInfo info{};
    char name[32] = {};
    info.zName = name;
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    EXPECT_STREQ(name, "TrailDynCubeObj");
    EXPECT_GT(info.fDistance, 0.0f);
}

}  // namespace
}  // namespace effectstest
