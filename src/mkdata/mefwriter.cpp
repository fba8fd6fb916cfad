/*
 * Serializes an MkModel into a TVF container image. MkModel_Write builds each chunk payload with
 * MkBytes in a fixed order and collects them in a ChunkList, which drops ids found in the model's
 * omit set. It then appends the raw extra chunks and turns the list into TVF chunk nodes under one
 * container, typed by zContainerType. MkModel_WriteMesh lays out the header block on its own.
 * Count fields take the optional overrides in place of vector sizes, so tests can write
 * inconsistent files.
 */
#include "mkdata/mefwriter.h"

#include <list>

#include "foundation/tvf.h"
#include "mkdata/mkbytes.h"

namespace {

// Packs the first four characters into a word, first character in the low byte, and pads short ids
// with blanks, so "MRP" is written as "MRP ". Characters past the fourth are ignored.
uint32_t IdOf(const std::string& text) {
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i) id |= static_cast<uint32_t>(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ')
                                         << (8 * i);
    return id;
}

// Twelve bytes: x, y and z as little-endian floats.
void Vec3(MkBytes* b, const MkVec3& v) {
    for (float f : v) b->F32(f);
}

// Keeps chunks in insertion order; azOmit must point to a set that outlives every Add.
struct ChunkList {
    std::list<std::pair<std::string, std::vector<uint8_t>>> atChunks;
    const std::set<std::string>* azOmit;
    void Add(const std::string& id, std::vector<uint8_t> data) {
        // An omitted chunk is dropped entirely, so the file simply lacks that id.
        if (azOmit->count(id)) return;
        atChunks.emplace_back(id, std::move(data));
    }
};

// Twenty bytes a vertex: the position, then either the bone index and a zero word for a skinned
// model (kind 1), or u and v for any other kind.
std::vector<uint8_t> Vertices(const MkModel& model, const MkCollisionMesh& mesh) {
    MkBytes b;
    for (const MkCollisionVertex& v : mesh.atVertices) {
        Vec3(&b, v.vPosition);
        if (model.nKind == 1) {
            b.I32(v.nBone);
            b.U32(0);
        } else {
            b.F32(v.u);
            b.F32(v.v);
        }
    }
    return b.atData;
}

// Twelve bytes a face: three vertex indexes, the material, the lightmap and a zero pad word.
std::vector<uint8_t> Faces(const MkCollisionMesh& mesh) {
    MkBytes b;
    for (const MkCollisionFace& f : mesh.atFaces) {
        for (uint16_t i : f.anVertex) b.U16(i);
        b.U16(f.nMaterial);
        b.U16(f.nLightmap);
        b.U16(0);
    }
    return b.atData;
}

// Sixteen bytes a material; only the attribute and the surface come from the description, and
// every other byte is zero.
std::vector<uint8_t> Materials(const MkCollisionMesh& mesh) {
    MkBytes b;
    for (const MkCollisionMaterial& m : mesh.atMaterials) {
        b.U32(0);
        b.U16(m.nAttribute);
        b.FixedText("", 6);
        b.U16(m.nSurface);
        b.U16(0);
    }
    return b.atData;
}

// Twenty-four bytes a node: the centre, the radius, then four 16-bit face and link fields.
std::vector<uint8_t> Spheres(const MkCollisionMesh& mesh) {
    MkBytes b;
    for (const MkCollisionSphere& s : mesh.atSpheres) {
        Vec3(&b, s.vCentre);
        b.F32(s.vRadius);
        b.U16(s.nFirstFace);
        b.U16(s.nFaces);
        b.U16(s.nFirstChild);
        b.U16(s.nNextSibling);
    }
    return b.atData;
}

// An override is written as given, even when it disagrees with the vector it counts.
int32_t CountOr(const std::optional<int32_t>& count, size_t size) {
    return count ? *count : static_cast<int32_t>(size);
}

int16_t CountOr16(const std::optional<int16_t>& count, size_t size) {
    return count ? *count : static_cast<int16_t>(size);
}

}  // namespace

