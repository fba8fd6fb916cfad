// Mipmap control and the sky task: the settings a level file gives, applied
// to no back end here; the sky task on its world's manual list.
#include <gtest/gtest.h>

#include <string>

#include "common/chain_fixture.h"
#include "common/terrain_fixture.h"
#include "level/parameterlist.h"
#include "presentation/lighting/mipmaptask.h"
#include "presentation/lighting/skyqtask.h"
#include "presentation/rendermode.h"
#include "world/world.h"

namespace {

using MipMapSkyTest = vaq2test::ChainFixture;

// The task answers the parameter-list event by filling list; when the task gives no answer, list
// stays nullptr.
ParameterList* ListOf(QTask* task) {
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(task, ParameterList_GetGetParameterListQTaskEvent(), &list);
    return list;
}

TEST_F(MipMapSkyTest, MipMapSettingsLoadAndChangeNothingWithoutOrWithTheSoftwareMode) {
    QTask* t = QTask_NewFn(nullptr, MipMapTask_GetQTaskType(), nullptr);
    auto* m = reinterpret_cast<MipMapControl*>(t);
    // These are the defaults a new task has before any level file sets it.
    EXPECT_FLOAT_EQ(m->fStandardBias, 0.9f);
    EXPECT_FLOAT_EQ(m->fTrilinearBias, 0.2f);
    EXPECT_EQ(m->eMipMapMode, 0);
    EXPECT_EQ(m->isLODBlend, 1);
    ParameterList* list = ListOf(t);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->nCount, 4);
    EXPECT_STREQ(list->ptItems[0].zLabel, "LOD blend");
    EXPECT_STREQ(list->ptItems[3].zLabel, "LOD bias (Trilinear MipMapping)");

    // A nonzero mode is set before the update; on a server no render mode is active, so the update
    // leaves every field as it was.
    m->eMipMapMode = 2;
    ASSERT_EQ(RenderMode_GetActiveRenderMode(), -1) << "a server has no active mode";
    vaq2test::UpdateLoaded(t);
    // The hardware mode's id is the software back end's: still nothing to set, and no fatal error.
    const int32_t hardware = Direct3D_GetRenderMode();
    // The hardware id is pushed only when a mode by that name exists, and it is popped again so
    // the render mode stack ends empty.
    if (RenderMode_GetName(hardware)) {
        RenderMode_PushRenderMode(hardware);
        vaq2test::UpdateLoaded(t);
        RenderMode_PopRenderMode();
    }
    EXPECT_EQ(m->eMipMapMode, 2);
    EXPECT_FLOAT_EQ(m->fStandardBias, 0.9f);
    QTask_Delete(t);
}

TEST_F(MipMapSkyTest, ASkyTaskLeavesTheWorldItRegisteredInEvenAfterTheActiveWorldChanged) {
    World* first = World_New(64);
    World* second = World_New(64);
    // This has to be set before the task is created, because creation registers the task in the
    // world active at that moment.
    World_ptActiveWorld = first;
    QTask* t = QTask_NewFn(nullptr, SkyQTask_GetQTaskType(), nullptr);
    auto* s = reinterpret_cast<SkyTask*>(t);
    EXPECT_EQ(s->ptWorld, first);
    EXPECT_EQ(first->ptFirstManualObj, &s->tDynCubeObj);
    EXPECT_FLOAT_EQ(s->fZDisplacement, 0.0f);
    ParameterList* list = ListOf(t);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->nCount, 2);
    EXPECT_STREQ(list->ptItems[0].zLabel, "Z Displacement");
    EXPECT_STREQ(list->ptItems[1].zLabel, "Gamma Rotation");
    // Enter is triggered to show that it runs with no back end and returns.
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);  // the sky draws nothing here

    World_ptActiveWorld = second;
    // Deletion unlinks the task from the world it was registered in (first), not from the world
    // now active.
    QTask_Delete(t);
    EXPECT_EQ(first->ptFirstManualObj, nullptr);
    // Cleared before the worlds are deleted, so the global does not point to a freed world.
    World_ptActiveWorld = nullptr;
    World_Delete(second);
    World_Delete(first);
}

}  // namespace
