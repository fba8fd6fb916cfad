/*
 * Exercises single model files and shadow-volume files. Models are written with MkModel_Write,
 * published as "LOCAL:models/<name>.mef", loaded with MTP_ModelLoad or MTP_ShadowVolumeLoad, and
 * released with the matching free. The checks cover how each chunk becomes a linked array in the
 * header and what stays null when a chunk is absent. They also cover how MTP_CheckModelImage and
 * MTP_CheckShadowVolumeImage name the fault of a broken image, which loading the same image turns
 * into a fatal error carrying the resource path. The skinned tests run only with the real bone
 * hierarchy module.
 */
#include "models/mtpmodel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/tvf.h"
#include "models/chunk_order.h"
#include "models/mtp_fixture.h"

using vaq2test::BoxModel;
using vaq2test::MtpEnv;
using vaq2test::SkinnedModel;

namespace {

// The data of the first chunk with that id in a written file.
std::vector<uint8_t> ChunkOf(const std::vector<uint8_t>& image, uint32_t id) {
    // Searches from the image's first chunk for the id, takes the chunk's size from its
    // attributes, and copies that many data bytes, so a chunk can be rewritten with another size.
    TVFChunk* c = TVF_FindChunk(TVF_GetFirstChunk(image.data()), id);
    uint32_t size = 0;
    TVF_GetChunkAttributes(&size, nullptr, c);
    const auto* data = static_cast<const uint8_t*>(TVF_GetChunkData(c, image.data()));
    return std::vector<uint8_t>(data, data + size);
}

}  // namespace

TEST(MtpModel, LoadsARigidModelWithItsLinks) {
    MtpEnv env;
    MkModel m = BoxModel();
    m.vOuterRadius = 1234;
    m.nBoneCount = 0;
    // With zero bones the topology and rest offsets are written but ignored, so both header links
    // stay null.
    m.atTopology = {1, 0};  // a "HIER" chunk without bones is not read
    m.atRestOffsets = {MkVec3{}, MkVec3{}};
    m.atMagicVertices = {{{1, 1, 1}, 0}};
    m.atPortals = {{0, 3, 0, 1, 63}};
    m.atPortalVertices = {MkVec3{}, MkVec3{}, MkVec3{}};
    m.atPortalFaces = {{0, 1, 2}};
    m.atAnimTextures = {{0, 2, {1}}, {1, 3, {}}, {2, 4, {}}};
    m.atMorph = std::vector<uint8_t>{1, 2, 3, 4};
    // Mesh 1 gets a fourth vertex, so after the load the two meshes differ in count and each can
    // be told apart.
    m.atCollision[1].atVertices.push_back({{9, 9, 9}});
    m.isCollisionByKind = true;  // CVTX CVTX CFCE CFCE ...: each kind in its own order
    env.Model("box", m);

    ::Model* model = MTP_ModelLoad("box");
    ASSERT_NE(model, nullptr);
    const MeshHeader& h = model->tHeader;
    EXPECT_FLOAT_EQ(h.vVersion, MESH_VERSION);
    EXPECT_FLOAT_EQ(h.vOuterRadius, 1234);
    EXPECT_EQ(h.nBones, 0);
    EXPECT_EQ(h.ptHierarchy, nullptr);
    EXPECT_EQ(h.ptRestOffsets, nullptr);
    ASSERT_EQ(h.nAttachPoints, 3);
    EXPECT_STREQ(h.ptAttachPoints[2].zName, "C");
    EXPECT_FLOAT_EQ(h.ptAttachPoints[1].vPosition[1], 2);
    // The attach point's orientation is expected to read 1 in m11, and a rigid model's attach
    // points carry bone -1.
    EXPECT_FLOAT_EQ(h.ptAttachPoints[0].tOrientation.m11, 1);
    EXPECT_EQ(h.ptAttachPoints[0].nBone, -1);
    ASSERT_EQ(h.nMagicVertices, 1);
    EXPECT_FLOAT_EQ(h.ptMagicVertices[0].z, 1);
    ASSERT_EQ(h.nPortals, 1);
    EXPECT_EQ(h.ptPortals[0].nNumber, 63);
    EXPECT_EQ(h.nPortalVertices, 3);
    EXPECT_EQ(h.ptPortalFaces[0].anVertex[2], 2);
    ASSERT_NE(h.ptMorph, nullptr);
    EXPECT_EQ(h.nMorphSize, 4u);
    EXPECT_EQ(h.ptGlow, nullptr);

    ASSERT_EQ(model->nAnimTextures, 3);
    for (int i = 0; i < 3; ++i) {
        // Each animated texture keeps its slot and frame count as written (slot i, i + 2 frames)
        // and starts at frame 0; the first one has one byte of frame data.
        EXPECT_EQ(model->atAnimTextures[i].nTextureSlot, i);
        EXPECT_EQ(model->atAnimTextures[i].nFrames, i + 2);
        EXPECT_EQ(model->atAnimTextures[i].nCurrentFrame, 0);
    }
    EXPECT_EQ(model->atAnimTextures[0].nFrameDataSize, 1u);

    // The header's collision link points at the model's own collision array, and each mesh gets
    // its own vertex array.
    ASSERT_EQ(h.ptCollision, model->atCollision);
    EXPECT_EQ(h.ptCollision[0].nVertices, 3);
    EXPECT_EQ(h.ptCollision[1].nVertices, 4);
    EXPECT_FLOAT_EQ(h.ptCollision[1].ptVertices[3].x, 9);
    EXPECT_EQ(h.ptCollision[0].ptFaces[0].anVertex[1], 1);
    // A material written empty reads back with MESH_NONE16 as its attribute.
    EXPECT_EQ(h.ptCollision[0].ptMaterials[0].nAttribute, MESH_NONE16);
    EXPECT_FLOAT_EQ(h.ptCollision[1].ptSpheres[0].vRadius, 4096);
    EXPECT_NE(h.ptCollision[0].ptVertices, h.ptCollision[1].ptVertices);
    MTP_ModelFree(model);
}

