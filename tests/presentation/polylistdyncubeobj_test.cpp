// Polygon lists: what Enter queues and how the device draw gathers batches.
#include "presentation/polylistdyncubeobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/qreference.h"
#include "models/mesh3d.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"

#include "common/chain_fixture.h"
#include "presentation/sortrender.h"
#include "world/world.h"

namespace {

// Each test gets a fresh world and a new sort list that is made the active one, so Enter has a
// list to queue into; TearDown frees them in the reverse order of creation.
class PolyListTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(2000);
        list_ = SortRender_NewList(16);
        SortRender_SetActiveList(list_);
    }
    void TearDown() override {
        SortRender_DeleteList(list_);
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // n polygons whose textures come from the pattern, one white corner each.
    QTask* NewList(int32_t n, const std::vector<Texture*>& pattern, int32_t isManual = 0) {
        // polygons_ is refilled on every call, and all three corners of each polygon point at the
        // fixture's own corner_ and white_, so those fields must outlive every list made here.
        polygons_.assign(static_cast<size_t>(n), PolyListPolygon{});
        for (int32_t i = 0; i < n; ++i) {
            PolyListPolygon& p = polygons_[static_cast<size_t>(i)];
            for (int32_t k = 0; k < 3; ++k) {
                p.aptVertex[k] = &corner_;
                p.aptColour[k] = &white_;
                p.afAlpha[k] = 0.5f;
            }
            // Textures cycle through the pattern by index modulo its size. For example, {T1, T1,
            // T2} with n = 5 gives T1, T1, T2, T1, T1. The pattern must not be empty.
            p.ptTexture = pattern[static_cast<size_t>(i) % pattern.size()];
        }
        // The object sits at y = 4096, so the device-slot test's camera at (100, 4000, -5) gives
        // the vector (0 - 100, 4096 - 4000, 0 + 5) = (-100, 96, 5).
        const Real64x3 at{0, 4096, 0};
        const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The arguments are the world, no parent, the position, the orientation, the polygons and
        // their count; isManual goes in as the eighth argument.
        return PolyListDynCubeObj_New(world_, nullptr, &at, &identity, polygons_.data(), n, 0, isManual, 0, 0, 0,
                                      nullptr);
    }
    // Only the first min(nBatches, POLYLIST_MAX_REPORTED) per-batch counts are copied, so the
    // comparison covers just the prefix the stats record.
    static std::vector<int32_t> Batches() {
        const PolyListDrawStats* s = PolyListDynCubeObj_GetDrawStats();
        return {s->anBatchPolygons, s->anBatchPolygons + std::min(s->nBatches, POLYLIST_MAX_REPORTED)};
    }

    World* world_ = nullptr;
    SortList* list_ = nullptr;
    std::vector<PolyListPolygon> polygons_;
    Real32x3 corner_{1, 2, 3};
    Real32x3 white_{1, 1, 1};
};

// Tex makes distinct Texture pointers from small integers (n * 64), so a pattern can name textures
// without creating any.
Texture* Tex(intptr_t n) { return reinterpret_cast<Texture*>(n * 64); }

}  // namespace

