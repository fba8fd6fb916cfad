// The terrain's discard mesh: its rectangle triangulated in the horizontal
// plane so that every registered discard triangle is a face of the mesh, with
// those faces then taken out. Everything lives in one fixed record; nothing
// is allocated.
#pragma once
#include <cstdint>

constexpr int32_t DISCARD2D_MAX_VERTICES = 1500;
constexpr int32_t DISCARD2D_MAX_EDGES = 500;
constexpr int32_t DISCARD2D_MAX_TRIANGLES = 1000;
constexpr int32_t DISCARD2D_MAX_DISCARDS = 100;

struct Discard2DVertex {
    float x, y;
    int32_t nID;  // order of addition; stays with the vertex when the array is sorted
};

struct Discard2D {
    int32_t aanEdge[DISCARD2D_MAX_EDGES][2];  // vertex indices, smaller first
    Discard2DVertex atVertex[DISCARD2D_MAX_VERTICES];
    int32_t aanTriangle[DISCARD2D_MAX_TRIANGLES][3];  // vertex indices, counter-clockwise
    int32_t aanDiscard[DISCARD2D_MAX_DISCARDS][3];  // vertex ids
    int32_t nMaxVertices, nMaxEdges, nMaxTriangles, nMaxDiscards;
    int32_t nVertices, nEdges, nDiscards, nTriangles;
    float fMinX, fMaxX, fMinY, fMaxY;
    int32_t isProcessed;
};

// Empties the context for the rectangle centre ± half the size and adds its
// corners as vertices 0 (min x, min y), 1 (min x, max y), 2 (max x, min y) and
// 3 (max x, max y).
void Discard2D_InitDiscardMeshContext(Discard2D* context, double centreX, double centreY, float width,
                                      float height);
// Adds a triangle to cut out; a corner equal to an existing vertex shares it.
// A triangle that would overfill the vertex or discard list is refused with a
// warning.
void Discard2D_RegisterDiscardTriangle(Discard2D* context, float x0, float y0, float x1, float y1, float x2,
                                       float y2);
// Builds the mesh once; later calls do nothing until the next reset.
void Discard2D_ProcessDiscardMeshContext(Discard2D* context);
// Adds every edge between sorted vertices that crosses no edge already there.
void Discard2D_TriangulateSet(Discard2D* context);

// The steps of the processing, open for the tests.
int32_t Discard2D_AddVertex(Discard2D* context, float x, float y);
int32_t Discard2D_VertexExists(const Discard2D* context, float x, float y);  // index or -1
int32_t Discard2D_GetVertex(const Discard2D* context, int32_t id);  // index; 0 when no vertex has the id
void Discard2D_AddEdge(Discard2D* context, int32_t a, int32_t b);
int32_t Discard2D_EdgeExists(const Discard2D* context, int32_t a, int32_t b);
void Discard2D_AddEdgeVertexID(Discard2D* context, int32_t idA, int32_t idB);
int32_t Discard2D_IsEdgeCollide(const Discard2D* context, int32_t a, int32_t b);
float Discard2D_GetEdgeAngle(const Discard2D* context, int32_t p, int32_t q, int32_t r);
void Discard2D_GenerateTriangleSet(Discard2D* context);
void Discard2D_AddTriangle(Discard2D* context, int32_t a, int32_t b, int32_t c);
int32_t Discard2D_TriangleExists(const Discard2D* context, int32_t a, int32_t b, int32_t c);
void Discard2D_RemoveTriangle(Discard2D* context, int32_t index);
void Discard2D_RemoveTriangleVertexID(Discard2D* context, int32_t idA, int32_t idB, int32_t idC);
// Sort order of the vertices: x, then y (a strict weak ordering, also for NaN).
bool Discard2D_Vertex2DQSortCompare(const Discard2DVertex& a, const Discard2DVertex& b);