TEST(MtpModel, AbsentChunksLeaveNullLinks) {
    MtpEnv env;
    MkModel m;
    // A default MkModel writes only the mesh, so attach points, collision and animated textures
    // stay null.
    env.Model("bare", m);
    ::Model* model = MTP_ModelLoad("bare");
    EXPECT_EQ(model->tHeader.ptAttachPoints, nullptr);
    EXPECT_EQ(model->tHeader.ptCollision, nullptr);
    EXPECT_EQ(model->atAnimTextures, nullptr);
    MTP_ModelFree(model);
}

TEST(MtpModel, ASetLightmapLinkKeepsNoFileAndLinksNoMore) {
    MtpEnv env;
    // Three link values, one of them negative and one large, all take the same path.
    for (const int32_t link : {1, -1, 0x7FFF1230}) {
        MkModel m = BoxModel();
        m.nLightmapLink = link;  // any value: it is never followed as an address
        m.nFormat = 5;           // not read past the shortcut
        m.atMagicVertices = {{{1, 1, 1}, 0}};
        m.atPortals = {{0, 3, 0, 1, 63}};
        m.atPortalVertices = {MkVec3{}, MkVec3{}, MkVec3{}};
        m.atPortalFaces = {{0, 1, 2}};
        // The low byte keeps the names distinct: 1 gives "lit1", -1 gives "lit255" and 0x7FFF1230
        // gives "lit48", so each pass publishes and loads a new file.
        const std::string name = "lit" + std::to_string(link & 0xFF);
        env.Model(name, m);
        ::Model* model = MTP_ModelLoad(name.c_str());
        const MeshHeader& h = model->tHeader;
        // With a lightmap link set, the model keeps no file data, and nothing after the shortcut
        // is linked. The counts of the chunks that were written anyway read as zero.
        EXPECT_EQ(model->pFileData, nullptr) << link;
        EXPECT_EQ(h.nLightmapLink, link);
        EXPECT_EQ(h.ptLightmap, nullptr) << "only the lightmap side links a lightmap record";
        EXPECT_EQ(h.ptAttachPoints, nullptr);
        EXPECT_EQ(h.ptCollision, nullptr);
        // The arrays left unlinked read as empty.
        EXPECT_EQ(h.nAttachPoints, 0);
        EXPECT_EQ(h.nMagicVertices, 0);
        EXPECT_EQ(h.nPortals, 0);
        MTP_ModelFree(model);
    }
}