// The fixed fields add up to 176 bytes. The version and its padding take 32, kind, link, format
// and collision slot take 16, and the two 16-byte spheres take 48 with 16 bytes of padding between
// them. The LOD size, 20 bytes of padding and the outer radius take 28. The counts and spacer
// words take 16, and the link bytes take 36.
std::vector<uint8_t> MkModel_WriteMesh(const MkModel& m) {
    MkBytes b;
    b.F32(m.vVersion);
    b.FixedText("", 28);
    b.I32(m.nKind);
    b.I32(m.nLightmapLink);
    b.I32(m.nFormat);
    b.U32(0);  // collision slot
    Vec3(&b, m.vSphereCentre);
    b.F32(m.vSphereRadius);
    b.FixedText("", 16);
    Vec3(&b, m.vInnerCentre);
    b.F32(m.vInnerRadius);
    b.F32(m.vLODSize);
    b.FixedText("", 20);
    b.F32(m.vOuterRadius);
    b.I16(CountOr16(m.nMagicVertexCount, m.atMagicVertices.size()));
    b.I16(CountOr16(m.nAttachCount, m.atAttachPoints.size()));
    b.U32(0);
    b.I16(CountOr16(m.nPortalCount, m.atPortals.size()));
    // The bone count defaults to the topology length, one byte per bone.
    b.I16(CountOr16(m.nBoneCount, m.atTopology.size()));
    b.U32(0);
    b.FixedText("", 36);  // nine link slots, 0 in a file
    // With the default nMeshSize of 176 this changes nothing; a smaller size cuts trailing fields
    // off, and a larger one appends zeros.
    b.atData.resize(m.nMeshSize, 0);
    return b.atData;
}

