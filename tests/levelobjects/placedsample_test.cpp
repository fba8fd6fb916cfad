// The sample mission's placed objects: its origin marker, its crates, the
// attachment turning on one of them, its bone model, and a save game read back.
#include <gtest/gtest.h>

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
