/*
 * Tests the mesh module against a generated box model loaded through the model-chain fixture. The
 * areas covered are magic-vertex and attach-point lookup by index, the radius of a LOD slot,
 * animated texture frames shared by two virtual models of one model, method and event names, the
 * cached view cone and the exclusion hooks, and bone-mesh level choice by depth. Several tests
 * write a function into the active render-mode table or overwrite the global render and transform
 * contexts. Each restores them before returning or in TearDown, since later tests read the same
 * globals.
 */
#include "models/mesh3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "models/bonedyncubeobj.h"
#include "models/model_chain_fixture.h"
#include "models/modelobj.h"
#include "models/mtp_samples.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"

namespace {

// Loads package "mesh" with one box model reachable under two virtual-model names, so a change
// made through one pointer can be checked through the other.
class Mesh3DTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        MkModel m = vaq2test::BoxModel();
        // The outer radius that TheRadiusOfASlotIsItsFirstLevelsModelRadius reads back as the slot
        // radius.
        m.vOuterRadius = 777;
        // Two magic vertices, at (1, 2, 3) and (4, 5, 6), for indices 0 and 1.
        m.atMagicVertices = {{{1, 2, 3}, 0}, {{4, 5, 6}, 1}};
        // The second animated texture has three frames, which
        // AnimatedTextureFramesBelongToTheModel checks.
        m.atAnimTextures = {{0, 2, {}}, {1, 3, {}}};
        Model("mbox", m);
        MkPackage p = vaq2test::PackageOf({"mbox"});
        p.azVirModels.push_back("mbox_b");  // a second virtual model of the same model
        p.atInstances.push_back({0, {}});
        ASSERT_NE(Package("mesh", p), nullptr);
        vir_ = MTP_VirModel_GetPtr("mbox");
        other_ = MTP_VirModel_GetPtr("mbox_b");
        ASSERT_NE(vir_, nullptr);
        ASSERT_NE(other_, nullptr);
    }
    // vir_ and other_ both resolve to the same model; the frame test relies on their ptModel being
    // shared.
    VirModel* vir_ = nullptr;
    VirModel* other_ = nullptr;
};

TEST_F(Mesh3DTest, MagicVerticesAndAttachPointsAreFoundOnlyInsideTheirCounts) {
    const MeshHeader* h = &vir_->ptModel->tHeader;
    EXPECT_EQ(Mesh3D_GetNumberOfMagicVertex(vir_), 2);
    EXPECT_EQ(Mesh3D_GetNumberOfAttachObject(vir_), 3);
    struct Case {
        int32_t n;
        bool found;
        Real32x3 pos;
    };
    // Indices 2 and -1 lie outside the two magic vertices, so both the pointer lookup and the
    // position lookup must reject them.
    for (const Case& c : {Case{0, true, {1, 2, 3}}, Case{1, true, {4, 5, 6}}, Case{2, false, {0, 0, 0}},
                          Case{-1, false, {0, 0, 0}}}) {
        EXPECT_EQ(Mesh3D_GetMagicVertex(h, c.n) != nullptr, c.found) << c.n;
        // Preset to 9 so the zero expected for a missing vertex proves the position was written
        // rather than left alone.
        Real32x3 pos{9, 9, 9};
        Mesh3D_GetMagicVertexPos(h, c.n, &pos);
        EXPECT_EQ(pos.x, c.pos.x) << c.n;
        EXPECT_EQ(pos.z, c.pos.z) << c.n;
    }
    // The box has three attach points; -1, 3 and 1000 all fall outside 0..2.
    for (int32_t n : {-1, 3, 1000}) EXPECT_EQ(Mesh3D_GetAttachObject(vir_, n), nullptr) << n;
    ASSERT_NE(Mesh3D_GetAttachObject(vir_, 2), nullptr);
    EXPECT_STREQ(Mesh3D_GetAttachObject(vir_, 2)->zName, "C");
    EXPECT_EQ(Mesh3D_GetAttachObject(nullptr, 0), nullptr);
    EXPECT_EQ(Mesh3D_TraceTexture(vir_, 0, 0.5f, 0.5f), 0);
}

TEST_F(Mesh3DTest, TheRadiusOfASlotIsItsFirstLevelsModelRadius) {
    // A null slot and a slot with no levels both fall back to radius 1.
    EXPECT_EQ(Mesh3D_GetLODVirModelRadius(nullptr), 1.0f);
    EXPECT_EQ(Mesh3D_GetLODVirModelRadius(MTP_GetLODVirModel("nolevels")), 1.0f);
    EXPECT_EQ(Mesh3D_GetLODVirModelRadius(MTP_GetLODVirModelExists("mbox")), 777.0f);
}

