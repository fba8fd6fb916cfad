// Time-of-day global light: the blend of keyframes, category links, the
// texture filter and reload, the draw callback's hand-over to the renderer,
// deleting keyframes, and the sample mission's light.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "common/terrain_fixture.h"
#include "level/parameterlist.h"
#include "models/mesh3d.h"
#include "presentation/drawterrainmesh.h"
#include "presentation/lighting/globallightqtask.h"
#include "presentation/rendermode.h"
#include "presentation/sky.h"
#include "presentation/texture.h"
#include "presentation/viewportqtask.h"
#include "world/qcamera.h"

namespace {

// Counts calls to CountReload; the texture test sets it to zero before it swaps CountReload in.
int32_t g_reloads = 0;
// Goes into the render mode's reload-texture slot, so each texture reload the light triggers adds
// one to g_reloads.
void* CountReload(void*) {
    ++g_reloads;
    return nullptr;
}

// Tasks made through tasks_ are deleted newest first in TearDown, before the chain fixture's own
// teardown runs.
class GlobalLightTest : public vaq2test::ChainFixture {
protected:
    void TearDown() override {
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) QTask_Delete(*it);
        ChainFixture::TearDown();
    }
    // Makes a parentless global-light task, records it for TearDown and runs its loaded update.
    // The cast, and the tests' use of &l->tQTask, both treat the QTask as the start of the
    // GlobalLight record.
    GlobalLight* NewLight() {
        QTask* t = QTask_NewFn(nullptr, GlobalLightQTask_GetQTaskType(), nullptr);
        tasks_.push_back(t);
        vaq2test::UpdateLoaded(t);
        return reinterpret_cast<GlobalLight*>(t);
    }
    // A keyframe with the terrain ambient grey level and a sky of that level.
    static GlobalLightKeyframe* NewKey(QTask* parent, float time, float ambient) {
        // Each keyframe ties three blended fields to one number: ambient grey, fog density
        // (ambient times 100) and sky red. A single expected value then checks all three.
        // Keyframes are not added to tasks_.
        QTask* t = QTask_NewFn(parent, GlobalLightKeyframeQTask_GetQTaskType(), nullptr);
        auto* k = reinterpret_cast<GlobalLightKeyframe*>(t);
        k->fTime = time;
        k->atCategory[0].tLight.vAmbient = Real32x3{ambient, ambient, ambient};
        k->atCategory[0].tLight.fFogDensity = ambient * 100.0f;
        k->tSkyWater.vSky = Real32x3{ambient, 0.0f, 0.0f};
        // The keyframe's loaded update is what sets the parent light's earliest and latest times,
        // as the blend test reads straight after two NewKey calls.
        vaq2test::UpdateLoaded(t);
        return k;
    }
    std::vector<QTask*> tasks_;
};

// Keys sit at 6 and 18 with ambients 0.2 and 1.0. At 12 the fraction is (12-6)/12 = 0.5, giving
// 0.2 + 0.5*0.8 = 0.6. At 15 it is 0.75, giving 0.8. Times before 6 or after 18 hold the nearest
// key's value.
TEST_F(GlobalLightTest, BlendsTheKeyframesAroundTheTimeAndHoldsTheEnds) {
    GlobalLight* l = NewLight();
    NewKey(&l->tQTask, 6.0f, 0.2f);
    NewKey(&l->tQTask, 18.0f, 1.0f);
    EXPECT_FLOAT_EQ(l->fEarliestTime, 6.0f);
    EXPECT_FLOAT_EQ(l->fLatestTime, 18.0f);
    EXPECT_EQ(GlobalLightQTask_GetRequestedTime(), 0.0f) << "no keyframe's update requests a time";
    const struct {
        float t, ambient;
    } cases[] = {{12.0f, 0.6f}, {3.0f, 0.2f}, {20.0f, 1.0f}, {6.0f, 0.2f}, {15.0f, 0.8f}, {18.0f, 1.0f}};
    for (const auto& c : cases) {
        GlobalLightQTask_SetTime(c.t);
        EXPECT_FLOAT_EQ(l->fCurrentTime, c.t);
        const GlobalLightValues& v = l->atCategory[0].tLight;
        EXPECT_NEAR(v.vAmbient.x, c.ambient, 1e-6f) << "at " << c.t;
        EXPECT_NEAR(v.vAmbient.z, c.ambient, 1e-6f) << "at " << c.t;
        EXPECT_NEAR(v.fFogDensity, c.ambient * 100.0f, 1e-4f) << "at " << c.t;
        EXPECT_NEAR(l->tSkyWater.vSky.x, c.ambient, 1e-6f) << "at " << c.t;
        // NewKey never sets category 1, so its fog colour red shows the value a new keyframe
        // starts with.
        EXPECT_FLOAT_EQ(l->atCategory[1].tLight.vFogColour.x, 1.0f) << "a keyframe's default fog colour";
    }
}

