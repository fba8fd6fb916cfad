// Discard rectangles: their bounds, the test of the terrain queries, and the
// rebuilds of their terrain's discard mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/terrain_fixture.h"
#include "environment/discardtask.h"
#include "environment/terrain.h"
#include "foundation/tasklist.h"
#include "level/parameterlist.h"
#include "world/discard2d.h"
#include "world/qobj.h"

namespace {

using vaq2test::kTerrainMetre;
// Shorthand for one metre in terrain units.
constexpr double M = kTerrainMetre;

// Terrains and rectangles come from TerrainWorldFixture. This class adds bare roots, which are
// deleted in TearDown, and helpers for the query and the mesh.
class DiscardTaskTest : public vaq2test::TerrainWorldFixture {
protected:
    void TearDown() override {
        for (QTask* t : roots_) QTask_Delete(t);
        TerrainWorldFixture::TearDown();
    }
    QTask* NewRoot() {
        roots_.push_back(QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr));
        return roots_.back();
    }
    // The point is passed as two floats, so the doubles lose precision here just as in the bound
    // checks.
    static int32_t IsDiscarded(double x, double y) {
        const float at[2] = {static_cast<float>(x), static_cast<float>(y)};
        return DiscardTask_IsDiscardVertex(at);
    }
    // Whether the terrain's mesh holds each corner of the rectangle as a vertex.
    static bool HasCorners(const Terrain* t, const DiscardTask* d) {
        for (const Real64x2& c : d->avCorner)
            if (Discard2D_VertexExists(&t->tDiscard, static_cast<float>(c.x), static_cast<float>(c.y)) < 0) return false;
        return true;
    }
    // Only the terrain's own rectangle: four corners, two triangles.
    static bool IsWhole(const Terrain* t) { return t->tDiscard.nDiscards == 0 && t->tDiscard.nTriangles == 2; }

    std::vector<QTask*> roots_;
};

TEST_F(DiscardTaskTest, ANewRectangleHasItsDefaultsCornersAndParameters) {
    auto* d = reinterpret_cast<DiscardTask*>(QTask_NewFn(NewRoot(), DiscardTask_GetQTaskType(), nullptr));
    EXPECT_FLOAT_EQ(d->fWidth, 5.0f);
    EXPECT_FLOAT_EQ(d->fHeight, 5.0f);
    EXPECT_EQ(d->isUpdate, 1);
    EXPECT_EQ(d->fMinX, 0.0f);
    EXPECT_EQ(d->fMaxY, 0.0f);
    // The default 5 by 5 size puts the corners at ±2.5 m, in the order (+,+), (−,+), (+,−), (−,−).
    const double h = 2.5 * M;
    const Real64x2 corners[4] = {{h, h}, {-h, h}, {h, -h}, {-h, -h}};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(d->avCorner[k].x, corners[k].x) << k;
        EXPECT_DOUBLE_EQ(d->avCorner[k].y, corners[k].y) << k;
    }
    // No terrain exists in this test, so the terrain list is empty.
    EXPECT_EQ(QTaskList_GetCount(Terrain_GetQTaskList()), 0u);
    ParameterList* list = nullptr;
    // The event fills in the list pointer passed as its context.
    QTask_TriggerQTaskEvent(&d->tQTask, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->nCount, 4);
    const char* labels[4] = {"Position", "Width", "Height", "Update"};
    const uint8_t flags[4] = {7, 7, 7, 6};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_STREQ(list->ptItems[k].zLabel, labels[k]);
        EXPECT_EQ(list->ptItems[k].bFlags, flags[k]) << labels[k];
    }
    // Width's context is a range whose maximum is 10000.
    const auto* range = static_cast<const ParameterRange*>(list->ptItems[1].pContext);
    ASSERT_NE(range, nullptr);
    EXPECT_DOUBLE_EQ(range->fMaximum, 10000.0);
}

