/*
 * Loads model and shadow-volume files, which are TVF container images, into Model and ShadowVolume
 * records that point straight into the loaded file data. An image is first checked as a container,
 * its chunks are then gathered by id, and every count and index the records will follow is checked
 * before anything is linked; any fault makes the load fatal. Records that share one loaded file
 * are counted in tFileUses, so the file is flushed only when the last of them is freed. The active
 * render mode's load and unload methods hear of each model that keeps its file. A model with a
 * lightmap link keeps only its header, bones, morph, glow and animated textures.
 */
#include "models/mtpmodel.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "models/hierarchy.h"
#include "models/mtp.h"
#include "presentation/rendermode.h"

namespace {

// Size of the buffer that holds file names built from a model name.
constexpr size_t MODEL_NAME_BUFFER = 256;
// Record sizes in bytes of the fixed-size arrays that models and shadow volumes read.
constexpr uint32_t ATTACH_SIZE = 72;
constexpr uint32_t MAGIC_VERTEX_SIZE = 16;
constexpr uint32_t PORTAL_SIZE = 20;
constexpr uint32_t PORTAL_FACE_SIZE = 12;
constexpr uint32_t PORTAL_VERTEX_SIZE = 12;
constexpr uint32_t COLLISION_MESH_RECORD = 32;
constexpr uint32_t ANIM_TEXTURE_HEADER = 8;
constexpr uint32_t SHADOW_PIECE_SIZE = 28;
constexpr uint32_t SHADOW_FACE_SIZE = 28;
constexpr uint32_t SHADOW_VERTEX_SIZE = 12;
constexpr uint32_t SHADOW_EDGE_SIZE = 8;

// Module state. zFault is shared, so a version fault text lasts only until the next check.
struct ModelState {
    char zFileName[MODEL_NAME_BUFFER];
    char zFault[160];
    // Loads of one file data: the same model in two packages shares the
    // loaded file, which is flushed only when the last model goes.
    std::unordered_map<const void*, int32_t> tFileUses;
};
// The one instance of the module state.
ModelState MTPModel_t;

// isPresent tells an absent chunk from a present one whose data pointer is null; such a chunk is
// given size 0.
struct ChunkRef {
    const uint8_t* p = nullptr;
    uint32_t nSize = 0;
    bool isPresent = false;
};

// Every chunk of a model file that the loader reads, found once.
struct ModelImage {
    // Each of these holds the first chunk of its id.
    ChunkRef tMesh, tHier, tBnam, tMrph, tGlow, tAtta, tMvtx, tPort, tPtfc, tPtvx, tCmsh;
    // Up to two chunks of each collision kind, one per collision mesh; the counts say how many
    // were found.
    ChunkRef atCvtx[2], atCfce[2], atCmat[2], atCsph[2];
    int32_t nCvtx = 0, nCfce = 0, nCmat = 0, nCsph = 0;
    // Every "NAXT" chunk, in file order.
    std::vector<ChunkRef> atNaxt;
    float vVersion = 0;
    // Set by Examine from offset 134 of the "MESH" header.
    int16_t nBones = 0;
};

// Version is kept apart from Other so that loading can report it in its own wording.
enum class ModelFault { None, Version, Other };

// memcpy reads native-order values from any alignment.
int16_t ReadI16(const uint8_t* p, size_t offset) {
    int16_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
int32_t ReadI32(const uint8_t* p, size_t offset) {
    int32_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
float ReadF32(const uint8_t* p, size_t offset) {
    float v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// Chunks read through struct pointers must sit on 4-byte boundaries.
bool IsAligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 4 == 0; }

// Walks the top-level chunks of an image that passed TVF_CheckImage.
template <typename Fn>
void ForEachChunk(const void* image, Fn&& fn) {
    // Container chunks are skipped, but index still counts them, so it gives each top-level
    // chunk's position in the file.
    int32_t index = 0;
    for (TVFChunk* c = TVF_GetFirstChunk(image); c; c = TVF_GetNextChunk(c), ++index) {
        if (TVF_IsContainer(c)) continue;
        ChunkRef ref;
        TVF_GetChunkAttributes(&ref.nSize, nullptr, c);
        ref.p = static_cast<const uint8_t*>(TVF_GetChunkData(c, image));
        if (!ref.p) ref.nSize = 0;
        ref.isPresent = true;
        fn(TVF_GetChunkId(c), ref, index);
    }
}

// Checks alignment and size before TVF_CheckImage, then returns the TVF error text, if any.
const char* CheckContainer(const void* data, size_t size) {
    if (!data) return "no data";
    if (!IsAligned(data)) return "the data are not 4-byte aligned";
    if (size > UINT32_MAX) return "the file is larger than 4 GB";
    TVFImageError error = TVF_CheckImage(data, size);
    if (error != TVF_IMAGE_OK) return TVF_GetImageErrorText(error);
    return nullptr;
}

// Chunks taken once, the first of their id.
struct SingleChunk {
    uint32_t nId;
    ChunkRef ModelImage::*ptSlot;
};
// Ids that are filled once, with the first chunk of that id.
constexpr SingleChunk kSingleChunks[] = {
    {TVF_MakeId("MESH"), &ModelImage::tMesh}, {TVF_MakeId("HIER"), &ModelImage::tHier},
    {TVF_MakeId("BNAM"), &ModelImage::tBnam}, {TVF_MakeId("MRPH"), &ModelImage::tMrph},
    {TVF_MakeId("GLOW"), &ModelImage::tGlow}, {TVF_MakeId("ATTA"), &ModelImage::tAtta},
    {TVF_MakeId("MVTX"), &ModelImage::tMvtx}, {TVF_MakeId("PORT"), &ModelImage::tPort},
    {TVF_MakeId("PTFC"), &ModelImage::tPtfc}, {TVF_MakeId("PTVX"), &ModelImage::tPtvx},
    {TVF_MakeId("CMSH"), &ModelImage::tCmsh},
};

// The chunks of the two collision meshes: one of each kind per mesh.
struct PairedChunk {
    uint32_t nId;
    ChunkRef (ModelImage::*ptSlots)[2];
    int32_t ModelImage::*ptCount;
};
// Chunk kinds that fill two slots and count how many they found.
constexpr PairedChunk kPairedChunks[] = {
    {TVF_MakeId("CVTX"), &ModelImage::atCvtx, &ModelImage::nCvtx},
    {TVF_MakeId("CFCE"), &ModelImage::atCfce, &ModelImage::nCfce},
    {TVF_MakeId("CMAT"), &ModelImage::atCmat, &ModelImage::nCmat},
    {TVF_MakeId("CSPH"), &ModelImage::atCsph, &ModelImage::nCsph},
};

// Ids are matched in either byte order.
void FindModelChunks(const void* data, ModelImage* m) {
    ForEachChunk(data, [m](uint32_t id, const ChunkRef& ref, int32_t index) {
        if (TVF_IsIdEitherOrder(id, TVF_MakeId("NAXT"))) m->atNaxt.push_back(ref);
        for (const SingleChunk& c : kSingleChunks)
            if (TVF_IsIdEitherOrder(id, c.nId) && !(m->*c.ptSlot).isPresent) m->*c.ptSlot = ref;
        // Each collision kind is taken in file order from the second chunk on.
        for (const PairedChunk& c : kPairedChunks) {
            int32_t& n = m->*c.ptCount;
            // A chunk at position 0 is never taken, and a third chunk of a kind is ignored.
            // Example: "CVTX" chunks at positions 0, 3 and 5 fill the slots with those at 3 and 5.
            if (TVF_IsIdEitherOrder(id, c.nId) && index >= 1 && n < 2) (m->*c.ptSlots)[n++] = ref;
        }
    });
}

// A present chunk holding `count` records of `size` bytes, 4-byte aligned.
bool Holds(const ChunkRef& chunk, int64_t count, uint32_t size) {
    // A count of 0 or less needs no chunk at all. Otherwise the chunk must be present, aligned and
    // large enough: 3 records of 20 bytes, for example, need at least 60 bytes.
    if (count <= 0) return true;
    return chunk.isPresent && chunk.p && IsAligned(chunk.p) && count * size <= chunk.nSize;
}

const char* CheckSphereTree(const CollisionSphere* spheres, int32_t n, int32_t faces) {
    // First every node's face range and links must stay inside the tree.
    for (int32_t i = 0; i < n; ++i) {
        const CollisionSphere& s = spheres[i];
        if (s.nFirstFace + s.nFaces > faces) return "a sphere-tree node's faces lie outside the faces";
        if (s.nFirstChild >= n || s.nNextSibling >= n) return "a sphere-tree node links outside the tree";
    }
    if (n == 0) return nullptr;
    std::vector<uint8_t> visited(static_cast<size_t>(n), 0);
    // Node 0 is the root, and a link of 0 means none. Siblings keep their depth and children go
    // one deeper, so depth counts levels below the root.
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 1}};  // node, depth
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // Any node reached twice is rejected.
        if (visited[node]) return "the sphere tree has a cycle";
        visited[node] = 1;
        if (depth > MESH_MAX_SPHERE_DEPTH) return "the sphere tree is deeper than 100";
        if (spheres[node].nNextSibling) stack.emplace_back(spheres[node].nNextSibling, depth);
        if (spheres[node].nFirstChild) stack.emplace_back(spheres[node].nFirstChild, depth + 1);
    }
    return nullptr;
}