// With no keyframes every light value reads 0. With one keyframe at 9, times before, at and after
// it all return that keyframe's values.
TEST_F(GlobalLightTest, OneKeyframeOrNoneGivesItsValuesOrZeroAtEveryTime) {
    GlobalLight* l = NewLight();
    EXPECT_FLOAT_EQ(l->atCategory[0].tLight.vFogColour.x, 0.0f) << "no keyframes: all light values 0";
    EXPECT_FLOAT_EQ(l->atCategory[0].tLight.fFogDensity, 0.0f);
    NewKey(&l->tQTask, 9.0f, 0.4f);
    for (float t : {0.0f, 9.0f, 23.0f}) {
        GlobalLightQTask_SetTime(t);
        EXPECT_FLOAT_EQ(l->atCategory[0].tLight.vAmbient.y, 0.4f) << "at " << t;
        EXPECT_FLOAT_EQ(l->tSkyWater.vSky.x, 0.4f) << "at " << t;
    }
}

TEST_F(GlobalLightTest, LinkedCategoriesTakeTheLinkedValuesAndTheButtonTogglesAllLinks) {
    // The keyframe's parent is a plain base task, not a GlobalLight, so only the keyframe's own
    // link handling is under test.
    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    tasks_.push_back(holder);
    QTask* t = QTask_NewFn(holder, GlobalLightKeyframeQTask_GetQTaskType(), nullptr);
    auto* k = reinterpret_cast<GlobalLightKeyframe*>(t);
    k->atCategory[0].tLight = GlobalLightValues{{0.7f, 0.6f, 0.5f}, {0.1f, 0.2f, 0.3f}, 42.0f};
    // Links resolve through a chain: 2 takes 1's values, which are 0's. So categories 1 and 2 both
    // end with ambient 0.7, fog blue 0.3 and density 42.
    k->atCategory[2].nLink = 1;  // a chain: 2 follows 1, which follows 0
    k->atCategory[1].nLink = 0;
    k->atCategory[3].nLink = 9;  // no such category: no link
    k->atCategory[3].tLight.fFogDensity = 3.0f;
    vaq2test::UpdateLoaded(t);
    for (int32_t i : {1, 2}) {
        const GlobalLightValues& v = k->atCategory[i].tLight;
        EXPECT_FLOAT_EQ(v.vAmbient.x, 0.7f) << i;
        EXPECT_FLOAT_EQ(v.vFogColour.z, 0.3f) << i;
        EXPECT_FLOAT_EQ(v.fFogDensity, 42.0f) << i;
    }
    EXPECT_FLOAT_EQ(k->atCategory[3].tLight.fFogDensity, 3.0f);

    // The button only toggles. While any category is linked, pressing it sets every nLink to -1.
    // With none linked, it links each category to the one before, and 0 gets -1. Each press clears
    // isLinkAll again.
    k->isLinkAll = 1;  // category 1 is linked to 0: unlink all
    vaq2test::UpdateLoaded(t);
    for (const GlobalLightKeyframeCategory& c : k->atCategory) EXPECT_EQ(c.nLink, -1);
    EXPECT_EQ(k->isLinkAll, 0);
    k->isLinkAll = 1;  // pressed again: each follows the one before
    vaq2test::UpdateLoaded(t);
    for (int32_t i = 0; i < GLOBALLIGHT_CATEGORIES; ++i) EXPECT_EQ(k->atCategory[i].nLink, i - 1);
    // Category 4 reaches category 0 through the new chain of links, so it takes density 42.
    EXPECT_FLOAT_EQ(k->atCategory[4].tLight.fFogDensity, 42.0f);
}

