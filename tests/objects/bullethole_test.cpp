// Decals on hit objects: the near-duplicate test, the ring of 200, the pool of
// 100 holders, the surface test, drawing, and deletion.
#include "objects/bullethole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/chain_fixture.h"
#include "models/bonedyncubeobj.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/rigiddyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// A wall filling the plane y = 0 for |x|, |z| up to 10000: it blocks every
// line of sight that crosses that square.
constexpr double WALL_HALF = 10000.0;

// Blocks a line only when its ends lie on opposite sides of y = 0, or one end lies on it, and the
// crossing falls inside the square. For example, a = (0, 10, 0) and b = (0, -30, 0) give t = 10 /
// 40 = 0.25, crossing at x = z = 0, so the line is blocked.
void* WallLineOfSight(QTask*, void* context) {
    auto* r = static_cast<LineOfSightRequest*>(context);
    const Real64x3& a = *r->ptFrom;
    const Real64x3& b = *r->ptTo;
    if ((a.y > 0) == (b.y > 0) || a.y == b.y) return nullptr;
    // t is the fraction of the way from a to b where y reaches 0. The check above rules out a.y ==
    // b.y, so the division never has a zero denominator.
    const double t = a.y / (a.y - b.y);
    const double x = a.x + (b.x - a.x) * t, z = a.z + (b.z - a.z) * t;
    if (std::fabs(x) <= WALL_HALF && std::fabs(z) <= WALL_HALF) {
        r->isBlocked = 1;
        r->fVisibility = 0.0f;
    }
    return nullptr;
}

// Each test runs in a fresh world that holds one wall object and is set as the active world.
// TearDown puts back whatever world was active before.
class BulletHoleTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        world_ = World_New(20000);
        // The previous active world is saved here so that TearDown can restore it before this
        // world is deleted.
        savedWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = world_;
        // A wall type derived from DynCubeObj, put in the rigid group, with WallLineOfSight
        // answering its line-of-sight event. This lets the decal code find a surface only inside
        // the square.
        wallType_ = QTask_NewQTaskType("TestWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_SetQTaskTypeGroup(wallType_, RIGIDDYNCUBEOBJ_GROUP);
        QTask_LinkQTaskEventHandlerFn(wallType_, QTASK_EVENT_LINE_OF_SIGHT, WallLineOfSight);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        wall_ = QTask_NewFn(root_, wallType_, nullptr);
        World_InitDynCubeObj(wall_);
        const Real64x3 origin{0, 0, 0};
        // The radius is 1.5 × 10000 = 15000. That is more than the square's corner distance, √2 ×
        // 10000 ≈ 14142, so the whole face lies inside the registered radius.
        World_RegisterDynCubeObjFirstTimeRadius(world_, wall_, &origin, static_cast<float>(WALL_HALF * 1.5), 2);
    }
    void TearDown() override {
        // The wall is taken out of the world before root_ (its parent) is deleted. The wall type
        // is deleted only after no task of that type is left.
        World_RemoveDynCubeObj(world_, wall_);
        QTask_Delete(root_);
        QTask_DeleteQTaskType(wallType_);
        World_ptActiveWorld = savedWorld_;
        World_Delete(world_);
        ChainFixture::TearDown();
    }
    // A bare rigid object at the origin with the identity orientation.
    QTask* NewObject() {
        // Every object hangs under root_, so any object a test does not delete is removed with
        // root_ in TearDown.
        QTask* object = QTask_NewFn(root_, RigidDynCubeObj_GetQTaskType(), nullptr);
        ModelObj* m = ModelObj_Get(object);
        m->tDynCubeObj.tQObj.vPosition = Real64x3{0, 0, 0};
        m->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        return object;
    }
    // A hit on the wall's face at (x, 0, z) with the normal given.
    static TraceLinesResult Hit(QTask* object, float x, float z, Real32x3 normal = {0, 1, 0}) {
        // The object sits at the origin with no turn, so its model-space and world-space values
        // are set the same.
        TraceLinesResult h{};
        h.ptHitObject = object;
        h.isHit = 1;
        h.vModelHitPoint = Real32x3{x, 0, z};
        h.vHitPoint = Real64x3{x, 0, z};
        h.vModelNormal = normal;
        h.vNormal = normal;
        // This light goes with the colour 0.4 that the square test expects on a new decal.
        h.fLight = 0.8f;
        return h;
    }
    static void Shoot(QTask* object, TraceLinesResult hit, float size = 100.0f) {
        // The request points at this function's copy of the hit. It is only valid while the
        // triggered event runs.
        BulletHoleCreateRequest request{&hit, 0, nullptr, size};
        QTask_TriggerQTaskEvent(object, BulletHole_GetCreateBulletHoleTaskEvent(), &request);
    }
    static BulletHole* Holder(QTask* object) {
        // Returns null when the object has no holder: it was never hit, it was evicted, or it was
        // deleted.
        QTask* task = BulletHole_FindHolder(object);
        return task ? BulletHole_Get(task) : nullptr;
    }

    World* world_ = nullptr;
    World* savedWorld_ = nullptr;
    QTaskType wallType_ = QTASK_TYPE_UNDEFINED;
    QTask* root_ = nullptr;
    QTask* wall_ = nullptr;
};

}  // namespace