const char* CheckCollision(const ModelImage& m, int32_t kind, int32_t bones) {
    // "CMSH" holds two 32-byte records, one per collision mesh. Each starts with four int32
    // counts: faces, vertices, materials, spheres.
    if (m.tCmsh.nSize < 2 * COLLISION_MESH_RECORD || !IsAligned(m.tCmsh.p)) return "\"CMSH\" is shorter than 64 bytes";
    if (m.nCvtx < 2 || m.nCfce < 2 || m.nCmat < 2 || m.nCsph < 2)
        return "\"CMSH\" needs two each of \"CVTX\", \"CFCE\", \"CMAT\" and \"CSPH\"";
    for (int32_t i = 0; i < 2; ++i) {
        const uint8_t* r = m.tCmsh.p + COLLISION_MESH_RECORD * i;
        const int32_t faces = ReadI32(r, 0), vertices = ReadI32(r, 4), materials = ReadI32(r, 8),
                      spheres = ReadI32(r, 12);
        if (faces < 0 || vertices < 0 || materials < 0 || spheres < 0) return "a collision count is negative";
        // Meshes of the bone kind have the tighter vertex limit.
        if (kind == MESH_KIND_BONE && vertices > MESH_MAX_BONE_COLLISION_VERTICES)
            return "a skinned collision mesh has more than 4096 vertices";
        if (vertices > MESH_MAX_COLLISION_VERTICES) return "a collision mesh has more than 20000 vertices";
        if (!Holds(m.atCvtx[i], vertices, sizeof(CollisionVertex)))
            return "\"CVTX\" holds fewer vertices than its count";
        if (!Holds(m.atCfce[i], faces, sizeof(CollisionFace))) return "\"CFCE\" holds fewer faces than its count";
        if (!Holds(m.atCmat[i], materials, sizeof(CollisionMaterial)))
            return "\"CMAT\" holds fewer materials than its count";
        if (!Holds(m.atCsph[i], spheres, sizeof(CollisionSphere)))
            return "\"CSPH\" holds fewer sphere-tree nodes than its count";
        // Every face must name in-range vertices and an in-range material before the records are
        // linked.
        const auto* face = reinterpret_cast<const CollisionFace*>(m.atCfce[i].p);
        for (int32_t f = 0; f < faces; ++f) {
            for (uint16_t v : face[f].anVertex)
                if (v >= vertices) return "a collision face names a vertex past the vertex count";
            if (face[f].nMaterial >= materials) return "a collision face names a material past the material count";
        }
        // Only meshes of the bone kind carry per-vertex bones to check.
        if (kind == MESH_KIND_BONE) {
            const auto* vertex = reinterpret_cast<const CollisionVertex*>(m.atCvtx[i].p);
            for (int32_t v = 0; v < vertices; ++v)
                if (vertex[v].nBone < 0 || vertex[v].nBone >= bones)
                    return "a skinned collision vertex names a bone past the bone count";
        }
        // Sphere nodes must cover only faces that exist.
        if (const char* fault =
                CheckSphereTree(reinterpret_cast<const CollisionSphere*>(m.atCsph[i].p), spheres, faces))
            return fault;
    }
    return nullptr;
}

