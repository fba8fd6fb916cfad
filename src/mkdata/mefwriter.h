// Writer of model files (".mef"): a TVF container whose "MESH" block is the
// model's header, followed by the chunks the loader links to it. Shadow-volume
// meshes use the same file type with their own chunks.
//
// Counts default to the sizes of the vectors; the optional overrides and the
// omitted-chunk set let tests write files the loader must refuse.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

using MkVec3 = std::array<float, 3>;

// A chunk written as given, after the regular ones.
struct MkRawChunk {
    std::string zId;  // four characters
    std::vector<uint8_t> atData;
};

struct MkAttachPoint {
    std::string zName;  // 16 bytes, NUL-padded
    MkVec3 vPosition{};
    std::array<float, 9> vOrientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t nOperations = 0;
    int32_t nBone = -1;
};

struct MkMagicVertex {
    MkVec3 vPosition{};
    uint32_t nBone = 0;
};

struct MkPortal {
    int32_t nFirstVertex = 0;
    int32_t nVertices = 0;
    int32_t nFirstFace = 0;
    int32_t nFaces = 0;
    int32_t nNumber = 0;
};

struct MkAnimTexture {
    int32_t nTextureSlot = 0;
    int32_t nFrames = 1;
    std::vector<uint8_t> atFrameData;  // for the render side
};

// The last 8 bytes are u and v, or in a skinned model (kind 1) the bone index
// and 4 zero bytes.
struct MkCollisionVertex {
    MkVec3 vPosition{};
    float u = 0;
    float v = 0;
    int32_t nBone = 0;
};

struct MkCollisionFace {
    std::array<uint16_t, 3> anVertex{};
    uint16_t nMaterial = 0;
    uint16_t nLightmap = 0xFFFF;
};

struct MkCollisionMaterial {
    uint16_t nAttribute = 0xFFFF;
    uint16_t nSurface = 0xFFFF;
};

struct MkCollisionSphere {
    MkVec3 vCentre{};
    float vRadius = 0;
    uint16_t nFirstFace = 0;
    uint16_t nFaces = 0;
    uint16_t nFirstChild = 0;  // 0: none
    uint16_t nNextSibling = 0;  // 0: none
};

struct MkCollisionMesh {
    std::vector<MkCollisionVertex> atVertices;
    std::vector<MkCollisionFace> atFaces;
    std::vector<MkCollisionMaterial> atMaterials;
    std::vector<MkCollisionSphere> atSpheres;
    // Counts written in "CMSH" instead of the vector sizes.
    std::optional<int32_t> nFaceCount, nVertexCount, nMaterialCount, nSphereCount;
};

struct MkShadowPiece {
    int32_t nFirstFace = 0;
    int32_t nFirstVertex = 0;
    int32_t nFirstEdge = 0;
    std::array<int32_t, 4> anShadow{};
};

struct MkModel {
    std::string zContainerType = "MODL";
    bool hasMesh = true;
    // "MESH" fields.
    float vVersion = 0.16f;
    int32_t nKind = 0;  // 1 skinned, 3 lightmapped, else rigid
    int32_t nLightmapLink = 0;
    int32_t nFormat = 0;
    MkVec3 vSphereCentre{};
    float vSphereRadius = 0;
    MkVec3 vInnerCentre{};
    float vInnerRadius = 0;
    float vLODSize = 0;
    float vOuterRadius = 0;
    std::optional<int16_t> nMagicVertexCount, nAttachCount, nPortalCount, nBoneCount;
    uint32_t nMeshSize = 176;  // the block is cut or zero-padded to this size

    // "HIER": children per bone (the bone count by default), then one rest
    // offset per bone. Written when the topology is not empty.
    std::vector<uint8_t> atTopology;
    std::vector<MkVec3> atRestOffsets;
    // "BNAM": 16 bytes a name. Written when not empty.
    std::vector<std::string> azBoneNames;
    std::optional<std::vector<uint8_t>> atMorph;  // "MRPH"
    std::optional<std::vector<uint8_t>> atGlow;   // "GLOW"
    std::vector<MkAnimTexture> atAnimTextures;    // one "NAXT" each

    // Written when not empty.
    std::vector<MkAttachPoint> atAttachPoints;
    std::vector<MkMagicVertex> atMagicVertices;
    std::vector<MkPortal> atPortals;
    std::vector<std::array<int32_t, 3>> atPortalFaces;
    std::vector<MkVec3> atPortalVertices;

    // "CMSH" and the two sets of "CVTX", "CFCE", "CMAT", "CSPH".
    bool hasCollision = false;
    std::array<MkCollisionMesh, 2> atCollision;
    // false: set 0 then set 1; true: both "CVTX", then both "CFCE", ...
    bool isCollisionByKind = false;

    // Shadow-volume chunks ("SMES", "SFAC", "SVTX", "EDGE"), written when
    // there are pieces. Faces are 28 bytes of words for the shadow side.
    std::vector<MkShadowPiece> atShadowPieces;
    std::vector<std::array<uint32_t, 7>> atShadowFaces;
    std::vector<MkVec3> atShadowVertices;
    std::vector<std::array<uint32_t, 2>> atShadowEdges;

    std::set<std::string> azOmit;  // chunk ids left out
    std::vector<MkRawChunk> atExtraChunks;  // written last, never omitted
};

// The "MESH" block alone.
std::vector<uint8_t> MkModel_WriteMesh(const MkModel& model);
// The whole file.
std::vector<uint8_t> MkModel_Write(const MkModel& model);