TEST(MtpModel, ShadowVolumePiecesBecomeAddresses) {
    MtpEnv env;
    const MkModel m = vaq2test::ShadowModel();
    const std::vector<uint8_t> bytes = MkModel_Write(m);
    // The plain image passes the check first, so the load below differs from it only in the size
    // of "SMES".
    EXPECT_EQ(MTP_CheckShadowVolumeImage(bytes.data(), bytes.size()), nullptr);
    // A "SMES" of 60 bytes: two pieces, the rest ignored.
    MkModel longer = m;
    // The written "SMES" is replaced by a copy padded with zeros to 60 bytes; the load still reads
    // two pieces and ignores the rest.
    longer.azOmit = {"SMES"};
    longer.atExtraChunks = {{"SMES", ChunkOf(bytes, TVF_MakeId("SMES"))}};
    longer.atExtraChunks[0].atData.resize(60);
    env.Model("shadow", longer);
    ShadowVolume* volume = MTP_ShadowVolumeLoad("shadow");
    ASSERT_EQ(volume->nPieces, 2);
    // Piece 0's shadow values are kept as written. Piece 1 starts at face 1, vertex 2 and edge 3,
    // and the distances of its pointers from piece 0's are pinned.
    EXPECT_EQ(volume->atPieces[0].anShadow[3], 4);
    EXPECT_EQ(volume->atPieces[1].ptFirstFace - volume->atPieces[0].ptFirstFace, 28);
    EXPECT_EQ(volume->atPieces[1].ptFirstVertex - volume->atPieces[0].ptFirstVertex, 6);
    EXPECT_EQ(volume->atPieces[1].ptFirstEdge - volume->atPieces[0].ptFirstEdge, 24);
    MTP_ShadowVolumeFree(volume);
}

TEST(MtpModelDeath, AnotherVersionGivesBothVersions) {
    MtpEnv env;
    MkModel m = BoxModel();
    m.vVersion = 0.17f;
    env.Model("old", m);
    // The message names the file's version and the version built in, and the pattern escapes its
    // dots and parentheses.
    EXPECT_DEATH(MTP_ModelLoad("old"),
                 "Mesh \"old\" and source code are incompatible\\. \\(Mesh \"old\" is version 0\\.17, source code is "
                 "version 0\\.16\\.\\)");
}

