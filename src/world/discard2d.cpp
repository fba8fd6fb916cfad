/*
 * Triangulates a rectangle in the plane around registered discard triangles, then takes those
 * triangles out, all inside one fixed Discard2D record. Init resets the counts and adds the
 * corners, and RegisterDiscardTriangle records triangles by vertex id. Process sorts the vertices
 * by x then y and adds the rectangle sides and discard edges. It then fills in every edge that
 * crosses none of them, builds triangles from pairs of edges at a vertex, and removes the faces
 * that match discards. Edges and triangles hold array indices, valid only after the sort, while
 * discards hold ids mapped through GetVertex.
 */
#include "world/discard2d.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "foundation/real.h"
#include "foundation/warninglog.h"

namespace {

Real32x2 At(const Discard2D* c, int32_t index) { return Real32x2{c->atVertex[index].x, c->atVertex[index].y}; }

// Order-free match: {5, 2, 9} and (9, 5, 2) both sort to 2, 5, 9.
bool SameSet(const int32_t t[3], int32_t a, int32_t b, int32_t c) {
    int32_t x[3] = {t[0], t[1], t[2]};
    int32_t y[3] = {a, b, c};
    std::sort(x, x + 3);
    std::sort(y, y + 3);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

}  // namespace

// Vertices equal in both x and y compare as neither less, and nID is ignored, so their relative
// order after the sort is unspecified.
bool Discard2D_Vertex2DQSortCompare(const Discard2DVertex& a, const Discard2DVertex& b) {
    // The total order of floats keeps the sort sound whatever the coordinates.
    const std::strong_ordering byX = std::strong_order(a.x, b.x);
    if (byX != 0) return byX < 0;
    return std::strong_order(a.y, b.y) < 0;
}

void Discard2D_InitDiscardMeshContext(Discard2D* c, double centreX, double centreY, float width, float height) {
    c->nMaxVertices = DISCARD2D_MAX_VERTICES;
    c->nMaxEdges = DISCARD2D_MAX_EDGES;
    c->nMaxTriangles = DISCARD2D_MAX_TRIANGLES;
    c->nMaxDiscards = DISCARD2D_MAX_DISCARDS;
    c->nVertices = c->nEdges = c->nDiscards = c->nTriangles = 0;
    c->isProcessed = 0;
    c->fMinX = static_cast<float>(centreX - width / 2.0f);
    c->fMaxX = static_cast<float>(centreX + width / 2.0f);
    c->fMinY = static_cast<float>(centreY - height / 2.0f);
    c->fMaxY = static_cast<float>(centreY + height / 2.0f);
    // Run first on an empty list, these give the corners ids 0 to 3, which Process uses to add the
    // rectangle sides.
    Discard2D_AddVertex(c, c->fMinX, c->fMinY);
    Discard2D_AddVertex(c, c->fMinX, c->fMaxY);
    Discard2D_AddVertex(c, c->fMaxX, c->fMinY);
    Discard2D_AddVertex(c, c->fMaxX, c->fMaxY);
}

// The id is the insertion index, equal to the array position only until Process sorts the array;
// -1 means the list is full.
int32_t Discard2D_AddVertex(Discard2D* c, float x, float y) {
    if (c->nVertices >= c->nMaxVertices) return -1;
    const int32_t id = c->nVertices++;
    c->atVertex[id] = Discard2DVertex{x, y, id};
    return id;
}

// Exact float equality; returns the array index, not the id.
int32_t Discard2D_VertexExists(const Discard2D* c, float x, float y) {
    for (int32_t i = 0; i < c->nVertices; ++i)
        if (c->atVertex[i].x == x && c->atVertex[i].y == y) return i;
    return -1;
}

int32_t Discard2D_GetVertex(const Discard2D* c, int32_t id) {
    for (int32_t i = 0; i < c->nVertices; ++i)
        if (c->atVertex[i].nID == id) return i;
    return 0;
}

// New corners are counted before any is added, so a refused triangle leaves no stray vertices; two
// equal new corners count twice but are added once, because the second lookup finds the first.
void Discard2D_RegisterDiscardTriangle(Discard2D* c, float x0, float y0, float x1, float y1, float x2, float y2) {
    const float xs[3] = {x0, x1, x2};
    const float ys[3] = {y0, y1, y2};
    int32_t fresh = 0;
    for (int32_t k = 0; k < 3; ++k)
        if (Discard2D_VertexExists(c, xs[k], ys[k]) < 0) ++fresh;
    if (c->nDiscards >= c->nMaxDiscards || c->nVertices + fresh > c->nMaxVertices) {
        WarningLog_Warning("Discard mesh full: %d discard triangles, %d vertices", c->nDiscards, c->nVertices);
        return;
    }
    int32_t* t = c->aanDiscard[c->nDiscards++];
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t index = Discard2D_VertexExists(c, xs[k], ys[k]);
        // The id, not the index, is kept so the reference survives the sort in Process.
        t[k] = index >= 0 ? c->atVertex[index].nID : Discard2D_AddVertex(c, xs[k], ys[k]);
    }
}

