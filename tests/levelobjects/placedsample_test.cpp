// The sample mission's placed objects: its origin marker, its crates (and a
// shot at them from every side), the attachment turning on one of them, its
// bone model, and a save game read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "objects/editboneobj.h"
#include "levelobjects/editrigidobj.h"
#include "levelobjects/origo.h"
#include "levelobjects/rotateattachment.h"
#include "game/savegame.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/modelobj.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


class PlacedSampleTest : public vaq2test::SampleGameFixture {
protected:
    static std::vector<QTask*> ChildrenOfType(QTask* parent, QTaskType type) {
        std::vector<QTask*> out;
        for (QTask* t = QTask_GetFirstChild(parent); t; t = QTask_GetNextSibling(t))
            if (t->nType == type) out.push_back(t);
        return out;
    }
    // The placed boxes (the window placed beside them is no crate).
    static std::vector<QTask*> Crates() {
        std::vector<QTask*> crates;
        for (QTask* branch : {Level_GetStaticQTask(), Level_GetDynamicQTask()})
            for (QTask* t : ChildrenOfType(branch, EditRigidObj_GetQTaskType()))
                if (std::string_view(RigidDynCubeObj_GetModelName(t)) == "box") crates.push_back(t);
        return crates;
    }
    static const Real64x3& PositionOf(const QTask* t) { return ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition; }
};

TEST_F(PlacedSampleTest, TheSampleLevelHasItsMarkerCratesAndATurningAttachment) {
    ASSERT_NE(World_ptActiveWorld, nullptr);
    for (const char* type : {"Origo", "EditRigidObj", "EditRigidObjAttachedToBone", "MoveRigidObj", "RotateAttachment",
                             "EditBoneObj", "EditorMagicObj", "BspTreeEdit"})
        EXPECT_NE(QTask_GetQTaskTypeSafe(type), QTASK_TYPE_UNDEFINED) << type;
    ASSERT_EQ(ChildrenOfType(Level_GetStaticQTask(), Origo_GetQTaskType()).size(), 1u);
    EXPECT_EQ(World_ptActiveWorld->anOrigin[0], 0);
    EXPECT_EQ(World_ptActiveWorld->anOrigin[1], 0);
    EXPECT_EQ(World_ptActiveWorld->anOrigin[2], 0);

    const std::vector<QTask*> crates = Crates();
    ASSERT_EQ(crates.size(), 4u);
    for (QTask* crate : crates) {
        EXPECT_STREQ(RigidDynCubeObj_GetModelName(crate), "box");
        EXPECT_TRUE(DynCubeObj_IsRegistered(crate));
        EXPECT_TRUE(PositionOf(crate).z == 0.5 * M || PositionOf(crate).z == 1.5 * M) << PositionOf(crate).z;
    }
    QTask* moving = Level_GetQTaskFromLevelQTaskID(6);
    ASSERT_EQ(moving, crates[3]);
    auto* r = reinterpret_cast<RotateAttachment*>(QTask_GetFirstChild(moving));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->tQTask.nType, RotateAttachment_GetQTaskType());
    QTask* part = QReference_GetQTask(r->ptAttachment);
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(part), "crate");
    // Three ticks of the level turn the attached crate 0.3 rad about its vertical axis.
    Real32x9 expected;
    Real32x9_CreateGamma(&expected, 0.3f);
    for (int32_t tick = 0; tick < 3; ++tick) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    const Real32x9& turned = ModelObj_Get(part)->mRelativeOrientation;
    const float* a = &turned.m00;
    const float* b = &expected.m00;
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

// A line through a crate, in the crate's own frame (the 1 m box spans
// +-2048 on each axis): it must meet the face it enters by, from the face's
// front, in both collision meshes; a box wound inward would hand a bullet the
// far face instead.
struct CrateShot {
    Real32x3 vFrom, vTo;
    const char* zSide;
};

// Where a line from a to b enters the box +-h, by the slab rule.
Real32x3 EntryPoint(const Real32x3& a, const Real32x3& b, float h, int32_t* axis) {
    const float* pa = &a.x;
    const float* pb = &b.x;
    double enter = 0.0;
    *axis = -1;
    for (int32_t i = 0; i < 3; ++i) {
        const double d = double(pb[i]) - pa[i];
        if (d == 0.0) continue;
        const double t = ((d > 0.0 ? -h : h) - pa[i]) / d;
        if (t > enter) {
            enter = t;
            *axis = i;
        }
    }
    const auto at = [&](int32_t i) { return float(pa[i] + enter * (double(pb[i]) - pa[i])); };
    return {at(0), at(1), at(2)};
}