TEST_F(DiscardTaskTest, ALoadedRectangleCutsItsCornersFromTheTerrainAndMeasuresFromIt) {
    // The terrain sits at (100 m, 50 m), so relative and world positions differ.
    Terrain* t = NewTerrain(200.0f, 200.0f, Real64x3{100 * M, 50 * M, 7 * M});
    ASSERT_TRUE(IsWhole(t));
    // A 4 by 2 rectangle at (110 m, 55 m) lies 10 m and 5 m from the terrain. Its bounds therefore
    // run from 8 to 12 m in x and from 4 to 6 m in y.
    DiscardTask* d = NewDiscard(Task(t), 110 * M, 55 * M, 4.0f, 2.0f);
    // This single rectangle raises nDiscards from 0 to 2.
    EXPECT_EQ(t->tDiscard.nDiscards, 2);
    EXPECT_TRUE(HasCorners(t, d));
    // Loading runs the rebuild and clears both flags.
    EXPECT_EQ(d->isUpdate, 0);
    EXPECT_EQ(d->isUpdatePending, 0);
    EXPECT_FLOAT_EQ(d->vRelativePosition.x, static_cast<float>(10 * M));
    EXPECT_FLOAT_EQ(d->fMinX, static_cast<float>(8 * M));
    EXPECT_FLOAT_EQ(d->fMaxX, static_cast<float>(12 * M));
    EXPECT_FLOAT_EQ(d->fMinY, static_cast<float>(4 * M));
    EXPECT_FLOAT_EQ(d->fMaxY, static_cast<float>(6 * M));
    // Bounds are inclusive, compared as 32-bit reals.
    const struct {
        double x, y;
        int32_t isInside;
    } points[] = {
        {10 * M, 5 * M, 1},
        {12 * M, 5 * M, 1},
        {8 * M, 4 * M, 1},
        {12 * M, 6 * M, 1},
        {std::nextafter(static_cast<float>(12 * M), 1e9f), 5 * M, 0},
        {10 * M, std::nextafter(static_cast<float>(4 * M), 0.0f), 0},
        {110 * M, 55 * M, 0},  // the world position is not relative to the terrain
    };
    // The nextafter points lie one float step outside a bound.
    for (const auto& p : points) EXPECT_EQ(IsDiscarded(p.x, p.y), p.isInside) << p.x / M << "," << p.y / M;
    CameraTargetInfo target{};
    target.vVelocity = Real32x3{1.0f, 2.0f, 3.0f};
    char name[8] = "x";
    target.zName = name;
    // The event gives the world position and a distance equal to the 4 m width. It keeps the
    // velocity and nulls the name pointer without writing into name.
    QTask_TriggerQTaskEvent(&d->tQTask, QTASK_EVENT_GET_CAMERA_TARGET, &target);
    EXPECT_DOUBLE_EQ(target.vPosition.x, 110 * M);
    EXPECT_FLOAT_EQ(target.fDistance, static_cast<float>(4 * M));
    EXPECT_FLOAT_EQ(target.mOrientation.m00, 1.0f);
    EXPECT_FLOAT_EQ(target.vVelocity.y, 2.0f);
    EXPECT_EQ(target.zName, nullptr);
    EXPECT_STREQ(name, "x");
}

TEST_F(DiscardTaskTest, AZeroWidthRectangleCutsNoTriangleButStillDiscardsItsLine) {
    Terrain* t = NewTerrain(100.0f, 100.0f);
    // Width 0 and height 2 at (3 m, 4 m) give the line x = 3 m, y from 3 to 5 m.
    NewDiscard(Task(t), 3 * M, 4 * M, 0.0f, 2.0f);
    EXPECT_TRUE(IsWhole(t));
    EXPECT_EQ(IsDiscarded(3 * M, 4.5 * M), 1);
    EXPECT_EQ(IsDiscarded(3 * M, 5 * M), 1);
    // One unit off the line is already outside it.
    EXPECT_EQ(IsDiscarded(3 * M + 1, 4.5 * M), 0);
    EXPECT_EQ(IsDiscarded(3 * M, 5.5 * M), 0);
}

TEST_F(DiscardTaskTest, BoundsMeasureFromTheWorldsFirstTerrainOrFromTheOrigin) {
    Terrain* first = NewTerrain(100.0f, 100.0f, Real64x3{100 * M, 0, 0});
    Terrain* second = NewTerrain(100.0f, 100.0f, Real64x3{-300 * M, 0, 0});
    // Bounds measure from the world's first terrain at 100 m, not from the parent at −300 m: −290
    // − 100 = −390 m. The parent's mesh is still cut.
    DiscardTask* under = NewDiscard(Task(second), -290 * M, 0, 2.0f, 2.0f);
    EXPECT_FLOAT_EQ(under->vRelativePosition.x, static_cast<float>(-390 * M));
    EXPECT_EQ(second->tDiscard.nDiscards, 2);
    EXPECT_TRUE(IsWhole(first));
    // Under a task that is no terrain the rebuild request is dropped; the
    // bounds still count.
    DiscardTask* loose = NewDiscard(NewRoot(), 150 * M, 0, 2.0f, 2.0f);
    EXPECT_FLOAT_EQ(loose->vRelativePosition.x, static_cast<float>(50 * M));
    EXPECT_EQ(IsDiscarded(50 * M, 0), 1);
    QTask_Delete(Task(first));
    QTask_Delete(Task(second));
    // The fixture's list is cleared because these terrains were deleted here.
    terrains_.clear();
    EXPECT_EQ(QTaskList_GetCount(Terrain_GetQTaskList()), 0u);
    EXPECT_EQ(IsDiscarded(50 * M, 0), 1);  // until its next update
    vaq2test::UpdateLoaded(&loose->tQTask);
    // With no terrain left, the bounds measure from the origin, giving 150 m.
    EXPECT_FLOAT_EQ(loose->vRelativePosition.x, static_cast<float>(150 * M));
    EXPECT_EQ(IsDiscarded(150 * M, 0), 1);
    EXPECT_EQ(IsDiscarded(50 * M, 0), 0);
}