// With size 100, a second hit within 1.5 × 100 = 150 of the first, facing the same way, is merged
// into it. So x = 140 gives one decal and x = 160 gives two. A normal of (0, 5, 0) still counts as
// the same facing as (0, 1, 0).
TEST_F(BulletHoleTest, NearbyHitsOfTheSameFacingMakeOneDecal) {
    struct Case {
        const char* name;
        Real32x3 secondNormal;
        float secondX;
        int32_t decals;
    } cases[] = {
        {"same spot", {0, 1, 0}, 0.0f, 1},
        {"inside 1.5 half sizes", {0, 1, 0}, 140.0f, 1},
        {"beyond 1.5 half sizes", {0, 1, 0}, 160.0f, 2},
        {"face at a right angle", {1, 0, 0}, 0.0f, 2},
        {"normal not unit length", {0, 5, 0}, 0.0f, 1},
    };
    for (const Case& c : cases) {
        QTask* object = NewObject();
        Shoot(object, Hit(object, 0, 0));
        Shoot(object, Hit(object, c.secondX, 0, c.secondNormal));
        ASSERT_NE(Holder(object), nullptr) << c.name;
        EXPECT_EQ(Holder(object)->nDecals, c.decals) << c.name;
        QTask_Delete(object);
    }
    // Deleting a hit object also frees its holder, so no holder remains once every case has
    // deleted its object.
    EXPECT_EQ(BulletHole_GetHolderCount(), 0);
}

// With the normal along +y, each corner stands 12.288 above the face. Each corner lies 100 from
// the centre (500, 300) in both x and z. State 0 marks a decal that is drawn.
TEST_F(BulletHoleTest, DecalSquareLiesAcrossTheNormalOffTheSurface) {
    QTask* object = NewObject();
    Shoot(object, Hit(object, 500, 300));
    const BulletHoleDecal& d = Holder(object)->atDecal[0];
    EXPECT_EQ(d.nState, 0);
    EXPECT_FLOAT_EQ(d.vColour.x, 0.4f);
    for (const Real32x3& corner : d.avCorner) {
        EXPECT_NEAR(corner.y, 12.288f, 1e-3f);
        EXPECT_NEAR(std::fabs(corner.x - 500.0f), 100.0f, 1e-2f);
        EXPECT_NEAR(std::fabs(corner.z - 300.0f), 100.0f, 1e-2f);
    }
}

TEST_F(BulletHoleTest, The201stDecalReplacesTheOldestSlot) {
    QTask* object = NewObject();
    // The hits lie on a grid spaced 400 apart, more than the 150 merge distance, so no two hits
    // merge. For i = 200: x = (200 % 20) × 400 − 4000 = −4000, and z = (200 / 20) × 400 − 4000 =
    // 0.
    for (int32_t i = 0; i < 202; ++i) Shoot(object, Hit(object, static_cast<float>(i % 20) * 400.0f - 4000.0f,
                                                          static_cast<float>(i / 20) * 400.0f - 4000.0f));
    const BulletHole* b = Holder(object);
    // The count stays at the 200 limit. Hits 201 and 202 reused slots 0 and 1, which leaves the
    // cursor at 2 and the last written slot at 1.
    EXPECT_EQ(b->nDecals, 200);
    EXPECT_EQ(b->nLastSlot, 1);
    EXPECT_EQ(b->nRingCursor, 2);
    // Slot 0 holds the 201st hit (i = 200) in place of the first.
    EXPECT_FLOAT_EQ(b->atDecal[0].vCentre.x, -4000.0f);
    EXPECT_FLOAT_EQ(b->atDecal[0].vCentre.z, 0.0f);
}