TEST_F(GlobalLightTest, DeletingAKeyframeForcesTheNextBlendOnlyUnderAGlobalLight) {
    GlobalLight* l = NewLight();
    NewKey(&l->tQTask, 6.0f, 0.2f);
    GlobalLightKeyframe* last = NewKey(&l->tQTask, 18.0f, 1.0f);
    GlobalLightQTask_SetTime(12.0f);
    // Deleting a keyframe under a light sets fCurrentTime to -FLT_MAX. The next SetTime(12)
    // therefore blends again rather than treating 12 as unchanged, and with only the 0.2 key left
    // the result is 0.2.
    QTask_Delete(&last->tQTask);
    EXPECT_EQ(l->fCurrentTime, -FLT_MAX);
    GlobalLightQTask_SetTime(12.0f);
    EXPECT_FLOAT_EQ(l->atCategory[0].tLight.vAmbient.x, 0.2f) << "re-blended without the deleted keyframe";

    // Under a record of another type the keyframe's deletion writes nothing
    // into it, however large it is.
    const QTaskType other = QTask_NewQTaskType("NotAGlobalLight", sizeof(GlobalLight), QTask_GetBaseQTaskType(), 0);
    // The first pass uses a bare base-type parent. The second uses an unrelated type as large as a
    // GlobalLight, so a write that trusted the size alone would land inside the filled bytes.
    for (uint32_t size : {static_cast<uint32_t>(sizeof(QTask)), static_cast<uint32_t>(sizeof(GlobalLight))}) {
        QTask* parent = size == sizeof(QTask) ? QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr)
                                               : QTask_NewFn(nullptr, other, nullptr);
        auto* bytes = reinterpret_cast<unsigned char*>(parent);
        // Every byte past the QTask header is filled with 0x5A. Any byte that changes after the
        // keyframe's deletion fails the ASSERT.
        std::memset(bytes + sizeof(QTask), 0x5A, size - sizeof(QTask));
        QTask* k = QTask_NewFn(parent, GlobalLightKeyframeQTask_GetQTaskType(), nullptr);
        vaq2test::UpdateLoaded(k);
        QTask_Delete(k);
        for (uint32_t i = sizeof(QTask); i < size; ++i) ASSERT_EQ(bytes[i], 0x5A) << "byte " << i;
        QTask_Delete(parent);
    }
    QTask_DeleteQTaskType(other);
}

// The reload slot is found before the swap, and only EXPECT checks follow, so the restore at the
// end always runs. A new light starts with radiosity intensity 1000 and softness 0.18.
TEST_F(GlobalLightTest, TheFirstUpdateReloadsTexturesThroughTheLightsFilterAndResetRestoresIt) {
    const int32_t method = Texture_GetReloadTextureMethod();
    ASSERT_GE(method, 0);
    RenderModeMethodFn saved = RenderMode_tActiveRenderMode[method];
    RenderMode_tActiveRenderMode[method] = CountReload;
    g_reloads = 0;
    QTask* t = QTask_NewFn(nullptr, GlobalLightQTask_GetQTaskType(), nullptr);
    tasks_.push_back(t);
    auto* l = reinterpret_cast<GlobalLight*>(t);
    EXPECT_FLOAT_EQ(l->fRadiosityIntensity, 1000.0f);
    EXPECT_FLOAT_EQ(l->fRadiositySoftness, 0.18f);
    l->tTextureFilter.fGamma = 2.0f;
    // The first loaded update reloads once, makes this light's filter (gamma 2) the active one and
    // clears isUpdateTextures. A second update with nothing requested reloads nothing.
    vaq2test::UpdateLoaded(t);
    EXPECT_EQ(g_reloads, 1);
    EXPECT_FLOAT_EQ(Texture_GetActiveTextureFilterContext()->fGamma, 2.0f);
    EXPECT_EQ(l->isUpdateTextures, 0);
    vaq2test::UpdateLoaded(t);
    EXPECT_EQ(g_reloads, 1) << "only when asked again";

    // A reset puts the filter back to gamma 1, reloads again so the count reaches 2, and clears
    // the request flag.
    l->isResetTextureFilter = 1;
    vaq2test::UpdateLoaded(t);
    EXPECT_EQ(g_reloads, 2);
    EXPECT_FLOAT_EQ(l->tTextureFilter.fGamma, 1.0f);
    EXPECT_FLOAT_EQ(Texture_GetActiveTextureFilterContext()->fGamma, 1.0f);
    EXPECT_EQ(l->isResetTextureFilter, 0);
    RenderMode_tActiveRenderMode[method] = saved;
}