const char* CheckPortals(const ModelImage& m, int32_t portals) {
    if (portals < 0) return "the portal count is negative";
    if (!Holds(m.tPort, portals, PORTAL_SIZE)) return "\"PORT\" holds fewer portals than the count";
    if (portals == 0) return nullptr;
    // Portal faces and portal vertices are counted from the chunk sizes, and any partial tail is
    // ignored. A 40-byte "PTVX", for example, gives 3 vertices.
    const int64_t portalFaces = m.tPtfc.nSize / PORTAL_FACE_SIZE;
    const int64_t portalVertices = m.tPtvx.nSize / PORTAL_VERTEX_SIZE;
    if (!Holds(m.tPtfc, portalFaces, PORTAL_FACE_SIZE) || !Holds(m.tPtvx, portalVertices, PORTAL_VERTEX_SIZE))
        return "\"PTFC\" or \"PTVX\" is not 4-byte aligned";
    const auto* portal = reinterpret_cast<const Portal*>(m.tPort.p);
    const auto* face = reinterpret_cast<const PortalFace*>(m.tPtfc.p);
    for (int32_t i = 0; i < portals; ++i) {
        const Portal& p = portal[i];
        if (p.nNumber < 0 || p.nNumber > MESH_MAX_PORTAL_NUMBER) return "a portal number is outside 0 to 63";
        if (p.nVertices < 0 || p.nVertices > MESH_MAX_PORTAL_VERTICES) return "a portal has more than 100 vertices";
        // The sum is taken in int64, so a large first index cannot wrap the comparison.
        if (p.nFirstVertex < 0 || int64_t{p.nFirstVertex} + p.nVertices > portalVertices)
            return "a portal's vertices lie outside \"PTVX\"";
        if (p.nFaces < 0 || p.nFirstFace < 0 || int64_t{p.nFirstFace} + p.nFaces > portalFaces)
            return "a portal's faces lie outside \"PTFC\"";
        // Every vertex of every portal face must lie in "PTVX".
        for (int32_t f = p.nFirstFace; f < p.nFirstFace + p.nFaces; ++f)
            for (int32_t v : face[f].anVertex)
                if (v < 0 || v >= portalVertices) return "a portal face names a vertex outside \"PTVX\"";
    }
    return nullptr;
}

