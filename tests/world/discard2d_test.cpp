// The discard-mesh triangulation of the terrain's rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "world/discard2d.h"

namespace {

// Twice the signed area of triangle t, from the cross product of its two edges out of the first
// corner; a positive value means the corners run counter-clockwise with y pointing up, and halving
// it gives the area the second test sums.
float SignedArea(const Discard2D& c, int32_t t) {
    const Discard2DVertex& a = c.atVertex[c.aanTriangle[t][0]];
    const Discard2DVertex& b = c.atVertex[c.aanTriangle[t][1]];
    const Discard2DVertex& d = c.atVertex[c.aanTriangle[t][2]];
    return (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
}

// Both endpoints are found by their coordinates first; a negative index means no such vertex, and
// then the edge lookup is never asked.
bool HasEdge(const Discard2D& c, float x0, float y0, float x1, float y1) {
    const int32_t a = Discard2D_VertexExists(&c, x0, y0), b = Discard2D_VertexExists(&c, x1, y1);
    return a >= 0 && b >= 0 && Discard2D_EdgeExists(&c, a, b);
}

TEST(Discard2D, ARectangleWithoutDiscardsSplitsAlongItsMinMaxDiagonal) {
    auto c = std::make_unique<Discard2D>();
    // Centre (100, 50) with width 40 and height 20 gives corners x 80..120 and y 40..60, so vertex
    // 1 is (100 − 20, 50 + 10) = (80, 60).
    Discard2D_InitDiscardMeshContext(c.get(), 100.0, 50.0, 40.0f, 20.0f);
    EXPECT_EQ(c->nVertices, 4);
    EXPECT_FLOAT_EQ(c->atVertex[1].x, 80.0f);
    EXPECT_FLOAT_EQ(c->atVertex[1].y, 60.0f);
    Discard2D_ProcessDiscardMeshContext(c.get());
    ASSERT_EQ(c->nTriangles, 2);
    // The split runs from the min corner (80, 40) to the max corner (120, 60), and never between
    // the other two corners.
    EXPECT_TRUE(HasEdge(*c, 80.0f, 40.0f, 120.0f, 60.0f));
    EXPECT_FALSE(HasEdge(*c, 80.0f, 60.0f, 120.0f, 40.0f));
    for (int32_t t = 0; t < 2; ++t) EXPECT_GT(SignedArea(*c, t), 0.0f);
    // A byte copy taken before a second pass must equal the context after it, so processing an
    // already processed context changes nothing.
    const Discard2D before = *c;
    Discard2D_ProcessDiscardMeshContext(c.get());
    EXPECT_EQ(std::memcmp(&before, c.get(), sizeof before), 0);
}

TEST(Discard2D, ADiscardBoxIsCutOutAndTheRestStaysCounterClockwise) {
    auto c = std::make_unique<Discard2D>();
    // A 100 by 100 rectangle around the origin spans −50..50, a whole area of 10000.
    Discard2D_InitDiscardMeshContext(c.get(), 0.0, 0.0, 100.0f, 100.0f);
    // A box inside, as the discard rectangles register it: (0, 1, 2) and (1, 2, 3).
    const float x0 = -10, x1 = 10, y0 = -20, y1 = 20;
    // The two triangles share the diagonal from (x0, y1) to (x1, y0) and add the box's four
    // corners to the rectangle's four, giving 8 vertices.
    Discard2D_RegisterDiscardTriangle(c.get(), x0, y0, x0, y1, x1, y0);
    Discard2D_RegisterDiscardTriangle(c.get(), x0, y1, x1, y0, x1, y1);
    EXPECT_EQ(c->nVertices, 8);
    EXPECT_EQ(c->nDiscards, 2);
    Discard2D_ProcessDiscardMeshContext(c.get());
    ASSERT_GT(c->nTriangles, 0);
    float area = 0.0f;
    for (int32_t t = 0; t < c->nTriangles; ++t) {
        EXPECT_GT(SignedArea(*c, t), 0.0f) << t;
        area += SignedArea(*c, t) / 2.0f;
        // No remaining triangle lies inside the box.
        float cx = 0, cy = 0;
        for (int32_t k = 0; k < 3; ++k) {
            cx += c->atVertex[c->aanTriangle[t][k]].x / 3.0f;
            cy += c->atVertex[c->aanTriangle[t][k]].y / 3.0f;
        }
        EXPECT_FALSE(cx > x0 && cx < x1 && cy > y0 && cy < y1) << t;
    }
    // The whole 10000 minus the 20 by 40 box is 9200; the margin of 1 allows for float sums.
    EXPECT_NEAR(area, 100.0f * 100.0f - 20.0f * 40.0f, 1.0f);
}

TEST(Discard2D, SharedCornersMergeAndFullListsRefuseWithAWarning) {
    auto c = std::make_unique<Discard2D>();
    Discard2D_InitDiscardMeshContext(c.get(), 0.0, 0.0, 100.0f, 100.0f);
    // These corners coincide with three corners of the rectangle spanning −50..50, so they add no
    // vertex, and the same triangle given twice still counts as two discards.
    Discard2D_RegisterDiscardTriangle(c.get(), -50, -50, -50, 50, 50, -50);
    Discard2D_RegisterDiscardTriangle(c.get(), -50, -50, -50, 50, 50, -50);
    EXPECT_EQ(c->nVertices, 4);
    EXPECT_EQ(c->nDiscards, 2);
    // Five registrations past the limit are refused, leaving the count at the maximum and the
    // vertices within their own limit.
    for (int32_t i = 0; i < DISCARD2D_MAX_DISCARDS + 5; ++i)
        Discard2D_RegisterDiscardTriangle(c.get(), static_cast<float>(i), 1, static_cast<float>(i), 2, 3, 3);
    EXPECT_EQ(c->nDiscards, DISCARD2D_MAX_DISCARDS);
    EXPECT_LE(c->nVertices, DISCARD2D_MAX_VERTICES);
    Discard2D_ProcessDiscardMeshContext(c.get());
    EXPECT_LE(c->nEdges, DISCARD2D_MAX_EDGES);
    EXPECT_LE(c->nTriangles, DISCARD2D_MAX_TRIANGLES);
}

TEST(Discard2D, TheVertexOrderIsStrictEvenForCloseAndOddCoordinates) {
    // a has the smaller x but the larger y and still comes first; the order must be irreflexive
    // and antisymmetric, and with a NaN coordinate the two directions must still disagree.
    const Discard2DVertex a{0.2f, 5.0f, 0}, b{0.7f, 1.0f, 1}, n{NAN, 0.0f, 2};
    EXPECT_TRUE(Discard2D_Vertex2DQSortCompare(a, b));
    EXPECT_FALSE(Discard2D_Vertex2DQSortCompare(b, a));
    EXPECT_FALSE(Discard2D_Vertex2DQSortCompare(a, a));
    EXPECT_NE(Discard2D_Vertex2DQSortCompare(a, n), Discard2D_Vertex2DQSortCompare(n, a));
}

}  // namespace
