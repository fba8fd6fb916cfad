// Model and shadow-volume files on arbitrary bytes. The checks must refuse
// broken input without exiting; a file that passes must load and every array
// its header links must be readable to its last element.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/resource.h"
#include "fuzz_models.h"
#include "fuzz_seeds.h"
#include "models/mtp.h"
#include "models/mtp_samples.h"
#include "models/rigiddyncubeobj.h"
#include "world/worldquery.h"

namespace {

// The model is published as a resource under kFile and loaded by kName.
constexpr char kName[] = "fuzz";
constexpr char kFile[] = "LOCAL:models/fuzz.mef";

// Copies the last of count elements, so a sanitizer reports it when the array does not reach that
// far. A count of zero or less touches nothing. For a count of 5, only element 4 is read.
template <typename T>
void Touch(const T* array, int64_t count) {
    if (count > 0) {
        uint8_t last[sizeof(T)];
        std::memcpy(last, &array[count - 1], sizeof(T));
        (void)*static_cast<volatile uint8_t*>(last);
    }
}

// Touches each array the header links, up to its count. Arrays behind a null test may be absent;
// portal faces and portal vertices are touched by count alone.
void Read(const Model* model) {
    const MeshHeader& h = model->tHeader;
    Touch(h.ptAttachPoints, h.ptAttachPoints ? h.nAttachPoints : 0);
    Touch(h.ptMagicVertices, h.ptMagicVertices ? h.nMagicVertices : 0);
    Touch(h.ptPortals, h.ptPortals ? h.nPortals : 0);
    Touch(h.ptPortalFaces, h.nPortalFaces);
    Touch(h.ptPortalVertices, h.nPortalVertices);
    // Rest offsets hold three entries per bone and bone names sixteen. int64_t keeps a product
    // such as 16 * nBones from overflowing 32 bits.
    if (h.ptRestOffsets) Touch(h.ptRestOffsets, 3 * int64_t{h.nBones});
    if (h.ptBoneNames) Touch(h.ptBoneNames, 16 * int64_t{h.nBones});
    for (int32_t i = 0; i < model->nAnimTextures; ++i)
        Touch(model->atAnimTextures[i].ptFrameData, model->atAnimTextures[i].nFrameDataSize);
    // Without collision data the walk stops; otherwise both meshes are checked.
    if (!h.ptCollision) return;
    for (int i = 0; i < 2; ++i) {
        const CollisionMesh& c = h.ptCollision[i];
        Touch(c.ptVertices, c.nVertices);
        Touch(c.ptMaterials, c.nMaterials);
        Touch(c.ptSpheres, c.nSpheres);
        for (int32_t f = 0; f < c.nFaces; ++f) {
            // Every face's vertex and material index must fall inside its mesh's arrays. Index v
            // needs v + 1 elements, so element v is the one read.
            for (uint16_t v : c.ptFaces[f].anVertex) Touch(c.ptVertices, v + 1);
            Touch(c.ptMaterials, c.ptFaces[f].nMaterial + 1);
        }
    }
}

// A few lines through the model's sphere, traced against both collision
// meshes and tested for line of sight, by a rigid object holding the model.
void Trace(Model* model) {
    // A one-level LOD slot wraps the model so the rigid object can reach it.
    VirModel level{};
    level.ptModel = model;
    LODVirModel slot{};
    slot.aptLevel[0] = &level;
    slot.nLevels = 1;
    // Static and aligned to QTASK_ALIGNMENT; the object is reset on each run.
    alignas(QTASK_ALIGNMENT) static RigidDynCubeObj object;
    object = RigidDynCubeObj{};
    object.tModelObj.ptLODVirModel = &slot;
    object.tModelObj.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    object.tModelObj.vScale = Real32x3{1, 1, 1};
    QTask* task = &object.tModelObj.tDynCubeObj.tQObj.tQTask;
    const float r = model->tHeader.vOuterRadius;
    // Lines span twice the outer radius. A radius of 1 or less, 1e7 or more, or NaN falls back to
    // 8192. For example, r = 10 gives reach 20.
    const double reach = r > 1.0f && r < 1e7f ? 2.0 * r : 8192.0;
    // The last line starts and ends at the origin, so it has zero length.
    const Real64x3 from[] = {{-reach, 1, 2}, {3, -reach, 1}, {2, 3, reach}, {-reach, -reach, -reach}, {0, 0, 0}};
    const Real64x3 to[] = {{reach, 1, 2}, {3, reach, 1}, {2, 3, -reach}, {reach, reach, reach}, {0, 0, 0}};
    constexpr int32_t kLines = sizeof from / sizeof from[0];
    TraceLinesResult results[kLines];
    for (int32_t mesh = 0; mesh < 2; ++mesh) {
        for (int32_t i = 0; i < kLines; ++i) {
            results[i] = TraceLinesResult{};
            // Each result's hit point starts at its line's end.
            results[i].vHitPoint = to[i];
        }
        // All lines are traced against mesh 0, then against mesh 1.
        TraceLinesRequest request{from, to, kLines, QTASK_EVENT_NULL, nullptr, mesh, 1, 0, 0, results};
        RigidDynCubeObj_TraceLinesHandler(task, &request);
    }
    for (int32_t i = 0; i < kLines; ++i) {
        LineOfSightRequest sight{&from[i], &to[i], QTASK_EVENT_NULL, nullptr, nullptr, 0, nullptr, 1.0f, 1.0f, nullptr};
        // Each line is tested separately for line of sight.
        RigidDynCubeObj_LineOfSightHandler(task, &sight);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<fuzzsupport::Seed> seeds;
    MkModel box = vaq2test::BoxModel();
    seeds.push_back({"box.mef", MkModel_Write(box)});
    box.atPortals = {{0, 3, 0, 1, 2}};
    box.atPortalVertices.resize(3);
    box.atPortalFaces = {{0, 1, 2}};
    box.atMagicVertices = {{{1, 2, 3}, 0}};
    box.atAnimTextures = {{0, 2, {1, 2, 3}}};
    seeds.push_back({"portals.mef", MkModel_Write(box)});
    seeds.push_back({"skinned.mef", MkModel_Write(vaq2test::SkinnedModel())});
    seeds.push_back({"shadow.mef", MkModel_Write(vaq2test::ShadowModel())});
    fuzzsupport::SeedCorpus(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::OpenModelModules();
    if (size > (1u << 24)) return 0;
    // The image is checked and published from an aligned copy, which is freed at the end.
    uint8_t* image = fuzzsupport::AlignedCopy(data, size);
    // A zero return means the image passed. Only then is it published, loaded, read, traced and
    // freed, and its resource removed.
    if (!MTP_CheckModelImage(image, size)) {
        Resource_NewROMResource(kFile, static_cast<int32_t>(size), image);
        Model* model = MTP_ModelLoad(kName);
        Read(model);
        Trace(model);
        MTP_ModelFree(model);
        Resource_DeleteROMResource(kFile);
    }
    // The same bytes are also tried as a shadow-volume file.
    if (!MTP_CheckShadowVolumeImage(image, size)) {
        Resource_NewROMResource(kFile, static_cast<int32_t>(size), image);
        ShadowVolume* volume = MTP_ShadowVolumeLoad(kName);
        // Reads the first byte of each piece's face, vertex and edge data.
        for (int32_t i = 0; i < volume->nPieces; ++i) {
            (void)*static_cast<const volatile uint8_t*>(volume->atPieces[i].ptFirstFace);
            (void)*static_cast<const volatile float*>(volume->atPieces[i].ptFirstVertex);
            (void)*static_cast<const volatile uint8_t*>(volume->atPieces[i].ptFirstEdge);
        }
        MTP_ShadowVolumeFree(volume);
        Resource_DeleteROMResource(kFile);
    }
    Mem_DeAllocFn(image);
    return 0;
}
