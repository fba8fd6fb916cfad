// The method ids the real start-up chain creates: every drawing module reads
// its ids from the module that created them, and the table is the same on
// every run and after the chain opens again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "presentation/display.h"
#include "presentation/rendermode.h"

namespace {

const std::vector<std::string> kStartUpIds = {
    // display: methods, then primitive types
    "DisplayOpen", "DisplayClose", "DisplaySetMode", "DisplayUnsetMode", "DisplayRestore", "DisplayVSync",
    "DisplaySwapBuffers", "DisplayClear", "Enum", "GetGFXCaps", "ClipWindowPrimitive", "BlitPrimitive",
    "SnapshotPrimitive",
    // palette, texture
    "AllocPalette", "DeAllocPalette", "DownloadPalette", "AllocTexture", "DeAllocTexture", "DownloadTexture",
    "BeginTextureList", "EndTextureList", "GetTMUs", "SetActiveTMU", "GetActiveTMU", "RefreshTexture",
    "ReloadTexture", "SetLOD",
    // strips, transform contexts, sort lists
    "QVertex:RegisterStrip", "QVertex:DrawStrip", "TransContextPrimitive", "SortRender",
    // light sources, model packages, polygon lists
    "AddLightsource", "RemoveLightsource", "InitModels", "DeinitModels", "LoadModel", "UnloadModel",
    "PolyListDynCubeObjPrimitive",
    // meshes
    "UpdateMesh", "GenericUVFromRenderModeUV", "RenderModeUVFromGenericUV", "DrawRigidMesh", "DrawForest",
    "DrawBoneMesh", "DrawSplineMesh", "DrawLightmapMesh", "ExcludeObject", "IsTransparent", "SetClipPlane",
    // camera filters
    "DrawLineFilter", "DrawBandFilter", "DrawHandiCamFilter", "DrawComputerFilter", "LineFilter",
    "WideScreenFilter", "BandFilter", "HandiCamFilter", "ComputerFilter",
    // vehicle parts
    "RotorPrimitive", "AfterburnerPrimitive"};

std::vector<std::string> MethodTable() {
    std::vector<std::string> names;
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; ++id) {
        const char* name = RenderMode_GetMethodName(id);
        names.push_back(name ? name : "");
    }
    while (!names.empty() && names.back().empty()) names.pop_back();
    return names;
}

class StartUpMethodTable : public vaq2test::ChainFixture {};

}  // namespace

TEST_F(StartUpMethodTable, SixtyIdsInStartUpOrderAndTheSameAfterReopening) {
    ASSERT_EQ(kStartUpIds.size(), 60u);
    EXPECT_EQ(MethodTable(), kStartUpIds);
    EXPECT_STREQ(RenderMode_GetMethodName(28), "QVertex:DrawStrip");
    EXPECT_STREQ(RenderMode_GetMethodName(41), "DrawRigidMesh");
    EXPECT_STREQ(RenderMode_GetMethodName(59), "AfterburnerPrimitive");
    EXPECT_STREQ(RenderMode_GetName(0), "OffscreenBuffer");
    EXPECT_EQ(RenderMode_GetName(1), nullptr);
    vaq2test::CloseChain();
    EXPECT_TRUE(MethodTable().empty());
    vaq2test::OpenChain();
    EXPECT_EQ(MethodTable(), kStartUpIds);
    EXPECT_STREQ(RenderMode_GetName(0), "OffscreenBuffer");
}

TEST_F(StartUpMethodTable, TheServersDisplayKeepsNoModeAndNoRenderModeActive) {
    EXPECT_EQ(Display_GetActiveMode()->nWidth, 0);
    EXPECT_EQ(Display_GetActiveMode()->nHeight, 0);
    EXPECT_FALSE(Display_IsModeSet());
    EXPECT_EQ(Display_EnumerateModes(nullptr, 0, nullptr), 0);
    EXPECT_FLOAT_EQ(Display_GetAspectRatio(), 1.0f);
    // The profile's device enumeration pushed and popped mode 0.
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
    EXPECT_EQ(RenderMode_GetStackDepth(), 0);
}