TEST_F(PlacedSampleTest, AShotFromEverySideMeetsTheCratesNearFaceFromItsFront) {
    constexpr float h = 2048.0f, far = 3.0f * float(M);
    const CrateShot shots[] = {
        {{far, 700, -500}, {-far, 700, -500}, "+x"},
        {{-far, -300, 900}, {far, -300, 900}, "-x"},
        {{-600, far, 400}, {-600, -far, 400}, "+y"},
        {{1000, -far, -1200}, {1000, far, -1200}, "-y"},
        {{500, 800, far}, {500, 800, -far}, "+z (from above)"},
        {{-900, 300, -far}, {-900, 300, far}, "-z (from below)"},
        {{far, 0.8f * far, 0.5f * far}, {-far, -0.7f * far, -0.6f * far}, "oblique, down through a top corner"},
        {{-0.4f * far, far, -0.3f * far}, {0.5f * far, -far, 0.2f * far}, "oblique, up across"},
    };
    const std::vector<QTask*> crates = Crates();
    ASSERT_EQ(crates.size(), 4u);
    for (QTask* crate : crates) {
        const ModelObj* o = ModelObj_Get(crate);
        const Real64x3& c = PositionOf(crate);
        const auto toWorld = [&](const Real32x3& local) {
            Real32x3 turned;
            Real32x9_MulReal32x3(&turned, &o->mOrientation, &local);
            return Real64x3{c.x + turned.x, c.y + turned.y, c.z + turned.z};
        };
        for (const CrateShot& s : shots)
            for (int32_t mesh = 0; mesh < 2; ++mesh) {
                const Real64x3 from = toWorld(s.vFrom), to = toWorld(s.vTo);
                TraceLinesResult result{};
                result.vHitPoint = to;
                TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, mesh, 0, -1, 0, &result};
                QTask_TriggerQTaskEvent(crate, QTASK_EVENT_TRACE_LINES, &rq);
                const std::string what = std::string(s.zSide) + ", mesh " + std::to_string(mesh) + ", crate at (" +
                                         std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) +
                                         ")";
                ASSERT_EQ(result.ptHitObject, crate) << what;
                EXPECT_NE(result.ptFrontMaterial, nullptr) << what << ": met from its back";
                EXPECT_EQ(result.ptBackMaterial, nullptr) << what;
                int32_t axis = -1;
                const Real32x3 entry = EntryPoint(s.vFrom, s.vTo, h, &axis);
                ASSERT_GE(axis, 0) << what;
                EXPECT_NEAR(result.vModelHitPoint.x, entry.x, 1.0f) << what;
                EXPECT_NEAR(result.vModelHitPoint.y, entry.y, 1.0f) << what;
                EXPECT_NEAR(result.vModelHitPoint.z, entry.z, 1.0f) << what;
                // The face's normal points back at the shooter, out of the box.
                const float* n = &result.vModelNormal.x;
                const float* e = &entry.x;
                EXPECT_NEAR(n[axis], e[axis] > 0.0f ? 1.0f : -1.0f, 1e-5f) << what;
                const Real32x3 d = Real32x3{entry.x - s.vFrom.x, entry.y - s.vFrom.y, entry.z - s.vFrom.z};
                EXPECT_NEAR(result.fDistance, std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z), 2.0)
                    << what;
            }
    }
}

TEST_F(PlacedSampleTest, TheSampleBoneModelPlaysIdleAndStepsItsControllerAndBlenderEveryTick) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(8);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->nType, EditBoneObj_GetQTaskType());
    EditBoneObj* e = EditBoneObj_Get(task);
    EXPECT_NE(ModelObj_Get(task)->ptLODVirModel, nullptr);
    EXPECT_TRUE(DynCubeObj_IsRegistered(task));
    ASSERT_NE(e->ptBlender, nullptr);
    ASSERT_NE(e->ptCurrentController, nullptr);
    EXPECT_STREQ(AnimController_GetActiveAnimation(e->ptCurrentController), "idle");
    const AnimBlender* blender = AnimBlender_Get(e->ptBlender);
    EXPECT_EQ(blender->nBlendTime, 1200);
    QTask* first = e->ptCurrentController;
    const int32_t time = AnimController_GetAnimationTime(first);
    const int32_t elapsed = blender->nElapsed;
    QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_EQ(AnimController_GetAnimationTime(first), time + ANIM_TICKS_PER_SECOND / 30);
    EXPECT_EQ(blender->nElapsed, elapsed + ANIMBLENDER_STEP);
    // Idle lasts a second; then it starts again on the other controller.
    for (int32_t tick = 0; tick < 30 && e->ptCurrentController == first; ++tick)
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_NE(e->ptCurrentController, first);
    EXPECT_STREQ(AnimController_GetActiveAnimation(e->ptCurrentController), "idle");
    EXPECT_EQ(blender->nElapsed, 0);
}

TEST_F(PlacedSampleTest, ASavedLevelReadBackKeepsEveryCratesPosition) {
    const std::vector<QTask*> crates = Crates();
    ASSERT_EQ(crates.size(), 4u);
    std::vector<Real64x3> before;
    for (QTask* crate : crates) before.push_back(PositionOf(crate));
    const SaveGameInfo info{SAVEGAME_VERSION, 101, 0, 1};
    ASSERT_EQ(SaveGame_Create("placed.vaq2save", Level_GetLevelQTask(), &info, nullptr), 1);

    // The dynamic crate is carried off, then the save brings it back.
    QTask* moving = crates[3];
    const Real64x3 away = {-30 * M, 30 * M, 0.5 * M};
    World_MoveDynCubeObjRadius(World_ptActiveWorld, moving, &away, ModelObj_Get(moving)->tDynCubeObj.tQObj.fRadius);
    ASSERT_EQ(PositionOf(moving).x, away.x);
    SaveGameInfo read{};
    ASSERT_EQ(SaveGame_Load(&read, "placed.vaq2save", Level_GetLevelQTask()), 1);
    for (size_t i = 0; i < crates.size(); ++i) {
        EXPECT_EQ(PositionOf(crates[i]).x, before[i].x) << i;
        EXPECT_EQ(PositionOf(crates[i]).y, before[i].y) << i;
        EXPECT_EQ(PositionOf(crates[i]).z, before[i].z) << i;
        EXPECT_TRUE(DynCubeObj_IsRegistered(crates[i])) << i;
    }
}

}  // namespace
