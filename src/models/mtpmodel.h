// Model files (".mef"): the "MESH" header block and the chunks linked to it,
// and shadow-volume meshes.
//
// A file's bytes are never written. The loader decodes the header into a
// native MeshHeader kept in the Model record and points its links at the
// file's chunk data. The arrays that traces walk (collision meshes, attach
// points, magic vertices, portals) are read in place through structs whose
// layout equals the file's: the loader has checked every count, index and
// size, and that the data are 4-byte aligned, so readers need no checks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/calendar.h"
#include "foundation/node.h"
#include "foundation/real.h"

struct Hierarchy;
struct Texture;

constexpr float MESH_VERSION = 0.16f;
constexpr uint32_t MESH_HEADER_SIZE = 176;
// Mesh kinds.
constexpr int32_t MESH_KIND_BONE = 1;
constexpr int32_t MESH_KIND_LIGHTMAP = 3;
// Limits of what a file may hold.
constexpr int32_t MESH_MAX_COLLISION_VERTICES = 20000;
constexpr int32_t MESH_MAX_BONE_COLLISION_VERTICES = 4096;
constexpr int32_t MESH_MAX_SPHERE_DEPTH = 100;
constexpr int32_t MESH_MAX_PORTAL_NUMBER = 63;
constexpr int32_t MESH_MAX_PORTAL_VERTICES = 100;
// A face or sphere-tree field of 0xFFFF: none.
constexpr uint16_t MESH_NONE16 = 0xFFFF;

// "CVTX", 20 bytes: model space, or for a skinned mesh the space of the bone
// that carries the vertex.
struct CollisionVertex {
    float x, y, z;
    union {
        float u;        // lightmap coordinate (kind 3)
        int32_t nBone;  // the carrying bone (kind 1)
    };
    float v;
};

// "CFCE", 12 bytes.
struct CollisionFace {
    uint16_t anVertex[3];
    uint16_t nMaterial;  // index into the mesh's materials
    uint16_t nLightmap;  // MESH_NONE16: none (kind 3)
    uint16_t nUnused;
};

// "CMAT", 16 bytes.
struct CollisionMaterial {
    uint8_t anUnused0[4];
    uint16_t nAttribute;  // MESH_NONE16: a plain face, else a flagged face
    uint8_t anUnused1[6];
    uint16_t nSurface;  // world material; MESH_NONE16: material 1
    uint16_t nUnused2;
};

// "CSPH", 24 bytes; node 0 is the root.
struct CollisionSphere {
    float x, y, z;
    float vRadius;
    uint16_t nFirstFace;
    uint16_t nFaces;
    uint16_t nFirstChild;   // 0: none
    uint16_t nNextSibling;  // 0: none
};

// One of a model's two collision meshes: 0 for traces and line of sight, 1
// for the movement and ground queries of humans, car springs and pickups.
struct CollisionMesh {
    int32_t nFaces;
    int32_t nVertices;
    int32_t nMaterials;
    int32_t nSpheres;
    const CollisionFace* ptFaces;
    const CollisionVertex* ptVertices;
    const CollisionMaterial* ptMaterials;
    const CollisionSphere* ptSpheres;
};

// "ATTA", 72 bytes.
struct AttachObject {
    char zName[16];  // NUL-padded; a name of 16 characters has no terminator
    float vPosition[3];
    Real32x9 tOrientation;
    int32_t nBone;  // -1: not on a bone
};

// "MVTX", 16 bytes.
struct MagicVertex {
    float x, y, z;  // model space, or bone space when on a bone
    uint32_t nBone;
};

// "PORT", 20 bytes; the runs lie inside the portal vertices and faces.
struct Portal {
    int32_t nFirstVertex;
    int32_t nVertices;
    int32_t nFirstFace;
    int32_t nFaces;
    int32_t nNumber;  // 0 to MESH_MAX_PORTAL_NUMBER
};

// "PTFC", 12 bytes: indexes into the portal vertices.
struct PortalFace {
    int32_t anVertex[3];
};

// "PTVX", 12 bytes.
struct PortalVertex {
    float x, y, z;
};

static_assert(sizeof(CollisionVertex) == 20 && sizeof(CollisionFace) == 12 && sizeof(CollisionMaterial) == 16 &&
              sizeof(CollisionSphere) == 24);
static_assert(sizeof(AttachObject) == 72 && sizeof(MagicVertex) == 16 && sizeof(Portal) == 20 &&
              sizeof(PortalFace) == 12 && sizeof(PortalVertex) == 12);

// The drawn mesh a render back end links to a model's header when it loads
// the model; none without a back end. Vertices begin with their model-space
// position and lie RENDERMESH_VERTEX_STRIDE (mesh kind 0) or
// RENDERMESH_LIGHTMAP_VERTEX_STRIDE (kind 3) bytes apart; each group's
// triangles are three vertex indexes added to the group's base.
constexpr int32_t RENDERMESH_VERTEX_STRIDE = 32;
constexpr int32_t RENDERMESH_LIGHTMAP_VERTEX_STRIDE = 28;
struct RenderMeshGroup {
    uint16_t nVertexBase;
    int32_t nTriangles;
    const uint16_t* pnIndices;
};
struct RenderMesh {
    int32_t nVertices;
    const uint8_t* pbVertices;
    int32_t nGroups;
    const RenderMeshGroup* ptGroups;
};