// An empty list queues nothing on Enter, while a list with polygons queues exactly one sort item;
// three polygons still make one item.
TEST_F(PolyListTest, EnterQueuesOneSortItemUnlessEmpty) {
    QTask* empty = NewList(0, {Tex(1)});
    QTask_TriggerQTaskEvent(empty, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(SortRender_GetActiveList()->nCount, 0);
    QTask* full = NewList(3, {Tex(1)});
    QTask_TriggerQTaskEvent(full, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(SortRender_GetActiveList()->nCount, 1);
    QTask_Delete(empty);
    QTask_Delete(full);
}

// A new batch starts when the texture changes or when 63 polygons of one texture are already
// gathered. For example, 127 gives 63, 63, 1; alternating textures give one polygon per batch; and
// T1,T1,T2 over 5 polygons groups as T1,T1 | T2 | T1,T1, which is 2, 1, 2.
TEST_F(PolyListTest, BatchesHoldAtMost63PolygonsOfOneTexture) {
    struct Case {
        int32_t n;
        std::vector<Texture*> pattern;
        std::vector<int32_t> batches;
    } cases[] = {
        {64, {Tex(1)}, {63, 1}},
        {63, {Tex(1)}, {63}},
        {127, {Tex(1)}, {63, 63, 1}},
        {4, {Tex(1), Tex(2)}, {1, 1, 1, 1}},
        {5, {Tex(1), Tex(1), Tex(2)}, {2, 1, 2}},
        {0, {Tex(1)}, {}},
    };
    for (const Case& c : cases) {
        QTask* list = NewList(c.n, c.pattern);
        PolyListDynCubeObj_DrawSorted(&list);
        EXPECT_EQ(Batches(), c.batches) << c.n;
        QTask_Delete(list);
    }
    // Alternating two textures over 64 polygons makes 64 single-polygon batches, so only the batch
    // count is compared here.
    QTask* list = NewList(64, {Tex(1), Tex(2)});
    PolyListDynCubeObj_DrawSorted(&list);
    EXPECT_EQ(PolyListDynCubeObj_GetDrawStats()->nBatches, 64);
    EXPECT_EQ(PolyListDynCubeObj_GetDrawStats()->nFirstColour, 0x7fffffffu);
    QTask_Delete(list);
}

// Making the object with isManual = 1 links it into the world's manual-object chain. Deleting an
// object made without it leaves the chain head alone, and deleting the parent removes the child
// and empties the chain.
TEST_F(PolyListTest, ParentReferenceAndManualListFollowTheObject) {
    QTask* parent = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    const Real64x3 at{1, 2, 3};
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    QTask* list = PolyListDynCubeObj_New(world_, parent, &at, &identity, nullptr, 0, 8, 1, 0, 0, 0, nullptr);
    ASSERT_NE(list, nullptr);
    PolyListDynCubeObj* p = PolyListDynCubeObj_Get(list);
    EXPECT_EQ(QReference_GetQTask(p->ptParentReference), parent);
    EXPECT_EQ(p->isNormalView, 1);
    // The position reads back as given: the z of (1, 2, 3) is 3.
    EXPECT_EQ(PolyListDynCubeObj_GetPos(list)->z, 3.0);
    EXPECT_EQ(world_->ptFirstManualObj, &p->tDynCubeObj);
    QTask* unlisted = NewList(1, {Tex(1)});
    QTask_Delete(unlisted);
    EXPECT_EQ(world_->ptFirstManualObj, &p->tDynCubeObj);
    QTask_Delete(parent);  // takes the child with it
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

// The view, the ambient colour and the FOV override are process-wide globals, so the test saves
// them here and restores them before it ends.
TEST_F(PolyListTest, DeviceSlotPreparesTransformColoursAndView) {
    EXPECT_EQ(RenderMode_GetMethod(0, PolyListDynCubeObj_GetPrimType()), &PolyListDynCubeObj_Direct3DDrawHandler);
    const TransContext savedView = TransContext_tActiveTransContext;
    const Real32x3 savedAmbient = Mesh3D_atAmbientColor[1];
    const float savedFov = Mesh3D_avOverrideFOV[0];
    TransContext view = savedView;
    view.mCamera = Real32x9{0, 1, 0, -1, 0, 0, 0, 0, 1, 4};
    view.vCamera = Real64x3{100, 4000, -5};
    view.fZoom = 1.0f;
    TransContext_SetActiveTransContext(&view);
    Mesh3D_avOverrideFOV[0] = 2.5f;

    QTask* list = NewList(2, {Tex(1)});
    PolyListDynCubeObj* p = PolyListDynCubeObj_Get(list);
    p->mOrientation.nOperations = 7;
    PolyListDynCubeObj_DrawSorted(&list);
    const PolyListDrawStats* s = PolyListDynCubeObj_GetDrawStats();
    EXPECT_EQ(s->vToCamera.x, -100.0f);
    EXPECT_EQ(s->vToCamera.y, 96.0f);
    EXPECT_EQ(s->vToCamera.z, 5.0f);
    // m01 = 1 is the camera matrix's second entry, carried through unchanged because the
    // orientation is identity.
    EXPECT_EQ(s->mToCamera.m01, 1.0f);
    EXPECT_EQ(s->mToCamera.nOperations, 12);  // 4 + 7 + 1
    EXPECT_EQ(s->fZoom, 1.0f);
    EXPECT_EQ(PolyListDynCubeObj_GetMaterial()->fDiffuse, 1.0f);
    EXPECT_EQ(PolyListDynCubeObj_GetMaterial()->fAmbient, 1.0f);

    // First-person objects take the override zoom for their draw only.
    p->isNormalView = 0;
    PolyListDynCubeObj_DrawSorted(&list);
    EXPECT_EQ(s->fZoom, 2.5f);
    EXPECT_EQ(TransContext_tActiveTransContext.fZoom, 1.0f);

    // Ambient objects take the world's ambient colour; a channel above 1 is
    // scaled by 1 - offset.
    p->isNormalView = 1;
    p->isAmbient = 1;
    Mesh3D_atAmbientColor[1] = Real32x3{0.5f, 0.25f, 2.0f};
    PolyListDynCubeObj_DrawSorted(&list);
    EXPECT_EQ(s->nFirstColour, 0x7f7f3fffu);

    // The globals are restored before the list is deleted, so later tests don't inherit the 2.5
    // FOV override or the changed ambient colour.
    Mesh3D_atAmbientColor[1] = savedAmbient;
    Mesh3D_avOverrideFOV[0] = savedFov;
    TransContext_SetActiveTransContext(&savedView);
    QTask_Delete(list);
}
