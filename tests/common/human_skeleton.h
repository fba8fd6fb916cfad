// The 22 bones every human body needs, breadth first with a child count a
// bone, put on a generated model: rest offsets 100 units up each bone, the
// centre a metre above the origin.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mkdata/mefwriter.h"
#include "models/mtpmodel.h"

namespace vaq2test {

inline const std::vector<uint8_t> kHumanTopology = {2, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0};
inline const std::vector<std::string> kHumanBones = {
    "center",          "lower body",      "upper body",     "upper left leg", "upper right leg",
    "shoulders",       "lower left leg",  "lower right leg", "head",          "upper left arm",
    "upper right arm", "left foot",       "right foot",     "head end",       "lower left arm",
    "lower right arm", "left toe end",    "right toe end",  "left hand",      "right hand",
    "lower left fingers", "lower right fingers"};

inline void PutHumanSkeleton(MkModel& m) {
    m.nKind = MESH_KIND_BONE;
    m.atTopology = kHumanTopology;
    m.azBoneNames.assign(kHumanBones.begin(), kHumanBones.end());
    m.atRestOffsets.assign(m.atTopology.size(), MkVec3{0, 0, 100});
    m.atRestOffsets[0] = MkVec3{0, 0, 4096};
}

}  // namespace vaq2test