std::vector<uint8_t> MkModel_Write(const MkModel& m) {
    // Chunks are written in the order they are added here.
    ChunkList chunks{{}, &m.azOmit};
    if (m.hasMesh) chunks.Add("MESH", MkModel_WriteMesh(m));
    if (!m.atTopology.empty()) {
        MkBytes b;
        b.Bytes(m.atTopology.data(), m.atTopology.size());
        // The rest offsets start on a 4-byte boundary: five bones give 5 topology bytes, then 3
        // zero bytes, then 60 bytes of offsets.
        b.Align(4);
        for (const MkVec3& v : m.atRestOffsets) Vec3(&b, v);
        chunks.Add("HIER", b.atData);
    }
    if (!m.azBoneNames.empty()) {
        MkBytes b;
        for (const std::string& name : m.azBoneNames) b.FixedText(name, 16);
        chunks.Add("BNAM", b.atData);
    }
    if (m.atMorph) chunks.Add("MRPH", *m.atMorph);
    if (m.atGlow) chunks.Add("GLOW", *m.atGlow);
    for (const MkAnimTexture& t : m.atAnimTextures) {
        MkBytes b;
        b.I32(t.nTextureSlot);
        b.I32(t.nFrames);
        b.Bytes(t.atFrameData.data(), t.atFrameData.size());
        chunks.Add("NAXT", b.atData);
    }
    if (!m.atAttachPoints.empty()) {
        MkBytes b;
        for (const MkAttachPoint& a : m.atAttachPoints) {
            b.FixedText(a.zName, 16);
            Vec3(&b, a.vPosition);
            for (float f : a.vOrientation) b.F32(f);
            b.I32(a.nOperations);
            b.I32(a.nBone);
        }
        chunks.Add("ATTA", b.atData);
    }
    if (!m.atMagicVertices.empty()) {
        MkBytes b;
        for (const MkMagicVertex& v : m.atMagicVertices) {
            Vec3(&b, v.vPosition);
            b.U32(v.nBone);
        }
        chunks.Add("MVTX", b.atData);
    }
    if (!m.atPortals.empty()) {
        MkBytes b;
        for (const MkPortal& p : m.atPortals) {
            b.I32(p.nFirstVertex);
            b.I32(p.nVertices);
            b.I32(p.nFirstFace);
            b.I32(p.nFaces);
            b.I32(p.nNumber);
        }
        chunks.Add("PORT", b.atData);
    }
    if (!m.atPortalFaces.empty()) {
        MkBytes b;
        for (const auto& f : m.atPortalFaces)
            for (int32_t i : f) b.I32(i);
        chunks.Add("PTFC", b.atData);
    }
    if (!m.atPortalVertices.empty()) {
        MkBytes b;
        for (const MkVec3& v : m.atPortalVertices) Vec3(&b, v);
        chunks.Add("PTVX", b.atData);
    }
    // Both collision meshes are always written, because atCollision has exactly two entries, even
    // when one of them is empty.
    if (m.hasCollision) {
        MkBytes b;
        for (const MkCollisionMesh& c : m.atCollision) {
            // Each mesh's CMSH record is 32 bytes: four counts, then 16 zero bytes.
            b.I32(CountOr(c.nFaceCount, c.atFaces.size()));
            b.I32(CountOr(c.nVertexCount, c.atVertices.size()));
            b.I32(CountOr(c.nMaterialCount, c.atMaterials.size()));
            b.I32(CountOr(c.nSphereCount, c.atSpheres.size()));
            b.FixedText("", 16);
        }
        chunks.Add("CMSH", b.atData);
        // The omit set works by id, so omitting one collision chunk id drops it for both meshes in
        // either layout.
        if (m.isCollisionByKind) {
            for (const MkCollisionMesh& c : m.atCollision) chunks.Add("CVTX", Vertices(m, c));
            for (const MkCollisionMesh& c : m.atCollision) chunks.Add("CFCE", Faces(c));
            for (const MkCollisionMesh& c : m.atCollision) chunks.Add("CMAT", Materials(c));
            for (const MkCollisionMesh& c : m.atCollision) chunks.Add("CSPH", Spheres(c));
        } else {
            for (const MkCollisionMesh& c : m.atCollision) {
                chunks.Add("CVTX", Vertices(m, c));
                chunks.Add("CFCE", Faces(c));
                chunks.Add("CMAT", Materials(c));
                chunks.Add("CSPH", Spheres(c));
            }
        }
    }
    // The four shadow chunks are written together whenever there are pieces, even if the face,
    // vertex or edge arrays are empty.
    if (!m.atShadowPieces.empty()) {
        MkBytes b;
        for (const MkShadowPiece& p : m.atShadowPieces) {
            b.I32(p.nFirstFace);
            b.I32(p.nFirstVertex);
            b.I32(p.nFirstEdge);
            for (int32_t w : p.anShadow) b.I32(w);
        }
        chunks.Add("SMES", b.atData);
        MkBytes faces;
        for (const auto& f : m.atShadowFaces)
            for (uint32_t w : f) faces.U32(w);
        chunks.Add("SFAC", faces.atData);
        MkBytes vertices;
        for (const MkVec3& v : m.atShadowVertices) Vec3(&vertices, v);
        chunks.Add("SVTX", vertices.atData);
        MkBytes edges;
        for (const auto& e : m.atShadowEdges)
            for (uint32_t w : e) edges.U32(w);
        chunks.Add("EDGE", edges.atData);
    }
    // Extra chunks bypass ChunkList::Add, so the omit set never removes them, and they follow
    // every regular chunk.
    for (const MkRawChunk& c : m.atExtraChunks) chunks.atChunks.emplace_back(c.zId, c.atData);

    // Every chunk becomes a node under one container whose type id comes from zContainerType.
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, IdOf(m.zContainerType));
    for (const auto& [id, data] : chunks.atChunks) {
        TVFChunkNode* node = TVF_NewChunkNode(IdOf(id));
        TVF_SetChunkData(node, data.data(), static_cast<uint32_t>(data.size()), 0);
        TVF_AddChunk(root, node);
    }
    std::vector<uint8_t> image(TVF_GetImageSize(root));
    // The buffer is sized by TVF_GetImageSize first; a failed write yields an empty image, which
    // callers take as the failure signal.
    const int32_t isWritten = TVF_WriteToBuffer(root, image.data(), image.size());
    // The container is deleted whether or not the write succeeded.
    TVF_DeleteContainerNode(root);
    if (!isWritten) image.clear();
    return image;
}