void Discard2D_AddEdge(Discard2D* c, int32_t a, int32_t b) {
    if (c->nEdges >= c->nMaxEdges) {
        WarningLog_Warning("Discard mesh full: %d edges", c->nEdges);
        return;
    }
    c->aanEdge[c->nEdges][0] = std::min(a, b);
    c->aanEdge[c->nEdges][1] = std::max(a, b);
    ++c->nEdges;
}

int32_t Discard2D_EdgeExists(const Discard2D* c, int32_t a, int32_t b) {
    for (int32_t e = 0; e < c->nEdges; ++e) {
        const int32_t* edge = c->aanEdge[e];
        if ((edge[0] == a && edge[1] == b) || (edge[0] == b && edge[1] == a)) return 1;
    }
    return 0;
}

void Discard2D_AddEdgeVertexID(Discard2D* c, int32_t idA, int32_t idB) {
    const int32_t a = Discard2D_GetVertex(c, idA);
    const int32_t b = Discard2D_GetVertex(c, idB);
    if (!Discard2D_EdgeExists(c, a, b)) Discard2D_AddEdge(c, a, b);
}

// Edges sharing an endpoint with a-b are skipped, since they touch it at that endpoint.
int32_t Discard2D_IsEdgeCollide(const Discard2D* c, int32_t a, int32_t b) {
    if (Discard2D_EdgeExists(c, a, b)) return 1;
    const Real32x2 pa = At(c, a), pb = At(c, b);
    for (int32_t e = 0; e < c->nEdges; ++e) {
        const int32_t p = c->aanEdge[e][0], q = c->aanEdge[e][1];
        if (p == a || p == b || q == a || q == b) continue;
        const Real32x2 pp = At(c, p), pq = At(c, q);
        if (Real32x2_IsLineIntersection(nullptr, &pa, &pb, &pp, &pq)) return 1;
    }
    return 0;
}

// Greedy over pairs in sorted order: each accepted edge joins the crossing test of every later
// pair, so the result depends on the vertex order.
void Discard2D_TriangulateSet(Discard2D* c) {
    for (int32_t i = 0; i < c->nVertices; ++i)
        for (int32_t j = i + 1; j < c->nVertices; ++j)
            if (!Discard2D_IsEdgeCollide(c, i, j)) Discard2D_AddEdge(c, i, j);
}

// Angles are atan2(dx, dy), measured from +y towards +x, and the difference is not wrapped: p
// (0,0), q (0,1), r (1,0) give 0 − π/2 = −π/2.
float Discard2D_GetEdgeAngle(const Discard2D* c, int32_t p, int32_t q, int32_t r) {
    const Real32x2 vp = At(c, p), vq = At(c, q), vr = At(c, r);
    const float tq = std::atan2(vq.x - vp.x, vq.y - vp.y);
    const float tr = std::atan2(vr.x - vp.x, vr.y - vp.y);
    return tq - tr;
}

int32_t Discard2D_TriangleExists(const Discard2D* c, int32_t a, int32_t b, int32_t cc) {
    for (int32_t t = 0; t < c->nTriangles; ++t)
        if (SameSet(c->aanTriangle[t], a, b, cc)) return 1;
    return 0;
}

