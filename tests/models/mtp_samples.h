// Sample models and packages described for the data writers, shared by the
// models tests and the fuzz seeds (no test framework here).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/hierarchy.h"
#include "models/mtpmodel.h"

namespace vaq2test {

// A rigid model with three attach points and two one-triangle collision meshes.
inline MkModel BoxModel() {
    MkModel m;
    m.vSphereRadius = 4096;
    m.vOuterRadius = 4096;
    m.vLODSize = 1;
    for (const char* name : {"A", "B", "C"}) m.atAttachPoints.push_back({name, {1, 2, 3}});
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        c.atVertices = {{{0, 0, 0}}, {{4096, 0, 0}}, {{0, 4096, 0}}};
        c.atFaces = {{{0, 1, 2}, 0}};
        c.atMaterials = {{}};
        c.atSpheres = {{{0, 0, 0}, 4096, 0, 1}};
    }
    return m;
}

// A three-bone chain, skinned.
inline MkModel SkinnedModel() {
    MkModel m = BoxModel();
    m.nKind = MESH_KIND_BONE;
    m.atTopology = {1, 1, 0};
    m.atRestOffsets = {MkVec3{0, 0, 0}, MkVec3{0, 0, 4096}, MkVec3{0, 0, 4096}};
    m.azBoneNames = {"hip", "spine", "head"};
    for (MkCollisionMesh& c : m.atCollision)
        for (size_t i = 0; i < c.atVertices.size(); ++i) c.atVertices[i].nBone = static_cast<int32_t>(i);
    return m;
}

// A shadow-volume file of two pieces.
inline MkModel ShadowModel() {
    MkModel m;
    m.hasMesh = false;
    m.atShadowPieces = {{0, 0, 0, {1, 2, 3, 4}}, {1, 2, 3, {}}};
    m.atShadowFaces.resize(2);
    m.atShadowVertices.resize(3);
    m.atShadowEdges.resize(4);
    return m;
}

// Whether the bone hierarchy module is the real one (the neutral stand-in
// accepts no topology).
inline bool HasRealHierarchy() {
    const uint8_t chain[] = {1, 1, 0};
    return Hierarchy_GetTopologyLength(chain, sizeof chain) == 3;
}

// One virtual model per model, named like it, with no textures.
inline MkPackage PackageOf(const std::vector<std::string>& models) {
    MkPackage p;
    p.azModels = models;
    for (size_t i = 0; i < models.size(); ++i) {
        p.azVirModels.push_back(models[i]);
        p.atInstances.push_back({static_cast<int32_t>(i), {}});
    }
    return p;
}

}  // namespace vaq2test