namespace {

// Has the same layout as BrokenPackage, but the fault is matched as a substring of the check's
// message, not as the whole message.
struct BrokenModel {
    const char* zWhat;
    std::function<void(MkModel&)> fBreak;
    const char* zFault;
};

// Each row breaks BoxModel in one way. For example, "attach count" claims 4 points where 3 are
// written, "face vertex" names vertex 3 in a mesh whose vertices are 0 to 2, and "too many
// vertices" writes 20001 against a limit of 20000.
const BrokenModel kBrokenModels[] = {
    {"no MESH", [](MkModel& m) { m.hasMesh = false; }, "no \"MESH\" chunk"},
    {"short MESH", [](MkModel& m) { m.nMeshSize = 172; }, "\"MESH\" is shorter than 176 bytes"},
    {"format", [](MkModel& m) { m.nFormat = 1; }, "Mesh format not supported"},
    {"attach count", [](MkModel& m) { m.nAttachCount = 4; }, "\"ATTA\" holds fewer attach points"},
    {"attach negative", [](MkModel& m) { m.nAttachCount = -1; }, "attach-point count is negative"},
    {"attach bone", [](MkModel& m) { m.atAttachPoints[0].nBone = 0; }, "an attach point names a bone"},
    {"magic count", [](MkModel& m) { m.nMagicVertexCount = 1; }, "\"MVTX\" holds fewer magic vertices"},
    {"portal count", [](MkModel& m) { m.nPortalCount = 1; }, "\"PORT\" holds fewer portals"},
    {"portal number",
     [](MkModel& m) {
         // Number 64 is one past the highest allowed, 63.
         m.atPortals = {{0, 0, 0, 0, 64}};
     },
     "a portal number is outside 0 to 63"},
    {"portal vertices",
     [](MkModel& m) {
         // 101 vertices in one portal, one past the limit; "PTVX" is resized so that the run
         // itself fits.
         m.atPortals = {{0, 101, 0, 0, 0}};
         m.atPortalVertices.resize(101);
     },
     "a portal has more than 100 vertices"},
    {"portal vertex run",
     [](MkModel& m) {
         // A run of three vertices starting at 1 ends past the three vertices written.
         m.atPortals = {{1, 3, 0, 0, 0}};
         m.atPortalVertices.resize(3);
     },
     "a portal's vertices lie outside \"PTVX\""},
    {"portal face run",
     [](MkModel& m) {
         // One face is claimed while no portal faces are written.
         m.atPortals = {{0, 0, 0, 1, 0}};
     },
     "a portal's faces lie outside \"PTFC\""},
    {"portal face vertex",
     [](MkModel& m) {
         m.atPortals = {{0, 3, 0, 1, 0}};
         m.atPortalVertices.resize(3);
         // Vertex 3 is named while the portal's vertices are 0 to 2.
         m.atPortalFaces = {{0, 1, 3}};
     },
     "a portal face names a vertex outside"},
    {"CMSH short",
     [](MkModel& m) {
         // A 60-byte "CMSH" replaces the real one, four bytes short of the 64 the check needs.
         m.azOmit = {"CMSH"}, m.atExtraChunks = {{"CMSH", std::vector<uint8_t>(60)}};
     },
     "\"CMSH\" is shorter than 64 bytes"},
    {"CMSH set", [](MkModel& m) { m.azOmit = {"CSPH"}; }, "\"CMSH\" needs two each"},
    {"face vertex", [](MkModel& m) { m.atCollision[1].atFaces[0].anVertex[2] = 3; },
     "a collision face names a vertex past the vertex count"},
    {"face material", [](MkModel& m) { m.atCollision[0].atFaces[0].nMaterial = 1; },
     "a collision face names a material past the material count"},
    {"vertex count", [](MkModel& m) { m.atCollision[0].nVertexCount = 4; }, "\"CVTX\" holds fewer vertices"},
    {"face count", [](MkModel& m) { m.atCollision[0].nFaceCount = 2; }, "\"CFCE\" holds fewer faces"},
    {"material count", [](MkModel& m) { m.atCollision[0].nMaterialCount = 2; }, "\"CMAT\" holds fewer materials"},
    {"sphere count", [](MkModel& m) { m.atCollision[0].nSphereCount = 2; }, "\"CSPH\" holds fewer sphere-tree nodes"},
    {"negative count", [](MkModel& m) { m.atCollision[1].nFaceCount = -1; }, "a collision count is negative"},
    {"too many vertices", [](MkModel& m) { m.atCollision[0].atVertices.resize(20001); },
     "a collision mesh has more than 20000 vertices"},
    {"sphere faces", [](MkModel& m) { m.atCollision[0].atSpheres[0].nFaces = 2; },
     "a sphere-tree node's faces lie outside the faces"},
    {"sphere link", [](MkModel& m) { m.atCollision[0].atSpheres[0].nFirstChild = 1; },
     "a sphere-tree node links outside the tree"},
    {"sphere cycle",
     [](MkModel& m) {
         // Three nodes whose child links run from 0 to 1 and from 1 to 2, while node 2's last
         // field leads back to node 1.
         m.atCollision[0].atSpheres = {{{}, 1, 0, 1, 1, 0}, {{}, 1, 0, 0, 2, 0}, {{}, 1, 0, 0, 0, 1}};
     },
     "the sphere tree has a cycle"},
    {"sphere depth",
     [](MkModel& m) {
         auto& s = m.atCollision[0].atSpheres;
         // 101 nodes chained by first child, node i to i + 1, reach a depth of 101.
         s.assign(101, {});
         for (uint16_t i = 0; i < 100; ++i) s[i].nFirstChild = i + 1;
     },
     "the sphere tree is deeper than 100"},
    {"NAXT short",
     [](MkModel& m) {
         // An extra "NAXT" of four bytes, half of the eight needed.
         m.atExtraChunks = {{"NAXT", {1, 2, 3, 4}}};
     },
     "a \"NAXT\" chunk is shorter than 8 bytes"},
    {"bones without HIER", [](MkModel& m) { m.nBoneCount = 2; }, "\"HIER\" is too short for the bone count"},
    {"bones past the limit", [](MkModel& m) { m.nBoneCount = 257; }, "more than 256 bones"},
    {"short HIER",
     [](MkModel& m) {
         m.atTopology = {1, 0};
         m.atRestOffsets = {MkVec3{}};
     },
     "\"HIER\" is too short for the bone count"},
};

class BrokenModelTest : public ::testing::TestWithParam<BrokenModel> {};

}  // namespace