// A cross product that is not positive, zero and NaN included, swaps a and c to reverse the
// winding; degenerate triangles are still stored.
void Discard2D_AddTriangle(Discard2D* c, int32_t a, int32_t b, int32_t cc) {
    if (c->nTriangles >= c->nMaxTriangles) {
        WarningLog_Warning("Discard mesh full: %d triangles", c->nTriangles);
        return;
    }
    const Real32x2 pa = At(c, a), pb = At(c, b), pc = At(c, cc);
    const Real32x2 e1{pb.x - pa.x, pb.y - pa.y}, e2{pc.x - pa.x, pc.y - pa.y};
    if (!(Real32x2_CrossProduct(&e1, &e2) > 0.0f)) std::swap(a, cc);
    int32_t* t = c->aanTriangle[c->nTriangles++];
    t[0] = a;
    t[1] = b;
    t[2] = cc;
}

void Discard2D_RemoveTriangle(Discard2D* c, int32_t index) {
    if (index < 0 || index >= c->nTriangles) return;
    --c->nTriangles;
    for (int32_t k = 0; k < 3; ++k) c->aanTriangle[index][k] = c->aanTriangle[c->nTriangles][k];
}

void Discard2D_RemoveTriangleVertexID(Discard2D* c, int32_t idA, int32_t idB, int32_t idC) {
    const int32_t a = Discard2D_GetVertex(c, idA), b = Discard2D_GetVertex(c, idB), cc = Discard2D_GetVertex(c, idC);
    for (int32_t t = 0; t < c->nTriangles; ++t)
        if (SameSet(c->aanTriangle[t], a, b, cc)) {
            Discard2D_RemoveTriangle(c, t);
            return;
        }
}

// For each edge p-q and each sign, picks among the other edges at p the far end with the smallest
// non-negative signed angle. It adds the triangle if q-far is an edge and the triangle is new.
// With the angle −π/2 of p (0,0), q (0,1), r (1,0), s = +1 rejects r and s = −1 scores it π/2, so
// each pass looks to one side of p-q.
void Discard2D_GenerateTriangleSet(Discard2D* c) {
    if (c->nEdges < 3) return;
    for (const float s : {-1.0f, 1.0f}) {
        for (int32_t r = 0; r < c->nEdges; ++r) {
            const int32_t p = c->aanEdge[r][0], q = c->aanEdge[r][1];
            int32_t best = -1;
            float bestValue = 0.0f;
            for (int32_t e = 0; e < c->nEdges; ++e) {
                if (e == r) continue;
                const int32_t* edge = c->aanEdge[e];
                if (edge[0] != p && edge[1] != p) continue;
                const int32_t far = edge[0] == p ? edge[1] : edge[0];
                const float value = s * Discard2D_GetEdgeAngle(c, p, q, far);
                if (value >= 0.0f && value < 100.0f && (best < 0 || value < bestValue)) {
                    best = far;
                    bestValue = value;
                }
            }
            if (best >= 0 && Discard2D_EdgeExists(c, q, best) && !Discard2D_TriangleExists(c, p, q, best))
                Discard2D_AddTriangle(c, p, q, best);
        }
    }
}

void Discard2D_ProcessDiscardMeshContext(Discard2D* c) {
    if (c->isProcessed) return;
    // Sorting comes first because edges and triangles store array indices; nID travels with each
    // vertex, so discard ids still resolve afterwards.
    std::sort(c->atVertex, c->atVertex + c->nVertices, Discard2D_Vertex2DQSortCompare);
    // Ids 0 to 3 are Init's corners, so these are the left, bottom, top and right sides.
    Discard2D_AddEdgeVertexID(c, 0, 1);
    Discard2D_AddEdgeVertexID(c, 0, 2);
    Discard2D_AddEdgeVertexID(c, 1, 3);
    Discard2D_AddEdgeVertexID(c, 2, 3);
    // The sides and discard edges go in before TriangulateSet, so its crossing test keeps
    // filled-in edges from cutting across them.
    for (int32_t d = 0; d < c->nDiscards; ++d) {
        const int32_t* t = c->aanDiscard[d];
        Discard2D_AddEdgeVertexID(c, t[0], t[1]);
        Discard2D_AddEdgeVertexID(c, t[0], t[2]);
        Discard2D_AddEdgeVertexID(c, t[1], t[2]);
    }
    Discard2D_TriangulateSet(c);
    Discard2D_GenerateTriangleSet(c);
    for (int32_t d = 0; d < c->nDiscards; ++d) {
        const int32_t* t = c->aanDiscard[d];
        Discard2D_RemoveTriangleVertexID(c, t[0], t[1], t[2]);
    }
    c->isProcessed = 1;
}
