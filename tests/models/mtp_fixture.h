// Model packages and model files for the models tests: the data writers make
// the images, which are published as read-only resources under the names the
// loaders ask for.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/hierarchy.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"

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

// Whether the bone hierarchy module is the real one (the neutral stand-in
// accepts no topology).
inline bool HasRealHierarchy() {
    const uint8_t chain[] = {1, 1, 0};
    return Hierarchy_GetTopologyLength(chain, sizeof chain) == 3;
}

struct MtpEnv {
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    std::deque<std::vector<uint8_t>> images;
    std::string zRoot = "LOCAL:common/";

    MtpEnv() {
        File_Open();
        Resource_Open();
        RenderMode_Open();
        Hierarchy_Open();
        MTP_Open();
        AppContext_SetServerDedicatedState(1);
    }
    ~MtpEnv() {
        MTP_Close();
        Hierarchy_Close();
        RenderMode_Close();
        Resource_Close();
        File_Close();
        AppContext_SetServerDedicatedState(0);
    }

    // Publishes the bytes under the name; they live as long as the set-up.
    void Rom(const std::string& name, std::vector<uint8_t> bytes) {
        images.push_back(std::move(bytes));
        if (images.back().empty()) images.back().push_back(0);
        ASSERT_NE(Resource_NewROMResource(name.c_str(), static_cast<int32_t>(images.back().size()),
                                          images.back().data()),
                  nullptr)
            << name;
    }
    void Model(const std::string& name, const MkModel& model) { Rom("LOCAL:models/" + name + ".mef", MkModel_Write(model)); }
    // The package and its model archive under the current root.
    void Package(const std::string& name, const MkPackage& package) {
        Rom(zRoot + name + ".mtp", MkPackage_Write(package));
        Rom(zRoot + "models/" + name + ".res", {'R', 'E', 'S'});
    }
    MTP* Load(const std::string& name) {
        MTP_SetRootDir(zRoot.c_str());
        return MTP_Load(name.c_str());
    }
};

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