TEST_F(BulletHoleTest, AnOverhangingDecalKeepsItsSlotButIsNotDrawn) {
    // The first hit, at the origin, lies well inside the square and is kept as drawn.
    QTask* object = NewObject();
    Shoot(object, Hit(object, 0, 0));
    // The wall ends at x = 10000: this square sticks out over the edge.
    Shoot(object, Hit(object, 9950, 0));
    BulletHole* b = Holder(object);
    ASSERT_EQ(b->nDecals, 2);
    EXPECT_EQ(b->atDecal[0].nState, 0);
    EXPECT_EQ(b->atDecal[1].nState, BULLETHOLE_DROPPED);
    // A dropped decal is not compared: the same spot again takes a new slot.
    Shoot(object, Hit(object, 9950, 0));
    EXPECT_EQ(b->nDecals, 3);

    // The enter event builds the holder's polygon list. Each drawn decal gives two triangles, and
    // dropped decals are skipped, so 3 decals with 1 drawn give 2 polygons.
    QTask_TriggerQTaskEvent(&b->tQTask, MagicObj_GetMagicObjEnterEvent(), nullptr);
    const PolyListDynCubeObj* list = PolyListDynCubeObj_Get(b->ptPolyList);
    EXPECT_EQ(list->nPolygons, 2);  // only the first decal
    EXPECT_EQ(list->nPolysPerItem, 2);
    EXPECT_EQ(list->nRenderFlags, POLYLIST_RENDER_GROUND_DECAL);
    // Triangle 0 starts at corner 0 and triangle 1 has corner 3 as its second vertex. The polygons
    // point at the decal's corners; they do not copy them.
    EXPECT_EQ(list->ptPolygons[0].aptVertex[0], &b->atDecal[0].avCorner[0]);
    EXPECT_EQ(list->ptPolygons[1].aptVertex[1], &b->atDecal[0].avCorner[3]);
    EXPECT_EQ(b->isDirty, 0);
}

// All 100 holders are filled with hit times 1000 to 1099, then holder 37 is set to 5, making it
// the oldest. A hit on a 101st object must take holder 37's place and keep the count at 100.
TEST_F(BulletHoleTest, The101stObjectEvictsTheLeastRecentlyHit) {
    std::vector<QTask*> objects;
    for (int32_t i = 0; i < BULLETHOLE_HOLDERS; ++i) {
        objects.push_back(NewObject());
        Shoot(objects.back(), Hit(objects.back(), 0, 0));
        Holder(objects.back())->nLastHitTime = 1000u + static_cast<uint32_t>(i);
    }
    Holder(objects[37])->nLastHitTime = 5;
    EXPECT_EQ(BulletHole_GetHolderCount(), BULLETHOLE_HOLDERS);
    QTask* late = NewObject();
    Shoot(late, Hit(late, 0, 0));
    EXPECT_EQ(BulletHole_GetHolderCount(), BULLETHOLE_HOLDERS);
    EXPECT_EQ(Holder(objects[37]), nullptr);
    EXPECT_NE(Holder(objects[36]), nullptr);
    EXPECT_NE(Holder(late), nullptr);
}

TEST_F(BulletHoleTest, LoadingAGameOrChangingModelRemovesDecals) {
    QTask* a = NewObject();
    QTask* b = NewObject();
    Shoot(a, Hit(a, 0, 0));
    Shoot(b, Hit(b, 0, 0));
    // The change-model event, sent to one holder's task, removes only that holder. Holder b
    // survives until BulletHole_DeleteAll is called.
    QTask_TriggerQTaskEventNoContext(&Holder(a)->tQTask, Mesh3D_GetChangeModelQTaskEventNoContext());
    EXPECT_EQ(Holder(a), nullptr);
    EXPECT_NE(Holder(b), nullptr);
    BulletHole_DeleteAll();
    EXPECT_EQ(Holder(b), nullptr);
    EXPECT_EQ(BulletHole_GetHolderCount(), 0);
}

TEST_F(BulletHoleTest, SkinnedModelsAndTerrainGetNoDecals) {
    const QTaskEvent event = BulletHole_GetCreateBulletHoleTaskEvent();
    // Both rigid and bone types have a handler for the create event. A bone object still ends up
    // with no holder after a hit, so its handler creates none.
    EXPECT_NE(QTask_GetHandler(event, RigidDynCubeObj_GetQTaskType()).pfContext, nullptr);
    ASSERT_NE(QTask_GetHandler(event, BoneDynCubeObj_GetQTaskType()).pfContext, nullptr);
    QTask* human = QTask_NewFn(root_, BoneDynCubeObj_GetQTaskType(), nullptr);
    ASSERT_NE(human, nullptr);
    Shoot(human, Hit(human, 0, 0));
    EXPECT_EQ(BulletHole_FindHolder(human), nullptr);
    EXPECT_EQ(BulletHole_GetHolderCount(), 0);
}