// The lightmap side of a kind-3 mesh: per lightmap its size in texels and the
// scale that turns a vertex's lightmap coordinates into that lightmap's 0..1;
// per render face the lightmap it uses (-1: none), its flag byte and its
// triangles as vertex index triples.
struct MeshLightmapSize {
    int16_t nWidth;
    int16_t nHeight;
    float vScaleU;
    float vScaleV;
};
struct MeshLightmapVertex {
    float x, y, z;
    float u, v;
};
struct MeshLightmapFace {
    int32_t nLightmap;
    uint8_t nFlag;
    int32_t nTriangles;
    const uint16_t* pnIndices;  // 3 x nTriangles, into the vertices
};
struct MeshLightmapData {
    int32_t nLightmaps;
    const MeshLightmapSize* ptSizes;
    int32_t nFlags;  // cleared by the lightmap module
    int32_t nFaces;
    const MeshLightmapFace* ptFaces;
    int32_t nVertices;
    const MeshLightmapVertex* ptVertices;
};

// The decoded "MESH" block and its links.
struct MeshHeader {
    float vVersion;
    int32_t nKind;
    int32_t nLightmapLink;  // as in the file (0); a number, never an address; see MTP_ModelLoad
    int32_t nFormat;
    const CollisionMesh* ptCollision;  // the Model's two records, or null
    float vSphereCentre[3];
    float vSphereRadius;
    float vInnerCentre[3];
    float vInnerRadius;
    float vLODSize;
    float vOuterRadius;  // the model radius
    int16_t nMagicVertices;
    int16_t nAttachPoints;
    int16_t nPortals;
    int16_t nBones;
    const MagicVertex* ptMagicVertices;
    const AttachObject* ptAttachPoints;
    const PortalFace* ptPortalFaces;
    const PortalVertex* ptPortalVertices;
    const Portal* ptPortals;
    int32_t nPortalFaces;
    int32_t nPortalVertices;
    Hierarchy* ptHierarchy;      // null without bones
    const float* ptRestOffsets;  // three floats a bone; null without bones
    const uint8_t* ptBoneNames;  // "BNAM", 16 bytes a bone; null without bones
    const uint8_t* ptGlow;       // render side; null when absent
    uint32_t nGlowSize;
    const uint8_t* ptMorph;  // render side; null when absent
    uint32_t nMorphSize;
    const uint8_t* ptBlock;  // the file's "MESH" block, for the render side
    const RenderMesh* ptRenderMesh;  // linked by a render back end; null without one
    // Set by the lightmap side only: a model file has no form for a mesh's
    // lightmap record, so a loaded mesh starts with none.
    MeshLightmapData* ptLightmap;
    QCalendar tCreated;  // when the mesh was written; compared with lightmap files
};

// One "NAXT" chunk.
struct AnimTexture {
    int32_t nFrames;
    int32_t nCurrentFrame;
    int32_t nTextureSlot;  // index into the virtual model's texture list
    Texture* ptSaved;      // the texture the frame's one stands in for while drawn
    const uint8_t* ptFrameData;
    uint32_t nFrameDataSize;
};

struct Model {
    Node tNode;       // on its package's model list
    void* pFileData;  // null after the lightmap shortcut: the model then releases no file
    MeshHeader tHeader;
    CollisionMesh atCollision[2];
    int32_t nAnimTextures;
    AnimTexture* atAnimTextures;  // null when none
};

// "SMES" piece with its indexes turned into addresses.
struct ShadowVolumePiece {
    const uint8_t* ptFirstFace;  // 28 bytes a face
    const float* ptFirstVertex;  // three floats a vertex
    const uint8_t* ptFirstEdge;  // 8 bytes an edge
    int32_t anShadow[4];
};

struct ShadowVolume {
    Node tNode;  // on its package's shadow-volume list
    int32_t nPieces;
    ShadowVolumePiece* atPieces;  // null when none
    void* pFileData;
};

// What is wrong with a model file image of `size` bytes, or null when the
// loader accepts it. The image must be 4-byte aligned to pass.
const char* MTP_CheckModelImage(const void* data, size_t size);
// The same for a shadow-volume file.
const char* MTP_CheckShadowVolumeImage(const void* data, size_t size);

// Loads "LOCAL:models/<name>.mef"; a broken file is fatal, naming it.
Model* MTP_ModelLoad(const char* name);
ShadowVolume* MTP_ShadowVolumeLoad(const char* name);
// Release a record, unlinking it from its list.
void MTP_ModelFree(Model* model);
void MTP_ShadowVolumeFree(ShadowVolume* volume);

// The request the render-mode methods "LoadModel" and "UnloadModel" receive.
struct MTPModelRequest {
    const MeshHeader* ptHeader;
    const void* pFileData;
    const char* zName;  // null for "UnloadModel"
};
