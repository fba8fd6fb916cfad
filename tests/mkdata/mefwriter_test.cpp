/*
 * Checks the model writer's byte layout: field offsets inside the mesh block, the order, sizes and
 * four-byte alignment of chunks in the written file, and how omitted, extra and shadow chunks
 * change it. The helpers read little-endian fields and walk a checked image into a list of chunks
 * holding id, size and a data pointer into that image. Skinned builds a small three-bone model
 * shared by the first two tests.
 */
#include "mkdata/mefwriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/tvf.h"

namespace {

// p[3] is widened to uint32_t before its shift of 24 so the top byte never shifts into the sign
// bit of int.
uint32_t U32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int16_t I16At(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
float F32At(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

struct Chunk {
    uint32_t nId;
    uint32_t nSize;
    const uint8_t* pData;
};

// The returned pointers point into image, so image must outlive the returned list.
std::vector<Chunk> Chunks(std::vector<uint8_t>& image) {
    EXPECT_EQ(TVF_CheckImage(image.data(), image.size()), TVF_IMAGE_OK);
    std::vector<Chunk> out;
    for (TVFChunk* c = TVF_GetFirstChunk(image.data()); c; c = TVF_GetNextChunk(c)) {
        uint32_t size, alignment;
        TVF_GetChunkAttributes(&size, &alignment, c);
        out.push_back({TVF_GetChunkId(c), size, static_cast<const uint8_t*>(TVF_GetChunkData(c, image.data()))});
    }
    return out;
}

// Topology {1,1,0} makes a chain: root has one child, mid has one child, tip has none. Every
// collision mesh in atCollision gets the same triangle, one material and one sphere, so each
// yields its own group of collision chunks.
MkModel Skinned() {
    MkModel m;
    m.nKind = 1;
    m.vOuterRadius = 2.5f;
    m.atTopology = {1, 1, 0};
    m.atRestOffsets = {MkVec3{0, 0, 0}, MkVec3{0, 1, 0}, MkVec3{0, 1, 0}};
    m.azBoneNames = {"root", "mid", "tip"};
    m.atAttachPoints = {{"A", {1, 2, 3}}, {"B", {}}};
    m.atMagicVertices = {{{0, 0, 1}, 2}};
    m.hasCollision = true;
    for (MkCollisionMesh& c : m.atCollision) {
        c.atVertices = {{{0, 0, 0}, 0, 0, 0}, {{1, 0, 0}, 0, 0, 1}, {{0, 1, 0}, 0, 0, 2}};
        c.atFaces = {{{0, 1, 2}, 0}};
        c.atMaterials = {{}};
        c.atSpheres = {{{0, 0, 0}, 1, 0, 1}};
    }
    return m;
}

}  // namespace

TEST(MefWriter, MeshBlockFieldsSitAtTheirOffsets) {
    MkModel m = Skinned();
    m.nPortalCount = 7;
    std::vector<uint8_t> mesh = MkModel_WriteMesh(m);
    // Without an override the mesh block is 176 bytes; setting nMeshSize to 100 below changes the
    // length the writer produces.
    ASSERT_EQ(mesh.size(), 176u);
    // Offset 0 holds 0.16 even though Skinned never sets it, so this value comes from the writer's
    // defaults.
    EXPECT_FLOAT_EQ(F32At(&mesh[0]), 0.16f);
    EXPECT_EQ(U32At(&mesh[32]), 1u);
    EXPECT_FLOAT_EQ(F32At(&mesh[120]), 2.5f);
    EXPECT_EQ(I16At(&mesh[124]), 1);  // magic vertices
    EXPECT_EQ(I16At(&mesh[126]), 2);  // attach points
    // nPortalCount replaces the portal count even though the model has no portals.
    EXPECT_EQ(I16At(&mesh[132]), 7);  // portals, overridden
    EXPECT_EQ(I16At(&mesh[134]), 3);  // bones from the topology
    // Bytes 140 to 175 are written as zeros.
    for (size_t i = 140; i < 176; ++i) EXPECT_EQ(mesh[i], 0) << i;
    m.nMeshSize = 100;
    EXPECT_EQ(MkModel_WriteMesh(m).size(), 100u);
}

TEST(MefWriter, FileHoldsTheChunksInOrderAndIsTheSameEveryRun) {
    MkModel m = Skinned();
    m.atAnimTextures = {{3, 2, {9, 9}}, {4, 1, {}}};
    std::vector<uint8_t> image = MkModel_Write(m);
    // Two writes of the same model must give identical bytes.
    EXPECT_EQ(image, MkModel_Write(m));
    std::vector<Chunk> chunks = Chunks(image);
    // One NAXT per animated texture, and a CVTX, CFCE, CMAT, CSPH group per collision mesh after
    // the single CMSH.
    const char* order[] = {"MESH", "HIER", "BNAM", "NAXT", "NAXT", "ATTA", "MVTX", "CMSH", "CVTX", "CFCE",
                           "CMAT", "CSPH", "CVTX", "CFCE", "CMAT", "CSPH"};
    ASSERT_EQ(chunks.size(), std::size(order));
    for (size_t i = 0; i < chunks.size(); ++i) {
        char id[5] = {};
        std::memcpy(id, order[i], 4);
        EXPECT_EQ(chunks[i].nId, TVF_MakeId({id[0], id[1], id[2], id[3], 0})) << order[i];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(chunks[i].pData) % 4, 0u);
    }
    // Three topology bytes padded to 4, then three rest offsets of 12 bytes: 4 + 36 = 40.
    EXPECT_EQ(chunks[1].nSize, 4u + 3 * 12);  // topology padded, rest offsets
    EXPECT_EQ(chunks[2].nSize, 3u * 16);
    EXPECT_EQ(chunks[3].nSize, 10u);
    // Each attach point takes 72 bytes, and each collision vertex 20.
    EXPECT_EQ(chunks[5].nSize, 2u * 72);
    EXPECT_EQ(chunks[7].nSize, 64u);
    EXPECT_EQ(chunks[8].nSize, 3u * 20);
    // The second vertex starts at byte 20, and its bone index 1 is at 12 bytes into it.
    EXPECT_EQ(U32At(chunks[8].pData + 20 + 12), 1u);  // a skinned vertex's bone at offset 12
    EXPECT_EQ(chunks[9].nSize, 12u);
    EXPECT_EQ(chunks[10].nSize, 16u);
    EXPECT_EQ(chunks[11].nSize, 24u);
    // Attach point A names no bone, so its bone field at offset 68 is -1.
    EXPECT_EQ(I16At(chunks[5].pData + 68), -1);  // attach point not on a bone
}

// With hasMesh false and EDGE omitted only four chunks remain: SMES first, then two more shadow
// chunks of 56 and 36 bytes, and the extra chunk ZZZZ last.
TEST(MefWriter, OmittedAndExtraChunksAndShadowPieces) {
    MkModel m;
    m.hasMesh = false;
    m.atShadowPieces = {{0, 0, 0}, {1, 2, 3}};
    m.atShadowFaces = {{}, {}};
    m.atShadowVertices = {{}, {}, {}};
    m.atShadowEdges = {{}, {}, {}, {}};
    m.azOmit = {"EDGE"};
    m.atExtraChunks = {{"ZZZZ", {1, 2, 3}}};
    std::vector<uint8_t> image = MkModel_Write(m);
    std::vector<Chunk> chunks = Chunks(image);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].nId, TVF_MakeId("SMES"));
    EXPECT_EQ(chunks[0].nSize, 56u);
    EXPECT_EQ(chunks[1].nSize, 56u);
    EXPECT_EQ(chunks[2].nSize, 36u);
    EXPECT_EQ(chunks[3].nId, TVF_MakeId("ZZZZ"));
}