// Fills `m` and returns the fault, if any. Nothing past the shortcut of a
// set lightmap link is read, so nothing past it is checked.
ModelFault Examine(const void* data, size_t size, ModelImage* m, const char** text) {
    *text = CheckContainer(data, size);
    // The chunks are not gathered until the container is known to be sound.
    if (*text) return ModelFault::Other;
    FindModelChunks(data, m);
    auto fail = [text](const char* why) {
        *text = why;
        return ModelFault::Other;
    };
    if (!m->tMesh.isPresent) return fail("no \"MESH\" chunk");
    // Every header field read below lies inside the first MESH_HEADER_SIZE bytes.
    if (m->tMesh.nSize < MESH_HEADER_SIZE) return fail("\"MESH\" is shorter than 176 bytes");
    const uint8_t* mesh = m->tMesh.p;
    m->vVersion = ReadF32(mesh, 0);
    // The version must match exactly; a mismatch is reported apart from other faults.
    if (m->vVersion != MESH_VERSION) {
        String_sprintf(MTPModel_t.zFault, sizeof MTPModel_t.zFault,
                       "the mesh is version %0.2f, source code is version %0.2f", m->vVersion, MESH_VERSION);
        *text = MTPModel_t.zFault;
        return ModelFault::Version;
    }
    const int32_t kind = ReadI32(mesh, 32);
    m->nBones = ReadI16(mesh, 134);
    const int32_t bones = m->nBones;
    if (bones > 0) {
        if (bones > HIERARCHY_MAX_BONES) return fail("more than 256 bones");
        // The topology is padded to 4 bytes, followed by 12 bytes per bone. With 5 bones, for
        // example, "HIER" needs at least 8 + 60 = 68 bytes; MTP_ModelLoad reads the rest offsets
        // at that padded start.
        const uint32_t topology = (static_cast<uint32_t>(bones) + 3) & ~3u;
        if (!m->tHier.isPresent || !IsAligned(m->tHier.p) || m->tHier.nSize < topology + 12u * bones)
            return fail("\"HIER\" is too short for the bone count");
        // Both the topology length and the bone count it describes must equal the header's bone
        // count.
        if (Hierarchy_GetTopologyLength(m->tHier.p, static_cast<size_t>(bones)) != bones ||
            Hierarchy_GetNumBones(m->tHier.p) != bones)
            return fail("the \"HIER\" topology does not describe the bone count");
        if (!m->tBnam.isPresent || m->tBnam.nSize < static_cast<uint32_t>(HIERARCHY_BONE_NAME_SIZE) * bones)
            return fail("\"BNAM\" does not hold 16 bytes a bone");
    }
    // Every animated texture reads an 8-byte header, whatever the link state.
    for (const ChunkRef& naxt : m->atNaxt)
        if (naxt.nSize < ANIM_TEXTURE_HEADER) return fail("a \"NAXT\" chunk is shorter than 8 bytes");
    // A nonzero lightmap link ends the check here, because loading links nothing past this point.
    // A zero link needs format 0.
    if (ReadI32(mesh, 36) != 0) return ModelFault::None;
    if (ReadI32(mesh, 40) != 0) return fail("Mesh format not supported");

    const int32_t attachPoints = ReadI16(mesh, 126);
    // Attach points are counted at header offset 126; a bone of -1 means the point is attached to
    // no bone.
    if (attachPoints < 0) return fail("the attach-point count is negative");
    if (!Holds(m->tAtta, attachPoints, ATTACH_SIZE)) return fail("\"ATTA\" holds fewer attach points than the count");
    for (int32_t i = 0; i < attachPoints; ++i) {
        const int32_t bone = reinterpret_cast<const AttachObject*>(m->tAtta.p)[i].nBone;
        if (bone != -1 && (bone < 0 || bone >= bones)) return fail("an attach point names a bone past the bone count");
    }
    const int32_t magicVertices = ReadI16(mesh, 124);
    if (magicVertices < 0) return fail("the magic-vertex count is negative");
    if (!Holds(m->tMvtx, magicVertices, MAGIC_VERTEX_SIZE))
        return fail("\"MVTX\" holds fewer magic vertices than the count");
    // Magic-vertex bones are checked only when the model has bones.
    if (bones > 0)
        for (int32_t i = 0; i < magicVertices; ++i)
            if (reinterpret_cast<const MagicVertex*>(m->tMvtx.p)[i].nBone >= static_cast<uint32_t>(bones))
                return fail("a magic vertex names a bone past the bone count");
    // The portal count is read from header offset 132.
    if (const char* fault = CheckPortals(*m, ReadI16(mesh, 132))) return fail(fault);
    // Collision data are checked only when "CMSH" is present.
    if (m->tCmsh.isPresent)
        if (const char* fault = CheckCollision(*m, kind, bones)) return fail(fault);
    return ModelFault::None;
}

