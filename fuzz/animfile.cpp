// Animation files on arbitrary bytes. The check must refuse broken input
// without exiting; what passes is loaded, looked up through the skeleton a
// model registered, read record by record and chain by chain, and freed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/anim_samples.h"
#include "foundation/file.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "fuzz_seeds.h"
#include "mkdata/animwriter.h"
#include "models/hierarchy.h"

namespace {

using vaq2test::kIdentityQuat;
// Skeletons the seeds use, registered as models would.
const uint8_t kOneBone[] = {0};
// Parent tables that are registered at start-up; kFourBones matches the wave seed's topology and
// kOneBone matches the idle seed's.
const uint8_t kTwoBones[] = {1, 0};
const uint8_t kFourBones[] = {2, 0, 1, 0};

// Four seed images written by the animation writer: a walk, a one-key idle, a four-bone wave and a
// copy of the walk with a different topology.
std::vector<fuzzsupport::Seed> Seeds() {
    const MkAnim walk = vaq2test::WalkAnim();

    MkAnim idle;
    idle.zName = "idle";
    idle.nTotalTime = 1;
    idle.atTopology = {0};
    idle.nAnimatedBones = 1;
    // A single rotation key, at time 0 on bone 0, with a total time of 1.
    idle.atEvents = {MkAnim_RotationKey(0, 0, kIdentityQuat)};

    MkAnim wave;
    wave.zName = "wave";
    wave.nTotalTime = 960;
    wave.nAnimatedBones = 4;
    wave.atTopology = {2, 0, 1, 0};
    // Times 0, 320, 640 and 960 each get four bone rotation keys and one trigger key, for 20
    // events in all.
    for (int32_t t = 0; t <= 960; t += 320) {
        for (uint8_t bone = 0; bone < 4; ++bone) wave.atEvents.push_back(MkAnim_RotationKey(t, bone, kIdentityQuat));
        wave.atEvents.push_back(MkAnim_TriggerKey(t, 3, static_cast<int16_t>(t), {0, 1, 0}));
    }

    MkAnim orphan = walk;  // a skeleton no model registered
    orphan.zName = "orphan";
    orphan.atTopology = {3, 0, 0, 0};

    return {{"walk.iff", MkAnim_Write(walk)},
            {"idle.iff", MkAnim_Write(idle)},
            {"wave.iff", MkAnim_Write(wave)},
            {"orphan.iff", MkAnim_Write(orphan)}};
}

// Reads every field the controllers will read; the volatile sink keeps the reads.
void ReadStream(const Anim* anim) {
    // The volatile store keeps each getter's result from being discarded.
    volatile float sink = 0;
    for (const AnimEvent* e = Anim_GetFirstEvent(anim); e; e = AnimEvent_GetFollowing(e)) {
        sink = sink + static_cast<float>(AnimEvent_GetTime(e) + AnimEvent_GetIndex(e));
        switch (AnimEvent_GetKind(e)) {
            case ANIMEVENT_ATTACH_POSE:
                sink = sink + AnimEvent_GetAttachOrientation(e).m22 + AnimEvent_GetAttachPosition(e).z +
                       static_cast<float>(AnimEvent_GetBone(e));
                break;
            case ANIMEVENT_ROOT_TRANSLATION:
                sink = sink + AnimEvent_GetRootOffset(e).z;
                break;
            case ANIMEVENT_BONE_ROTATION:
                sink = sink + AnimEvent_GetRotation(e).w + AnimEvent_GetInTangent(e).w + AnimEvent_GetOutTangent(e).w;
                break;
            case ANIMEVENT_TRIGGER:
                sink = sink + AnimEvent_GetTriggerOffset(e).z + AnimEvent_GetTriggerId(e);
                break;
            default:
                break;
        }
        // Each channel's chain from here (bounded: links only go forward).
        for (const AnimEvent* k = AnimEvent_GetNext(anim, e); k; k = AnimEvent_GetNext(anim, k))
            sink = sink + static_cast<float>(AnimEvent_GetTime(k));
    }
    // The attach loop is bounded by nAttach from the loaded anim; each attach point's key chain is
    // walked to its end.
    for (int32_t i = 0; i < anim->nAttach; ++i) {
        sink = sink + static_cast<float>(Anim_GetAttachBone(anim, i)) + Anim_GetAttachPoint(anim, i)[0];
        for (const AnimEvent* k = Anim_GetAttachFirstKey(anim, i); k; k = AnimEvent_GetNext(anim, k))
            sink = sink + AnimEvent_GetAttachKeyPosition(k).x + AnimEvent_GetAttachKeyRotation(k).w;
    }
}

}  // namespace

// Writes the four seed images into the corpus before fuzzing starts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lambda runs once per process, opening the modules and registering the three skeletons
    // that every input shares.
    static bool isOpen = [] {
        File_Open();
        Resource_Open();
        Hierarchy_Open();
        Hierarchy_Register(kOneBone, nullptr, nullptr);
        Hierarchy_Register(kTwoBones, nullptr, nullptr);
        Hierarchy_Register(kFourBones, nullptr, nullptr);
        return true;
    }();
    (void)isOpen;
    // Caps input at 16 MiB (2^24 bytes), which also keeps the size within int32_t when it is
    // passed to the resource.
    if (size > (1u << 24)) return 0;
    // Clearing the error first means the final error check sees only errors raised by this input.
    TVF_ResetError();
    // A non-zero result refuses the image, and the input ends before anything is loaded.
    if (Hierarchy_CheckAnimImage(data, size)) return 0;

    constexpr char name[] = "LOCAL:anims/fuzz.iff";
    // The input bytes are served under a fixed name, and the resource is removed only after the
    // anim has been freed.
    Resource_NewROMResource(name, static_cast<int32_t>(size), data);
    Anim* anim = Hierarchy_LoadAnim(name);
    ReadStream(anim);
    // An anim that found its skeleton must be the one that lookup by name returns.
    if (anim->ptHierarchy && Hierarchy_GetAnim(anim->ptHierarchy, anim->zName) != anim) __builtin_trap();
    float delta[3];
    // Called with whatever ptHierarchy holds, including null for an anim that found no skeleton.
    Hierarchy_GetAnimDeltaTranslation(delta, anim->ptHierarchy, anim->zName);
    (void)Hierarchy_GetAnimTotalTime(anim->ptHierarchy, anim->zName);
    if (anim->ptHierarchy) {
        uint8_t mask[HIERARCHY_MAX_BONES];
        Hierarchy_MarkSubHierarchy(Hierarchy_GetTopology(anim->ptHierarchy), -anim->nAnimatedBones, mask);
    }
    Hierarchy_UnRegisterAnim(anim);
    // After unregistering, lookup by the same name must find nothing.
    if (anim->ptHierarchy && Hierarchy_GetAnim(anim->ptHierarchy, anim->zName)) __builtin_trap();
    Hierarchy_FreeAnim(anim);
    Resource_DeleteROMResource(name);
    if (TVF_GetLastError()) __builtin_trap();  // a checked image never trips the readers
    return 0;
}
