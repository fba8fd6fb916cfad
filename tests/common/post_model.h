// A one-bone body whose collision is a wall 0.5 m wide and 2 m high facing x
// at its origin: a target the shot and rewind tests hit or miss by a margin.
#pragma once
#include "mkdata/mefwriter.h"
#include "models/mtpmodel.h"

namespace vaq2test {

inline MkModel PostBodyModel() {
    constexpr float kMetre = 4096.0f;
    MkModel m;
    m.nKind = MESH_KIND_BONE;
    m.vSphereRadius = m.vOuterRadius = 1.3f * kMetre;
    m.vLODSize = 1;
    m.atTopology = {0};
    m.atRestOffsets = {MkVec3{0, 0, 0}};
    m.azBoneNames = {"root"};
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        c.atVertices = {{{0, -1024, 0}}, {{0, 1024, 0}}, {{0, 1024, 8192}}, {{0, -1024, 8192}}};
        c.atFaces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
        c.atMaterials = {{}};
        c.atSpheres = {{{0, 0, 4096}, 1.3f * kMetre, 0, 2}};
    }
    return m;
}

}  // namespace vaq2test