TEST_P(BrokenModelTest, IsRefusedWithItsFault) {
    const BrokenModel& c = GetParam();
    MkModel m = BoxModel();
    c.fBreak(m);
    std::vector<uint8_t> bytes = MkModel_Write(m);
    const char* fault = MTP_CheckModelImage(bytes.data(), bytes.size());
    // Every row must fail the check with a message that contains its fault. Loading the same image
    // must then die with the model's resource path before the fault.
    ASSERT_NE(fault, nullptr);
    EXPECT_NE(std::string(fault).find(c.zFault), std::string::npos) << fault;
    MtpEnv env;
    env.Model("broken", m);
    EXPECT_DEATH(MTP_ModelLoad("broken"), "Model \"LOCAL:models/broken\\.mef\": .*");
}

INSTANTIATE_TEST_SUITE_P(MtpModelDeath, BrokenModelTest, ::testing::ValuesIn(kBrokenModels),
                         [](const ::testing::TestParamInfo<BrokenModel>& info) {
                             std::string name;
                             for (const char* p = info.param.zWhat; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(MtpModel, ImagesOutsideTheFormatAreRefused) {
    const std::vector<uint8_t> ok = MkModel_Write(BoxModel());
    EXPECT_EQ(MTP_CheckModelImage(ok.data(), ok.size()), nullptr);
    // A null image and an image one byte short are both refused.
    EXPECT_NE(MTP_CheckModelImage(nullptr, 0), nullptr);
    EXPECT_NE(MTP_CheckModelImage(ok.data(), ok.size() - 1), nullptr);
    // The copy starts one byte into a fresh buffer, whose start is aligned for any type, so the
    // same bytes sit at an address that is not 4-byte aligned.
    std::vector<uint8_t> shifted(ok.size() + 1);
    std::memcpy(shifted.data() + 1, ok.data(), ok.size());
    EXPECT_STREQ(MTP_CheckModelImage(shifted.data() + 1, ok.size()), "the data are not 4-byte aligned");
    MkModel v = BoxModel();
    v.vVersion = 0.17f;
    const std::vector<uint8_t> old = MkModel_Write(v);
    EXPECT_STREQ(MTP_CheckModelImage(old.data(), old.size()), "the mesh is version 0.17, source code is version 0.16");
}

TEST(MtpModel, ShadowVolumeFaults) {
    const MkModel m = vaq2test::ShadowModel();
    struct Case {
        std::function<void(MkModel&)> fBreak;
        const char* zFault;
    } cases[] = {
        {[](MkModel& s) { s.atShadowPieces.clear(); }, "no \"SMES\" chunk"},
        {[](MkModel& s) { s.atShadowPieces[0].nFirstFace = 2; }, "a piece's first face lies outside \"SFAC\""},
        {[](MkModel& s) { s.atShadowPieces[0].nFirstVertex = -1; }, "a piece's first vertex lies outside \"SVTX\""},
        {[](MkModel& s) { s.azOmit = {"EDGE"}; }, "a piece's first edge lies outside \"EDGE\""},
    };
    // Each case must give its exact fault, with a passing image shown as an empty string.
    for (const Case& c : cases) {
        MkModel broken = m;
        c.fBreak(broken);
        const std::vector<uint8_t> bytes = MkModel_Write(broken);
        const char* fault = MTP_CheckShadowVolumeImage(bytes.data(), bytes.size());
        EXPECT_STREQ(fault ? fault : "", c.zFault);
    }
    MtpEnv env;
    MkModel broken = m;
    // Edge 4 is named where four edges, 0 to 3, are written, so the load is fatal.
    broken.atShadowPieces[0].nFirstEdge = 4;
    env.Model("badshadow", broken);
    EXPECT_DEATH(MTP_ShadowVolumeLoad("badshadow"),
                 "Shadow volume \"LOCAL:models/badshadow\\.mef\": a piece's first edge");
}

// These expect the real bone hierarchy module; with its neutral stand-in every
// skinned model is refused and they are skipped.
TEST(MtpModelSkinned, RegistersItsHierarchyAndLinksItsBones) {
    if (!vaq2test::HasRealHierarchy()) GTEST_SKIP() << "needs the real bone hierarchy module";
    MtpEnv env;
    MkModel m = SkinnedModel();
    // Bone 2 is the last of three, so the attach point and the magic vertex stay in range.
    m.atAttachPoints[0].nBone = 2;
    m.atMagicVertices = {{{}, 2}};
    env.Model("body", m);
    ::Model* model = MTP_ModelLoad("body");
    const MeshHeader& h = model->tHeader;
    EXPECT_EQ(h.nBones, 3);
    ASSERT_NE(h.ptHierarchy, nullptr);
    EXPECT_EQ(Hierarchy_GetBone(h.ptHierarchy, "head"), 2);
    ASSERT_NE(h.ptRestOffsets, nullptr);
    // Rest offsets are three floats a bone, so index 3 * 2 + 2 is the last coordinate of bone 2,
    // "head", written as 4096.
    EXPECT_FLOAT_EQ(h.ptRestOffsets[3 * 2 + 2], 4096);
    // SkinnedModel gives vertex i bone i, so vertex 2 carries bone 2.
    EXPECT_EQ(h.ptCollision[0].ptVertices[2].nBone, 2);
    MTP_ModelFree(model);
}

TEST(MtpModelSkinned, ChunkIdsInEitherByteOrderLoadTheSameModel) {
    if (!vaq2test::HasRealHierarchy()) GTEST_SKIP() << "needs the real bone hierarchy module";
    MtpEnv env;
    MkModel m = SkinnedModel();
    m.atAttachPoints[0].nBone = 2;
    m.atMagicVertices = {{{}, 2}};
    const std::vector<uint8_t> written = MkModel_Write(m);
    // One written image is published three ways: as written, with its chunk ids byte-reversed, and
    // mixed.
    env.Rom("LOCAL:models/inorder.mef", written);
    env.Rom("LOCAL:models/reversed.mef", vaq2test::WithReversedChunkIds(written));
    env.Rom("LOCAL:models/mixed.mef", vaq2test::WithReversedChunkIds(written, true));
    ::Model* inOrder = MTP_ModelLoad("inorder");
    ASSERT_NE(inOrder, nullptr);
    const MeshHeader& a = inOrder->tHeader;
    for (const char* name : {"reversed", "mixed"}) {
        ::Model* other = MTP_ModelLoad(name);
        ASSERT_NE(other, nullptr) << name;
        const MeshHeader& b = other->tHeader;
        EXPECT_EQ(b.nBones, a.nBones) << name;
        // Every load is expected to give the same hierarchy pointer, so the three models share one
        // registered hierarchy.
        EXPECT_EQ(b.ptHierarchy, a.ptHierarchy) << name;
        ASSERT_NE(b.ptRestOffsets, nullptr) << name;
        EXPECT_FLOAT_EQ(b.ptRestOffsets[3 * 2 + 2], a.ptRestOffsets[3 * 2 + 2]) << name;
        ASSERT_EQ(b.nAttachPoints, a.nAttachPoints) << name;
        EXPECT_EQ(b.ptAttachPoints[0].nBone, 2) << name;
        ASSERT_EQ(b.nMagicVertices, a.nMagicVertices) << name;
        ASSERT_NE(b.ptCollision, nullptr) << name;
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(b.ptCollision[i].nVertices, a.ptCollision[i].nVertices) << name;
            EXPECT_EQ(b.ptCollision[i].nFaces, a.ptCollision[i].nFaces) << name;
            EXPECT_EQ(b.ptCollision[i].ptVertices[2].nBone, a.ptCollision[i].ptVertices[2].nBone) << name;
        }
        EXPECT_FLOAT_EQ(b.vOuterRadius, a.vOuterRadius) << name;
        MTP_ModelFree(other);
    }
    MTP_ModelFree(inOrder);
}

TEST(MtpModelSkinned, BrokenSkinsAreRefused) {
    if (!vaq2test::HasRealHierarchy()) GTEST_SKIP() << "needs the real bone hierarchy module";
    struct Case {
        std::function<void(MkModel&)> fBreak;
        const char* zFault;
    } cases[] = {
        {[](MkModel& m) {
             // {1, 0, 0} is refused for three bones, while HasRealHierarchy shows that {1, 1, 0}
             // reads as three.
             m.atTopology = {1, 0, 0};
         },
         "the \"HIER\" topology does not describe the bone count"},
        {[](MkModel& m) { m.azBoneNames.pop_back(); }, "\"BNAM\" does not hold 16 bytes a bone"},
        {[](MkModel& m) { m.atCollision[0].atVertices[0].nBone = 3; },
         "a skinned collision vertex names a bone past the bone count"},
        {[](MkModel& m) { m.atCollision[1].atVertices.resize(4097); },
         "a skinned collision mesh has more than 4096 vertices"},
        {[](MkModel& m) { m.atAttachPoints[0].nBone = 3; }, "an attach point names a bone past the bone count"},
        {[](MkModel& m) {
             m.atMagicVertices = {{{}, 3}};
         },
         "a magic vertex names a bone past the bone count"},
    };
    // Only the check runs here, and each case must give its exact fault. For example, dropping a
    // name leaves "BNAM" with two names for three bones, and 4097 skinned vertices exceed the 4096
    // allowed.
    for (const Case& c : cases) {
        MkModel broken = SkinnedModel();
        c.fBreak(broken);
        const std::vector<uint8_t> bytes = MkModel_Write(broken);
        const char* fault = MTP_CheckModelImage(bytes.data(), bytes.size());
        EXPECT_STREQ(fault ? fault : "", c.zFault);
    }
}