// First chunk of each shadow-volume id.
struct ShadowImage {
    ChunkRef tSmes, tSfac, tSvtx, tEdge;
};

void FindShadowChunks(const void* data, ShadowImage* image) {
    ForEachChunk(data, [image](uint32_t id, const ChunkRef& ref, int32_t) {
        ChunkRef* slot = TVF_IsIdEitherOrder(id, TVF_MakeId("SMES"))   ? &image->tSmes
                         : TVF_IsIdEitherOrder(id, TVF_MakeId("SFAC")) ? &image->tSfac
                         : TVF_IsIdEitherOrder(id, TVF_MakeId("SVTX")) ? &image->tSvtx
                         : TVF_IsIdEitherOrder(id, TVF_MakeId("EDGE")) ? &image->tEdge
                                                                       : nullptr;
        // Keeps the first chunk of each id.
        if (slot && !slot->isPresent) *slot = ref;
    });
}

// Writes into the shared zFileName, so each result lasts only until the next call. A null name
// becomes empty, and a result that would be cut short is fatal.
const char* FormatName(const char* format, const char* name) {
    const int n = std::snprintf(MTPModel_t.zFileName, sizeof MTPModel_t.zFileName, format, name ? name : "");
    if (n < 0 || static_cast<size_t>(n) >= sizeof MTPModel_t.zFileName)
        LDebug_Fatal("File name of \"%s\" is too long.", name ? name : "");
    return MTPModel_t.zFileName;
}

void CallModelMethod(int32_t method, const MeshHeader* header, const void* data, const char* name) {
    // A method id out of range, such as -1 while the module is closed, or a method with no handler
    // does nothing.
    if (method < 0 || method >= RENDERMODE_MAX_METHODS || !RenderMode_tActiveRenderMode[method]) return;
    MTPModelRequest request{header, data, name};
    RenderMode_tActiveRenderMode[method](&request);
}

