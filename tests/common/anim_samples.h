// A sample animation description shared by the writer and loader tests and
// the animation fuzz seeds.
#pragma once
#include <string>

#include "mkdata/animwriter.h"

namespace vaq2test {

constexpr Quat32 kIdentityQuat{0, 0, 0, 1, 0};

// A two-bone walk with every kind of key. Stream order, with the word offsets
// the writer gives: root 0, rotation bone 0 at 6, rotation bone 1 at 24,
// attach-object key at 42, attach pose at 53, trigger at 70, root at 78,
// rotation bone 1 at 84, attach-object key at 102, root at 113, end at 119
// (122 words). Attach entry 0 ("gun", on bone 1) chains the two
// attach-object keys.
inline MkAnim WalkAnim(const std::string& name = "walk") {
    MkAnim a;
    a.zName = name;
    a.isRepeat = 1;
    a.nTotalTime = 4800;
    a.nAnimatedBones = 2;
    a.atTopology = {1, 0};
    a.atAttach.push_back({"gun", {1, 2, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 1, std::nullopt});
    const Real32x9 pose{1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    a.atEvents = {
        MkAnim_RootKey(0, {1, 2, 3}),
        MkAnim_RotationKey(0, 0, kIdentityQuat),
        MkAnim_RotationKey(0, 1, {0.5f, 0.5f, 0.5f, 0.5f, 3}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}),
        MkAnim_AttachObjectKey(0, 0, {1, 0, 0}, kIdentityQuat),
        MkAnim_AttachPoseKey(50, 0, 1, pose, {4, 5, 6}),
        MkAnim_TriggerKey(100, -1, -7, {0, 0, 1}),
        MkAnim_RootKey(2400, {5, 0, 0}),
        MkAnim_RotationKey(2400, 1, kIdentityQuat),
        MkAnim_AttachObjectKey(2400, 0, {2, 0, 0}, {0, 0, 0, -1, 2}, 5),
        MkAnim_RootKey(4800, {11, -2, 3.5f}),
    };
    return a;
}

}  // namespace vaq2test
