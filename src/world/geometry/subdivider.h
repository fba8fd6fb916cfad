// Adaptive triangle subdivider: refines a square patch into triangles whose
// size follows the distance from the viewer. Edges split while a split test
// asks for it, new vertices come from a sampler, finished triangles go to a
// face callback. A run reuses the vertices of the previous run wherever a
// triangle splits the same way again.
#pragma once
#include <cstdint>

#include "foundation/real.h"

struct SubdividerVertex {
    float x, y, z;
    float afSample[3];  // filled by the sampler (the default writes 0, 0, 1)
    float u, v;
    uint32_t nBlend;  // top byte: weight 0 to 255
    uint8_t nMaterial;
    uint8_t nLayer;
    uint16_t nFlags;
};

constexpr uint16_t SUBDIVIDER_FLAG_OUTCODE = 0x1;
constexpr uint16_t SUBDIVIDER_FLAG_BLENDED = 0x100;  // the full sample lies in the secondary buffer
constexpr uint16_t SUBDIVIDER_FLAG_NEW = 0x1000;  // made in the current run

// One per triangle per run.
struct SubdividerSplit {
    uint16_t nMask;
    uint16_t nFirstVertex;
    int32_t nFirstChild;
};

constexpr int32_t SUBDIVIDER_MAX_EDGES = 75000;
constexpr int32_t SUBDIVIDER_MAX_QUEUE = 25000;
constexpr int32_t SUBDIVIDER_MAX_TRIANGLES = 25000;
constexpr int32_t SUBDIVIDER_SPLIT_BYTES = 400000;
constexpr int32_t SUBDIVIDER_MAX_SPLITS = SUBDIVIDER_SPLIT_BYTES / static_cast<int32_t>(sizeof(SubdividerSplit));
constexpr int32_t SUBDIVIDER_MAX_VERTICES = 65535;  // 16-bit vertex indices

using SubdividerSplitFn = float (*)(void* user, const SubdividerVertex* a, const SubdividerVertex* b);
using SubdividerSampleFn = void (*)(double x, double y, SubdividerVertex* out);
// Kind 0: one material; 1 to 3: the faces of a material change.
using SubdividerFaceFn = void (*)(void* user, int32_t a, int32_t b, int32_t c, uint8_t material, uint8_t layer,
                                  int32_t kind);

struct SubdividerContext {
    double fOriginX, fOriginY;  // added to patch coordinates before sampling
    Real32x3 vBase;
    Real32x3 vShift;  // added to every vertex copied from the previous run
    Real32x3 avCorner[4];  // (-,-), (+,-), (-,+), (+,+)
    float fDetail, fAdapt;
    int32_t nVertices, nFaces, nTriangles;
    SubdividerSplitFn pfSplit;
    SubdividerSampleFn pfSample;
    SubdividerFaceFn pfFace;
    int32_t isComplete;  // 0: the last run stopped at a limit
    int32_t nSelector;
    SubdividerSplit* aptSplit[2];
    SubdividerVertex* aptVertex[2];  // the caller's, nVertexCapacity each
    SubdividerVertex* aptSecondary[2];
    int32_t nVertexCapacity;
    float afClipOffset[2];
    float fClipNormalX, fClipNormalY;
};

void Subdivider_Open();
void Subdivider_Close();
void Subdivider_InitContext(SubdividerContext* context);
void Subdivider_DeInitContext(SubdividerContext* context);
// One run; the user data goes to the split test and the face callback.
void Subdivider_Subdivide(SubdividerContext* context, void* user);
float Subdivider_CheckEdgeSplit(void* user, const SubdividerVertex* a, const SubdividerVertex* b);
void Subdivider_SampleVertex(double x, double y, SubdividerVertex* out);