// Null for an absent chunk.
const void* Linked(const ChunkRef& chunk) { return chunk.isPresent ? chunk.p : nullptr; }

}  // namespace

// Version faults come back as text too.
const char* MTP_CheckModelImage(const void* data, size_t size) {
    ModelImage m;
    const char* text = nullptr;
    Examine(data, size, &m, &text);
    return text;
}

const char* MTP_CheckShadowVolumeImage(const void* data, size_t size) {
    // Must pass the container check before its chunks are read.
    if (const char* fault = CheckContainer(data, size)) return fault;
    ShadowImage image;
    FindShadowChunks(data, &image);
    const ChunkRef &smes = image.tSmes, &sfac = image.tSfac, &svtx = image.tSvtx, &edge = image.tEdge;
    if (!smes.isPresent) return "no \"SMES\" chunk";
    // Each 28-byte record of "SMES" is one piece, and any partial tail is ignored. With no pieces,
    // nothing more is checked.
    const int64_t pieces = smes.nSize / SHADOW_PIECE_SIZE;
    if (pieces == 0) return nullptr;
    if (!IsAligned(smes.p) || (sfac.p && !IsAligned(sfac.p)) || (svtx.p && !IsAligned(svtx.p)) ||
        (edge.p && !IsAligned(edge.p)))
        return "a shadow-volume chunk is not 4-byte aligned";
    // The check covers each piece's start index into "SFAC", "SVTX" and "EDGE".
    for (int64_t i = 0; i < pieces; ++i) {
        const uint8_t* piece = smes.p + SHADOW_PIECE_SIZE * i;
        const int32_t face = ReadI32(piece, 0), vertex = ReadI32(piece, 4), first = ReadI32(piece, 8);
        if (face < 0 || face >= int64_t{sfac.nSize / SHADOW_FACE_SIZE})
            return "a piece's first face lies outside \"SFAC\"";
        if (vertex < 0 || vertex >= int64_t{svtx.nSize / SHADOW_VERTEX_SIZE})
            return "a piece's first vertex lies outside \"SVTX\"";
        if (first < 0 || first >= int64_t{edge.nSize / SHADOW_EDGE_SIZE})
            return "a piece's first edge lies outside \"EDGE\"";
    }
    return nullptr;
}

