// Animation playback: one generated 20-bone skinned object driven by a blender
// of two looping controllers. Each update runs the object (the blender and both
// controllers step) and rebuilds its skeleton (the blender mixes both sources).
// The blend restarts whenever it finishes, so every update mixes. Items are
// updates.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "model_images.h"
#include "common/world_modules.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "mkdata/animwriter.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/animblender.h"
#include "models/animcontroller.h"
#include "models/animtrigger.h"
#include "models/attach.h"
#include "models/bonedyncubeobj.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"
#include "world/world.h"

namespace {

// Shared by the model, both animations and the final read of the last bone, so the mesh and the
// clips always describe the same skeleton.
constexpr int kBones = 20;
// With a 4800-tick clip this gives keys at 0, 480, … 4800: eleven key times per bone.
constexpr int kKeyEvery = 480;  // ticks between the keys of a bone

// A chain of two limbs of ten bones each under the root.
std::vector<uint8_t> Topology() {
    // One entry per bone, in bone order: the root gets 2, the last two bones 0, every other bone
    // 1. The model and both clips take this same vector, so they match entry for entry.
    std::vector<uint8_t> t(kBones, 1);
    t[0] = 2;
    t[kBones - 1] = 0;
    t[kBones - 2] = 0;
    return t;
}

// The skinned model: a bone mesh with no geometry beyond its skeleton, bounded by an 8192-unit
// sphere.
MkModel Body() {
    MkModel m;
    m.nKind = MESH_KIND_BONE;
    m.vSphereRadius = m.vOuterRadius = 8192;
    m.vLODSize = 1;
    m.atTopology = Topology();
    for (int b = 0; b < kBones; ++b) {
        // The root sits 4096 units up z; each later bone adds 400 along z from its parent, so bone
        // 19's rest offset is 400.
        m.atRestOffsets.push_back({0, 0, b == 0 ? 4096.0f : 400.0f});
        m.azBoneNames.push_back("bone" + std::to_string(b));
    }
    return m;
}

// A looping clip: at each of the eleven key times, one root key and one rotation key per bone, 11
// × 21 = 231 events in all.
MkAnim Swing(const std::string& name, float amplitude) {
    MkAnim a;
    a.zName = name;
    a.isRepeat = 1;
    a.nTotalTime = 4800;
    a.nAnimatedBones = kBones;
    a.atTopology = Topology();
    for (int t = 0; t <= a.nTotalTime; t += kKeyEvery) {
        // The root drifts along x by the key's time, e.g. 4800 units at the last key.
        a.atEvents.push_back(MkAnim_RootKey(t, {static_cast<float>(t), 0, 0}));
        for (int b = 0; b < kBones; ++b) {
            // Each bone swings in its own phase: for walk (amplitude 0.4) at t = 0, bone 0 gets 0
            // and bone 1 gets 0.4·sin 1 ≈ 0.34 rad. The quaternion (sin a/2, 0, 0, cos a/2) turns
            // it about x.
            const float angle = amplitude * std::sin(0.001f * static_cast<float>(t) + static_cast<float>(b));
            a.atEvents.push_back(MkAnim_RotationKey(t, static_cast<uint8_t>(b),
                                                    Quat32{std::sin(angle / 2), 0, 0, std::cos(angle / 2), 0}));
        }
    }
    return a;
}

// Global because the create handler receives only the task and its context; it must be set before
// the body task is made.
World* g_world = nullptr;
// Runs on QTASK_EVENT_CREATE of the bench type and makes the new task a bone object in g_world.
void* Create(QTask* task, void*) {
    BoneDynCubeObj_Init(task, g_world);
    return nullptr;
}

struct Scene {
    // Modules open in this order; the destructor closes them in reverse.
    Scene() {
        vaq2test::OpenWorldModules();
        File_Open();
        Resource_Open();
        RenderMode_Open();
        MagicObj_Open();
        Attach_Open();
        Hierarchy_Open();
        MTP_Open();
        Mesh3D_Open();
        ModelObj_Open();
        BoneDynCubeObj_Open();
        AnimController_Open();
        AnimBlender_Open();
        AnimTrigger_Open();
        AppContext_SetServerDedicatedState(1);

        // The model must be published before the package loads, and the package must be loaded
        // before MTP_GetLODVirModelExists("body") can find it.
        tImages.PublishModel("body", Body());
        ptPackage = tImages.LoadPackage("anim", {"body"});
        ptWalk = Load(Swing("walk", 0.4f));
        ptRun = Load(Swing("run", 0.8f));

        // The world must exist before QTask_NewFn below, whose create handler reads g_world.
        g_world = World_New(3500);
        // A task type sized as a bone object and based on its type, so the body behaves as one
        // while this file owns the create handler.
        eBody = QTask_NewQTaskType("BenchAnimBody", sizeof(BoneDynCubeObj), BoneDynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eBody, QTASK_EVENT_CREATE, Create);
        ptBody = QTask_NewFn(nullptr, eBody, nullptr);
        // The model gives the body its hierarchy, which both controllers read next.
        BoneDynCubeObj_SetLODVirModel(ptBody, MTP_GetLODVirModelExists("body"));
        Hierarchy* h = BoneDynCubeObj_Get(ptBody)->ptHierarchy;
        ptA = AnimController_New(ptBody, h);
        ptB = AnimController_New(ptBody, h);
        AnimController_SetAnimationAndTime(ptA, ptWalk, 0);
        // Run starts 1000 ticks into its clip, so the two sources are out of phase and the mix
        // differs from either.
        AnimController_SetAnimationAndTime(ptB, ptRun, 1000);
        ptBlender = AnimBlender_New(ptBody, ptA, ptB);
        // The blend spans 4800 ticks, one full clip length.
        AnimBlender_Blend(ptBlender, ptA, ptB, 4800);
    }
    // Teardown runs in reverse: the body before its type, the world after the body, the clips
    // unregistered before they are freed, and the modules closed opposite to their opening.
    // Mem_Close comes last, after every free.
    ~Scene() {
        QTask_Delete(ptBody);
        QTask_DeleteQTaskType(eBody);
        World_Delete(g_world);
        for (Anim* a : {ptWalk, ptRun}) {
            Hierarchy_UnRegisterAnim(a);
            Hierarchy_FreeAnim(a);
        }
        MTP_Free(ptPackage);
        AnimTrigger_Close();
        AnimBlender_Close();
        AnimController_Close();
        BoneDynCubeObj_Close();
        ModelObj_Close();
        Mesh3D_Close();
        MTP_Close();
        Hierarchy_Close();
        Attach_Close();
        MagicObj_Close();
        RenderMode_Close();
        Resource_Close();
        File_Close();
        vaq2test::CloseWorldModules();
        AppContext_SetServerDedicatedState(0);
        Mem_Close();
    }
    // For example, clip "walk" is written as LOCAL:anims/walk.iff and loaded back from that name.
    Anim* Load(const MkAnim& anim) {
        const std::string name = "LOCAL:anims/" + anim.zName + ".iff";
        tImages.Publish(name, MkAnim_Write(anim));
        return Hierarchy_LoadAnim(name.c_str());
    }
    BenchImages tImages;
    MTP* ptPackage = nullptr;
    Anim* ptWalk = nullptr;
    Anim* ptRun = nullptr;
    QTaskType eBody = QTASK_TYPE_UNDEFINED;
    QTask* ptBody = nullptr;
    QTask* ptA = nullptr;
    QTask* ptB = nullptr;
    QTask* ptBlender = nullptr;
};

void BM_StepInterpolateRebuild(benchmark::State& state) {
    Scene scene;
    // The count is taken after all setup, so only blocks left by the updates show in new_blocks.
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) {
        // Steps the body's run handler: the blender and both controllers advance one tick.
        QTask_TriggerQTaskEventNoContext(scene.ptBody, QTASK_EVENT_RUN);
        // Once the blend finishes, restarting it keeps every update a real mix of both sources
        // rather than a copy of one.
        if (AnimBlender_Get(scene.ptBlender)->tSource.nFlags & ANIMBLENDER_FINISHED)
            AnimBlender_Blend(scene.ptBlender, scene.ptA, scene.ptB, 4800);
        // Rebuilds the skeleton from the blended pose; this is the mixing step being measured.
        BoneDynCubeObj_UpdateHierarchy(scene.ptBody);
        // Reading the last bone's position keeps the rebuild from being optimised away.
        benchmark::DoNotOptimize(BoneDynCubeObj_Get(scene.ptBody)->atBones[kBones - 1].vPosition);
    }
    state.SetItemsProcessed(state.iterations());
    // Leftover blocks are reported as a counter, not as an error.
    state.counters["new_blocks"] = static_cast<double>(Mem_GetCurrentAllocations() - blocks);
}
BENCHMARK(BM_StepInterpolateRebuild);

}  // namespace
