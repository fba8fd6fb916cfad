// Generated animations published as "LOCAL:anims/<name>.iff" and loaded for a
// fixture: the resource reads its image in place, so the fixture keeps both.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/anim_samples.h"
#include "common/human_skeleton.h"
#include "foundation/resource.h"
#include "mkdata/animwriter.h"
#include "models/hierarchy.h"

namespace vaq2test {

// A still animation of the human skeleton: one root key and one rotation key.
inline MkAnim HumanStillAnim(const std::string& name, int32_t ticks) {
    MkAnim a;
    a.zName = name;
    a.nTotalTime = ticks;
    a.nAnimatedBones = static_cast<int32_t>(kHumanTopology.size());
    a.atTopology = kHumanTopology;
    a.atEvents = {MkAnim_RootKey(0, {0, 0, 0}), MkAnim_RotationKey(0, 0, kIdentityQuat)};
    return a;
}

// Writes, publishes and loads the animation; null (with a failure) when it
// does not load.
inline Anim* PublishAnim(const MkAnim& a, std::deque<std::vector<uint8_t>>& images, std::vector<Anim*>& anims) {
    images.push_back(MkAnim_Write(a));
    const std::string resource = "LOCAL:anims/" + a.zName + ".iff";
    Resource_NewROMResource(resource.c_str(), int32_t(images.back().size()), images.back().data());
    Anim* anim = Hierarchy_LoadAnim(resource.c_str());
    EXPECT_NE(anim, nullptr) << a.zName;
    if (anim) anims.push_back(anim);
    return anim;
}

}  // namespace vaq2test