Model* MTP_ModelLoad(const char* name) {
    const char* fileName = FormatName("LOCAL:models/%s.mef", name);
    int32_t size = 0;
    // The file is loaded once and shared with every record that links into it.
    void* data = Resource_Load(fileName, &size);
    ModelImage m;
    const char* fault = nullptr;
    // A negative size is taken as 0, which the container check then rejects or passes.
    switch (Examine(data, static_cast<size_t>(size < 0 ? 0 : size), &m, &fault)) {
        case ModelFault::None:
            break;
        case ModelFault::Version: {
            // The project's formatter writes reals rounded to nearest.
            char message[LDEBUG_BUFFER_SIZE];
            // The version fault gets its own wording, naming the mesh twice.
            String_sprintf(message, sizeof message,
                           "Mesh \"%s\" and source code are incompatible. (Mesh \"%s\" is version %0.2f, source code "
                           "is version %0.2f.)",
                           name, name, m.vVersion, MESH_VERSION);
            LDebug_Fatal("%s", message);
        }
        case ModelFault::Other:
            LDebug_Fatal("Model \"%s\": %s", fileName, fault);
    }

    auto* model = new (Mem_AllocFn(sizeof(Model), alignof(Model))) Model{};
    model->pFileData = data;
    MeshHeader& h = model->tHeader;
    const uint8_t* mesh = m.tMesh.p;
    // Header pointers point into the loaded file, which must stay loaded while the model does.
    h.ptBlock = mesh;
    h.vVersion = m.vVersion;
    h.nKind = ReadI32(mesh, 32);
    h.nLightmapLink = ReadI32(mesh, 36);
    h.nFormat = ReadI32(mesh, 40);
    for (int i = 0; i < 3; ++i) {
        h.vSphereCentre[i] = ReadF32(mesh, 48 + 4 * i);
        h.vInnerCentre[i] = ReadF32(mesh, 80 + 4 * i);
    }
    h.vSphereRadius = ReadF32(mesh, 60);
    h.vInnerRadius = ReadF32(mesh, 92);
    h.vLODSize = ReadF32(mesh, 96);
    h.vOuterRadius = ReadF32(mesh, 120);
    h.nMagicVertices = ReadI16(mesh, 124);
    h.nAttachPoints = ReadI16(mesh, 126);
    h.nPortals = ReadI16(mesh, 132);
    h.nBones = m.nBones;
    // Bones link the name chunk, a registered hierarchy and the rest offsets that follow the
    // padded topology in "HIER".
    if (h.nBones >= 1) {
        h.ptBoneNames = m.tBnam.p;
        h.ptHierarchy = Hierarchy_Register(m.tHier.p, nullptr, reinterpret_cast<const char*>(m.tBnam.p));
        h.ptRestOffsets = reinterpret_cast<const float*>(m.tHier.p + ((h.nBones + 3) & ~3));
    }
    h.ptMorph = static_cast<const uint8_t*>(Linked(m.tMrph));
    h.nMorphSize = m.tMrph.nSize;
    h.ptGlow = static_cast<const uint8_t*>(Linked(m.tGlow));
    h.nGlowSize = m.tGlow.nSize;
    // Every "NAXT" chunk becomes one animated texture, built from the header int32 at offset 4, a
    // 0, the one at offset 0, a null, the data past the 8-byte header and their length.
    if (!m.atNaxt.empty()) {
        model->nAnimTextures = static_cast<int32_t>(m.atNaxt.size());
        model->atAnimTextures =
            static_cast<AnimTexture*>(Mem_AllocFn(sizeof(AnimTexture) * m.atNaxt.size(), alignof(AnimTexture)));
        for (size_t i = 0; i < m.atNaxt.size(); ++i) {
            const ChunkRef& c = m.atNaxt[i];
            model->atAnimTextures[i] = AnimTexture{
                ReadI32(c.p, 4), 0, ReadI32(c.p, 0), nullptr, c.p + ANIM_TEXTURE_HEADER, c.nSize - ANIM_TEXTURE_HEADER};
        }
    }
    if (h.nLightmapLink != 0) {
        // The lightmap side owns this mesh: the model links nothing more and
        // never releases the file. The link is a number, never an address;
        // the counts of the arrays left unlinked are cleared (they were not
        // checked) so that no reader walks a null array.
        model->pFileData = nullptr;
        h.nMagicVertices = 0;
        h.nAttachPoints = 0;
        h.nPortals = 0;
        return model;
    }
    // Only models that keep pFileData are counted, so ReleaseFile never runs for lightmap-linked
    // models.
    ++MTPModel_t.tFileUses[data];
    h.ptAttachPoints = static_cast<const AttachObject*>(Linked(m.tAtta));
    h.ptMagicVertices = static_cast<const MagicVertex*>(Linked(m.tMvtx));
    h.ptPortals = static_cast<const Portal*>(Linked(m.tPort));
    h.ptPortalFaces = static_cast<const PortalFace*>(Linked(m.tPtfc));
    h.ptPortalVertices = static_cast<const PortalVertex*>(Linked(m.tPtvx));
    // Counted from the chunk sizes, as in CheckPortals.
    h.nPortalFaces = static_cast<int32_t>(m.tPtfc.nSize / PORTAL_FACE_SIZE);
    h.nPortalVertices = static_cast<int32_t>(m.tPtvx.nSize / PORTAL_VERTEX_SIZE);
    // Both records were checked when "CMSH" was present, so every pointer covers its count.
    if (m.tCmsh.isPresent) {
        for (int32_t i = 0; i < 2; ++i) {
            const uint8_t* r = m.tCmsh.p + COLLISION_MESH_RECORD * i;
            CollisionMesh& c = model->atCollision[i];
            c.nFaces = ReadI32(r, 0);
            c.nVertices = ReadI32(r, 4);
            c.nMaterials = ReadI32(r, 8);
            c.nSpheres = ReadI32(r, 12);
            c.ptFaces = reinterpret_cast<const CollisionFace*>(m.atCfce[i].p);
            c.ptVertices = reinterpret_cast<const CollisionVertex*>(m.atCvtx[i].p);
            c.ptMaterials = reinterpret_cast<const CollisionMaterial*>(m.atCmat[i].p);
            c.ptSpheres = reinterpret_cast<const CollisionSphere*>(m.atCsph[i].p);
        }
        h.ptCollision = model->atCollision;
    }
    // The render mode is told about the model only after all its links are set.
    CallModelMethod(MTP_GetLoadModelRenderModeMethod(), &h, data, name);
    return model;
}