TEST_F(Mesh3DTest, AnimatedTextureFramesBelongToTheModel) {
    EXPECT_EQ(Mesh3D_GetAnimTextureCount(vir_), 2);
    EXPECT_EQ(Mesh3D_GetAnimTextureFrameCount(vir_, 1), 3);
    EXPECT_EQ(Mesh3D_GetAnimTextureFrameCount(vir_, 2), 0);
    Mesh3D_SetAnimTextureFrame(vir_, 1, 2);
    // Texture 5 does not exist, so the frame of texture 1 stays at 2.
    Mesh3D_SetAnimTextureFrame(vir_, 5, 1);  // no such texture: nothing
    EXPECT_EQ(other_->ptModel->atAnimTextures[1].nCurrentFrame, 2);

    // Two textures, each with one int32_t frame, give 8 bytes.
    ASSERT_EQ(Mesh3D_GetAnimTexBufferSize(vir_), 8);
    int32_t frames[2] = {-1, -1};
    // Reads the current frames into the buffer: texture 0 is still at 0, and texture 1 is at the 2
    // set above through vir_, even though other_ is read.
    Mesh3D_InitAnimTexBuffer(other_, frames);
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[1], 2);
    frames[0] = 1;
    // Writes the buffer back, which moves texture 0 to frame 1.
    Mesh3D_ApplyAnimTexBuffer(vir_, frames);
    EXPECT_EQ(vir_->ptModel->atAnimTextures[0].nCurrentFrame, 1);
    // A null buffer must be accepted without any effect being checked.
    Mesh3D_ApplyAnimTexBuffer(vir_, nullptr);
    // Without textures on the server nothing is swapped.
    Mesh3D_SetDrawAnimTextures(vir_);
    Mesh3D_RestoreAnimTextures(vir_);
}

TEST_F(Mesh3DTest, TheModuleNamesItsMethodsAndEventsAndFillsItsTables) {
    struct Row {
        int32_t id;
        const char* name;
    };
    const Row rows[] = {
        {Mesh3D_GetUpdateMeshRenderModeMethod(), "UpdateMesh"},
        {Mesh3D_GetGenericUVFromRenderModeUVRenderModeMethod(), "GenericUVFromRenderModeUV"},
        {Mesh3D_GetRenderModeUVFromGenericUVRenderModeMethod(), "RenderModeUVFromGenericUV"},
        {Mesh3D_GetDrawRigidMeshRenderModeMethod(), "DrawRigidMesh"},
        {Mesh3D_GetDrawForestRenderModeMethod(), "DrawForest"},
        {Mesh3D_GetDrawBoneMeshRenderModeMethod(), "DrawBoneMesh"},
        {Mesh3D_GetDrawSplineMeshRenderModeMethod(), "DrawSplineMesh"},
        {Mesh3D_GetDrawLightmapMeshRenderModeMethod(), "DrawLightmapMesh"},
        {Mesh3D_GetExcludeObjectRenderModeMethod(), "ExcludeObject"},
        {Mesh3D_GetIsTransparentRenderModeMethod(), "IsTransparent"},
        {Mesh3D_GetSetClipPlaneRenderModeMethod(), "SetClipPlane"},
    };
    // Each getter returns a method id whose registered name must match the row.
    for (const Row& r : rows) EXPECT_STREQ(RenderMode_GetMethodName(r.id), r.name);
    EXPECT_STREQ(QTask_GetQTaskEventName(Mesh3D_GetGetLightsourcingDataQTaskEvent()), "GetLightsourcingData");
    EXPECT_STREQ(QTask_GetQTaskEventNameNoContext(Mesh3D_GetChangeModelQTaskEventNoContext()), "ChangeModel");
    // Spot checks of the module's tables; index 15 of the shininess table and index 3 of the
    // field-of-view table are compared with fixed values.
    EXPECT_FLOAT_EQ(Mesh3D_atShininessFac[15].x, 0.7f);
    EXPECT_NEAR(Mesh3D_atShininessFac[15].z, 41.0f, 1e-4);
    EXPECT_EQ(Mesh3D_atShininessFac[0].z, 1.0f);
    EXPECT_EQ(Mesh3D_avOverrideFOV[3], 1.0f);
}

// Copy of the last request ExcludeFar received, read by the tests after each exclusion call.
Mesh3DExcludeRequest g_request;
void* ExcludeFar(void* argument) {
    auto* r = static_cast<Mesh3DExcludeRequest*>(argument);
    g_request = *r;
    r->nResult = r->vCentre.z > 100 ? 1 : 0;
    return nullptr;
}