// The draw callback blends at the camera's time, 12. The terrain ambient is 0.6, and category 3's
// fog red runs from 0 to 1, so it is 0.5. Fog density 60 reaches the mesh and terrain renderers
// scaled by 0.0005. The blended ambient also becomes the sky colour.
TEST_F(GlobalLightTest, TheDrawCallbackHandsTheBlendAtTheCamerasTimeToTheRenderer) {
    GlobalLight* l = NewLight();
    GlobalLightKeyframe* a = NewKey(&l->tQTask, 6.0f, 0.2f);
    GlobalLightKeyframe* b = NewKey(&l->tQTask, 18.0f, 1.0f);
    a->atCategory[3].tLight.vFogColour = Real32x3{0.0f, 0.5f, 0.0f};
    b->atCategory[3].tLight.vFogColour = Real32x3{1.0f, 0.5f, 0.0f};
    vaq2test::UpdateLoaded(&b->tQTask);
    QCamera camera{};
    camera.fTime = 12.0f;
    ViewportQTask_CallDrawCallbacks(&camera);
    EXPECT_FLOAT_EQ(l->fCurrentTime, 12.0f);
    EXPECT_NEAR(Mesh3D_atAmbientColor[0].x, 0.6f, 1e-6f);
    EXPECT_NEAR(Mesh3D_avFogDensity[0], 60.0f * 0.0005f, 1e-6f);
    EXPECT_NEAR(Mesh3D_atFogColor[3].x, 0.5f, 1e-6f);
    EXPECT_NEAR(Sky_tColor.x, 0.6f, 1e-6f);
    EXPECT_NEAR(DrawTerrainMesh_vFogDensity, 60.0f * 0.0005f, 1e-6f);
    float terrainAmbient = 0.0f;
    // Reads the first four bytes of the terrain ambient as a float, whatever the array's element
    // type.
    std::memcpy(&terrainAmbient, &DrawTerrainMesh_tAmbientColor[0], sizeof terrainAmbient);
    EXPECT_NEAR(terrainAmbient, 0.6f, 1e-6f);
}

// The most recently created light is current. Deleting any light, even one that is not current,
// leaves no current light. After that, SetTime and the draw callback change nothing, so the second
// light's time never becomes 5.
TEST_F(GlobalLightTest, TheLastCreatedIsCurrentAndDeletingAnyClearsIt) {
    EXPECT_EQ(GlobalLightQTask_GetGlobalLight(), nullptr);
    GlobalLight* first = NewLight();
    GlobalLight* second = NewLight();
    EXPECT_EQ(GlobalLightQTask_GetGlobalLight(), second);
    QTask_Delete(&first->tQTask);
    // Removed from tasks_ because it is already deleted, so TearDown does not delete it twice.
    tasks_.erase(tasks_.begin());
    EXPECT_EQ(GlobalLightQTask_GetGlobalLight(), nullptr);
    GlobalLightQTask_SetTime(5.0f);  // nothing current: nothing happens
    QCamera camera{};
    GlobalLightQTask_DrawCallback(&camera);
    EXPECT_NE(second->fCurrentTime, 5.0f);
}

// The sample mission's light, read from its level file.
class GlobalLightGameTest : public vaq2test::SampleGameFixture {};

// The sample level has keyframes at 6 and 18. Time 0 comes before both, so the first keyframe's
// values are held.
TEST_F(GlobalLightGameTest, TheSampleMissionsLightLoadsWithItsTwoKeyframesBlendedForTimeZero) {
    GlobalLight* l = GlobalLightQTask_GetGlobalLight();
    ASSERT_NE(l, nullptr);
    int32_t keyframes = 0;
    const QTaskType kf = GlobalLightKeyframeQTask_GetQTaskType();
    // Counts only the keyframe-type children of the light.
    for (QTask* c = QTask_GetFirstChildOfType(&l->tQTask, kf); c; c = QTask_GetNextSiblingOfType(c, kf)) ++keyframes;
    EXPECT_EQ(keyframes, 2);
    EXPECT_FLOAT_EQ(l->fEarliestTime, 6.0f);
    EXPECT_FLOAT_EQ(l->fLatestTime, 18.0f);
    EXPECT_FLOAT_EQ(l->fCurrentTime, 0.0f);
    // Before the first keyframe: the morning's values.
    EXPECT_FLOAT_EQ(l->atCategory[0].tLight.vAmbient.z, 0.35f);
    EXPECT_FLOAT_EQ(l->atCategory[0].tLight.fFogDensity, 20.0f);
    EXPECT_FLOAT_EQ(l->tSkyWater.vSky.z, 0.9f);
}

}  // namespace