ShadowVolume* MTP_ShadowVolumeLoad(const char* name) {
    // Shadow volumes are read from the same "models" path as meshes.
    const char* fileName = FormatName("LOCAL:models/%s.mef", name);
    int32_t size = 0;
    void* data = Resource_Load(fileName, &size);
    if (const char* fault = MTP_CheckShadowVolumeImage(data, static_cast<size_t>(size < 0 ? 0 : size)))
        LDebug_Fatal("Shadow volume \"%s\": %s", fileName, fault);
    auto* volume = new (Mem_AllocFn(sizeof(ShadowVolume), alignof(ShadowVolume))) ShadowVolume{};
    volume->pFileData = data;
    // Counted like a model, so a file that both load is flushed once.
    ++MTPModel_t.tFileUses[data];
    ShadowImage image;
    FindShadowChunks(data, &image);
    const ChunkRef &smes = image.tSmes, &sfac = image.tSfac, &svtx = image.tSvtx, &edge = image.tEdge;
    volume->nPieces = static_cast<int32_t>(smes.nSize / SHADOW_PIECE_SIZE);
    if (volume->nPieces > 0) {
        volume->atPieces = static_cast<ShadowVolumePiece*>(
            Mem_AllocFn(sizeof(ShadowVolumePiece) * volume->nPieces, alignof(ShadowVolumePiece)));
        for (int32_t i = 0; i < volume->nPieces; ++i) {
            const uint8_t* piece = smes.p + SHADOW_PIECE_SIZE * i;
            ShadowVolumePiece& p = volume->atPieces[i];
            // The piece indexes were proven to lie inside their chunks by
            // MTP_CheckShadowVolumeImage.
            p.ptFirstFace = sfac.p + SHADOW_FACE_SIZE * ReadI32(piece, 0);
            p.ptFirstVertex = reinterpret_cast<const float*>(svtx.p + SHADOW_VERTEX_SIZE * ReadI32(piece, 4));
            p.ptFirstEdge = edge.p + SHADOW_EDGE_SIZE * ReadI32(piece, 8);
            // Four int32 values follow at offsets 12 to 24 of each piece.
            for (int w = 0; w < 4; ++w) p.anShadow[w] = ReadI32(piece, 12 + 4 * w);
        }
    }
    return volume;
}

namespace {

// Flushes a file when the last record that loaded it goes.
void ReleaseFile(void* data) {
    // Data not in the map are flushed at once. With two models on one file, for example, the first
    // free lowers the count from 2 to 1 and returns, and the second erases the entry and flushes
    // the file.
    auto it = MTPModel_t.tFileUses.find(data);
    if (it != MTPModel_t.tFileUses.end() && --it->second > 0) return;
    if (it != MTPModel_t.tFileUses.end()) MTPModel_t.tFileUses.erase(it);
    Resource_Flush(data);
}

}  // namespace

void MTP_ModelFree(Model* model) {
    // A null model does nothing.
    if (!model) return;
    if (model->tHeader.ptHierarchy) Hierarchy_UnRegister(model->tHeader.ptHierarchy);
    if (model->atAnimTextures) Mem_DeAllocFn(model->atAnimTextures);
    // The unload method runs before the file is released, because it receives the file data.
    // Lightmap-linked models hold no file, so they skip both steps.
    if (model->pFileData) {
        CallModelMethod(MTP_GetUnloadModelRenderModeMethod(), &model->tHeader, model->pFileData, nullptr);
        ReleaseFile(model->pFileData);
    }
    Node_Remove(&model->tNode);
    // Matches the placement new in MTP_ModelLoad.
    model->~Model();
    Mem_DeAllocFn(model);
}

void MTP_ShadowVolumeFree(ShadowVolume* volume) {
    if (!volume) return;
    // Releases the file use counted in MTP_ShadowVolumeLoad.
    ReleaseFile(volume->pFileData);
    if (volume->atPieces) Mem_DeAllocFn(volume->atPieces);
    Node_Remove(&volume->tNode);
    volume->~ShadowVolume();
    Mem_DeAllocFn(volume);
}