TEST_F(Mesh3DTest, TheViewConeIsRecomputedOnlyWhenACameraStampChanges) {
    RenderContext saved = RenderContext_tActiveRenderContext;
    TransContext savedTrans = TransContext_tActiveTransContext;
    // A 640 by 480 context; its time-stamp field is one of the stamps the cone cache compares.
    RenderContext_tActiveRenderContext = {0, 0, 640, 480, 320, 240, 0, 0, 640, 480, 5};
    TransContext_tActiveTransContext.fZoom = 1;
    TransContext_tActiveTransContext.fDerivedScale = 0.75f;
    TransContext_tActiveTransContext.nTimeStamp = 9;
    const Mesh3DViewCone* cone = Mesh3D_GetViewCone();
    // With zoom 1 the cone spans -1..1 horizontally, and its bottom is the derived scale 0.75.
    EXPECT_FLOAT_EQ(cone->vLeft, -1);
    EXPECT_FLOAT_EQ(cone->vRight, 1);
    EXPECT_FLOAT_EQ(cone->vBottom, 0.75f);
    // A right edge at 1 unit per unit of depth is a 45 degree half-angle, whose cosine is expected
    // here.
    EXPECT_NEAR(cone->vCosRight, std::cos(std::atan(1.0)), 1e-6);
    // The same stamps: the cone is kept even though the zoom changed.
    TransContext_tActiveTransContext.fZoom = 2;
    EXPECT_FLOAT_EQ(Mesh3D_GetViewCone()->vRight, 1);
    TransContext_tActiveTransContext.nTimeStamp = 10;
    // A new transform stamp forces a recomputation, and zoom 2 then puts the right edge at 2.
    EXPECT_FLOAT_EQ(Mesh3D_GetViewCone()->vRight, 2);

    // Without the method nothing is excluded; with it, its answer counts.
    const Real32x3 far = {0, 0, 500};
    // The method slot is empty at first, so the call answers 0.
    EXPECT_EQ(Mesh3D_ExcludeObject(&far, 1, 0), 0);
    const int32_t id = Mesh3D_GetExcludeObjectRenderModeMethod();
    RenderMode_tActiveRenderMode[id] = ExcludeFar;
    // The radius 3 and flags 4 reach the method unchanged, and its answer of 1 is returned.
    EXPECT_EQ(Mesh3D_ExcludeObject(&far, 3, 4), 1);
    EXPECT_EQ(g_request.fRadius, 3);
    EXPECT_EQ(g_request.nFlags, 4);
    const Real32x3 near = {0, 0, 50};
    // At z 50 the centre is not beyond 100, so ExcludeFar answers 0.
    EXPECT_EQ(Mesh3D_ExcludeObject(&near, 3, 4), 0);
    RenderMode_tActiveRenderMode[id] = nullptr;
    RenderContext_tActiveRenderContext = saved;
    TransContext_tActiveTransContext = savedTrans;
}