TEST_F(DiscardTaskTest, AnEditWithoutTheButtonMovesTheBoundsButLeavesTheMeshToTheNextRebuild) {
    Terrain* t = NewTerrain(100.0f, 100.0f);
    DiscardTask* d = NewDiscard(Task(t), 0, 0, 2.0f, 2.0f);
    const DiscardTask before = *d;
    d->vPosition.x = 20 * M;
    // A null context counts as an edit. The bounds move at once, while the mesh waits, flagged by
    // isUpdatePending.
    QTask_TriggerQTaskEvent(&d->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_EQ(IsDiscarded(20 * M, 0), 1);
    EXPECT_EQ(IsDiscarded(0, 0), 0);
    EXPECT_EQ(d->isUpdatePending, 1);
    EXPECT_TRUE(HasCorners(t, &before));
    EXPECT_FALSE(HasCorners(t, d));
    // A context whose first word is 0 is an edit too.
    int32_t edit = 0;
    QTask_TriggerQTaskEvent(&d->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &edit);
    EXPECT_FALSE(HasCorners(t, d));
    // Setting isUpdate makes the next update rebuild the mesh: the new corners appear, the old
    // ones go and both flags clear.
    d->isUpdate = 1;
    QTask_TriggerQTaskEvent(&d->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    EXPECT_TRUE(HasCorners(t, d));
    EXPECT_FALSE(HasCorners(t, &before));
    EXPECT_EQ(d->isUpdatePending, 0);
    EXPECT_EQ(d->isUpdate, 0);
}

TEST_F(DiscardTaskTest, ADeletedRectangleStopsDiscardingAtOnceAndLeavesTheMesh) {
    Terrain* t = NewTerrain(100.0f, 100.0f);
    DiscardTask* kept = NewDiscard(Task(t), -10 * M, 0, 2.0f, 2.0f);
    DiscardTask* gone = NewDiscard(Task(t), 10 * M, 0, 2.0f, 2.0f);
    EXPECT_EQ(t->tDiscard.nDiscards, 4);
    EXPECT_EQ(IsDiscarded(10 * M, 0), 1);
    // The delete stops this rectangle's discarding at once and lowers nDiscards by 2, while the
    // other rectangle's corners stay.
    QTask_Delete(&gone->tQTask);
    EXPECT_EQ(IsDiscarded(10 * M, 0), 0);
    EXPECT_EQ(IsDiscarded(-10 * M, 0), 1);
    EXPECT_EQ(t->tDiscard.nDiscards, 2);
    EXPECT_TRUE(HasCorners(t, kept));
    QTask_Delete(&kept->tQTask);
    // Deleting the last rectangle leaves only the terrain's own two triangles.
    EXPECT_TRUE(IsWhole(t));
}

TEST_F(DiscardTaskTest, The257thLiveRectangleStopsTheProgram) {
    QTask* root = NewRoot();
    // Fills the list with DISCARDTASK_MAX_TASKS live rectangles.
    for (int32_t i = 0; i < DISCARDTASK_MAX_TASKS; ++i) QTask_NewFn(root, DiscardTask_GetQTaskType(), nullptr);
    // One more exits with code 1, reporting a full list. EXPECT_EXIT runs this in a child process,
    // so the list in this process stays as it was.
    EXPECT_EXIT(QTask_NewFn(root, DiscardTask_GetQTaskType(), nullptr), testing::ExitedWithCode(1),
                "QTaskList is full");
    // Deleting one makes room again.
    QTask_Delete(QTask_GetFirstChild(root));
    // With one rectangle deleted, creating another succeeds.
    QTask_NewFn(root, DiscardTask_GetQTaskType(), nullptr);
}

}  // namespace