// The camera at the origin looking along +z, unzoomed; restored afterwards.
class Mesh3DCameraTest : public Mesh3DTest {
protected:
    // Saves the transform context and the four bone-LOD tuning globals, so that a test can change
    // them and TearDown can put them back.
    void SetUp() override {
        Mesh3DTest::SetUp();
        savedTrans_ = TransContext_tActiveTransContext;
        savedSettings_ = {Mesh3D_vBoneObjDistance, Mesh3D_vBoneObjCutoff, Mesh3D_vRadiusImpact, Mesh3D_vIdealRadius};
        TransContext& t = TransContext_tActiveTransContext;
        t.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        t.vCamera = {0, 0, 0};
        t.fZoom = 1;
    }
    void TearDown() override {
        RenderMode_tActiveRenderMode[Mesh3D_GetExcludeObjectRenderModeMethod()] = nullptr;
        TransContext_tActiveTransContext = savedTrans_;
        Mesh3D_vBoneObjDistance = savedSettings_[0];
        Mesh3D_vBoneObjCutoff = savedSettings_[1];
        Mesh3D_vRadiusImpact = savedSettings_[2];
        Mesh3D_vIdealRadius = savedSettings_[3];
        for (QTask* t : objects_) QTask_Delete(t);
        Mesh3DTest::TearDown();
    }
    // Creates a skinned object of the model at the given position with an identity orientation,
    // and records it for deletion in TearDown.
    QTask* Object(const char* model, Real64x3 at) {
        const Real32x9 level{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        objects_.push_back(BoneDynCubeObj_New(nullptr, nullptr, model, &at, &level));
        return objects_.back();
    }
    TransContext savedTrans_{};
    std::array<float, 4> savedSettings_{};
    std::vector<QTask*> objects_;
};

TEST_F(Mesh3DCameraTest, ASkinnedObjectStepsDownItsLevelsByDepthAndTheLevelsSizes) {
    // Three levels, each of half the size of the one before; model radius 4096.
    const std::pair<const char*, float> levels[] = {{"lb_1", 1.0f}, {"lb_2", 0.5f}, {"lb_3", 0.25f}};
    for (const auto& [name, size] : levels) {
        MkModel m = vaq2test::BoxModel();
        m.vLODSize = size;
        Model(name, m);
    }
    ASSERT_NE(Package("lods", vaq2test::PackageOf({"lb_1", "lb_2", "lb_3"})), nullptr);
    LODVirModel* slot = MTP_GetLODVirModelExists("lb_1");
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->nLevels, 3);
    // Level 0 is left 10 m beyond the radius, level 1 four times further;
    // the coarsest level is dropped 100 radii away. A zoom above 1 counts as 1.
    Mesh3D_vBoneObjDistance = 10;
    Mesh3D_vBoneObjCutoff = 100;
    Mesh3D_vRadiusImpact = 1;
    Mesh3D_vIdealRadius = 0;
    TransContext_tActiveTransContext.fZoom = 2;
    const struct {
        double beyond;  // the depth less the radius
        int32_t level;
    } cases[] = {{-4096, 0}, {40000, 0}, {50000, 1}, {160000, 1}, {200000, 2}, {400000, 2}, {500000, -1}};
    for (const auto& c : cases) {
        QTask* t = Object("lb_1", {0, 0, 4096 + c.beyond});
        EXPECT_EQ(Mesh3D_GetBoneMeshLOD(t), c.level) << c.beyond;
    }
    // Explicit distances, the first 0: from level 1 on, -1 beyond the fifth.
    slot->isExplicitDistance = 1;
    const float distances[MTP_MAX_LOD_LEVELS] = {0, 20000, 60000, 0, 300000};
    std::copy(std::begin(distances), std::end(distances), slot->avDistance);
    // With the first distance 0, 10000 is already past level 0 but below 20000 (level 1); 30000
    // lies below 60000 (level 2); 400000 lies past the fifth distance, 300000.
    for (const auto& c : {std::pair{10000.0, 1}, std::pair{30000.0, 2}, std::pair{400000.0, -1}}) {
        QTask* t = Object("lb_1", {0, 0, 4096 + c.first});
        EXPECT_EQ(Mesh3D_GetBoneMeshLOD(t), c.second) << "explicit " << c.first;
    }
    slot->isExplicitDistance = 0;
    // Initialised without a model, the object has no slot, and the lookup answers level 0.
    QTask* bare = QTask_NewFn(nullptr, BoneDynCubeObj_GetQTaskType(), nullptr);
    objects_.push_back(bare);
    BoneDynCubeObj_Init(bare, nullptr);
    EXPECT_EQ(Mesh3D_GetBoneMeshLOD(bare), 0) << "no slot";
}

TEST_F(Mesh3DCameraTest, WholeObjectTestsSendTheSphereTheirKindDrawsWith) {
    QTask* t = Object("mbox", {0, 0, 600});
    // No exclusion method is installed yet.
    EXPECT_EQ(Mesh3D_ExcludeRigidMesh(t, 2), 0) << "no method: nothing is excluded";
    RenderMode_tActiveRenderMode[Mesh3D_GetExcludeObjectRenderModeMethod()] = ExcludeFar;
    ModelObj_Get(t)->vScale = {1, 2, 1};
    EXPECT_EQ(Mesh3D_ExcludeRigidMesh(t, 2), 1);
    EXPECT_FLOAT_EQ(g_request.vCentre.z, 600);
    // The rigid test scales the model radius by the largest of the three scale factors, here 2.
    EXPECT_FLOAT_EQ(g_request.fRadius, 4096 * 2) << "the largest scale";
    EXPECT_EQ(g_request.nFlags, 2);
    EXPECT_EQ(Mesh3D_ExcludeBoneMesh(t, 3), 1);
    // For the same object the bone-mesh test sends 1.41 times the model radius instead of the
    // scaled one.
    EXPECT_FLOAT_EQ(g_request.fRadius, 4096 * 1.41f);
    // The camera 550 further on: the centre is 50 ahead.
    TransContext_tActiveTransContext.vCamera = {0, 0, 550};
    // The centre is now 50 ahead, which ExcludeFar does not exclude.
    EXPECT_EQ(Mesh3D_ExcludeBoneMesh(t, 3), 0);
    EXPECT_FLOAT_EQ(g_request.vCentre.z, 50);
    // The object is not a spline segment, so the spline test answers 0 and its level is 0.
    EXPECT_EQ(Mesh3D_ExcludeSplineMesh(t, 3), 0) << "not a spline segment";
    EXPECT_EQ(Mesh3D_GetSplineMeshLOD(t), 0);
}

}  // namespace
