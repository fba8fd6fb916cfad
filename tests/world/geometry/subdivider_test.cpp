/*
 * Runs Subdivider_Subdivide on a SubdividerContext whose vertex arrays belong to the fixture, and
 * checks its counters (isComplete, nFaces, nVertices, nSelector) and the stored vertices. Each run
 * gets a Faces record as its user pointer, and the Collect callback appends one kind and one
 * material to it for each emitted face, in order. Sampler callbacks take the place of the default
 * sampling so that a test can count samples or force a material boundary. The context must be
 * initialised in SetUp before its buffers are attached, and deinitialised in TearDown.
 */
#include "world/geometry/subdivider.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Face kinds and materials in emission order, so a test can compare a whole sequence at once.
struct Faces {
    std::vector<int32_t> kinds;
    std::vector<uint8_t> materials;
};

// Face callback: user is the Faces passed to Subdivider_Subdivide; the three int32 arguments and
// the second uint8 are ignored.
void Collect(void* user, int32_t, int32_t, int32_t, uint8_t material, uint8_t, int32_t kind) {
    auto* f = static_cast<Faces*>(user);
    f->kinds.push_back(kind);
    f->materials.push_back(material);
}

// Global because the sampler signature carries no user pointer; SetUp zeroes it for every test.
int32_t nSamples = 0;
// Counts calls, then delegates to the default sampler so the geometry matches an uncounted run.
void CountingSampler(double x, double y, SubdividerVertex* out) {
    ++nSamples;
    Subdivider_SampleVertex(x, y, out);
}

// Material 1 east of x = 0, 0 west of it.
void TwoMaterials(double x, double y, SubdividerVertex* out) {
    Subdivider_SampleVertex(x, y, out);
    // Only material and blend are overridden after the default sample, so vertex positions stay
    // those of Subdivider_SampleVertex.
    out->nMaterial = x > 0.0 ? 1 : 0;
    out->nBlend = 0xFF000000u;  // full weight, low bits clear
}

class SubdividerTest : public testing::Test {
protected:
    void SetUp() override {
        Subdivider_InitContext(&c);
        for (int32_t k = 0; k < 2; ++k) {
            // Two buffer sets are attached: after a second run the copy test reads vertices[1]
            // against the first run's vertices[0].
            c.aptVertex[k] = vertices[k].data();
            c.aptSecondary[k] = secondary[k].data();
        }
        // Matches the allocated size; the buffer test lowers it to 200 to force an early stop.
        c.nVertexCapacity = SUBDIVIDER_MAX_VERTICES;
        c.pfFace = Collect;
        c.fDetail = 1.0f;
        nSamples = 0;
    }
    void TearDown() override { Subdivider_DeInitContext(&c); }

    SubdividerContext c;
    // Sized to SUBDIVIDER_MAX_VERTICES, so every index below the default capacity is valid
    // storage.
    std::vector<SubdividerVertex> vertices[2] = {std::vector<SubdividerVertex>(SUBDIVIDER_MAX_VERTICES),
                                                 std::vector<SubdividerVertex>(SUBDIVIDER_MAX_VERTICES)};
    std::vector<SubdividerVertex> secondary[2] = {std::vector<SubdividerVertex>(SUBDIVIDER_MAX_VERTICES),
                                                  std::vector<SubdividerVertex>(SUBDIVIDER_MAX_VERTICES)};
    Faces faces;
};

TEST_F(SubdividerTest, AFarViewerGivesTwoFacesOfKindZero) {
    // A base 1e8 units away leaves the patch unsplit: two triangles over four corners.
    c.vBase = Real32x3{1e8f, 1e8f, 0.0f};
    Subdivider_Subdivide(&c, &faces);
    EXPECT_EQ(c.isComplete, 1);
    EXPECT_EQ(c.nFaces, 2);
    EXPECT_EQ(faces.kinds, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(c.nVertices, 4);
    EXPECT_EQ(c.nSelector, 1);
    // The corners carry their patch coordinates.
    EXPECT_EQ(vertices[0][3].u, 1.0f);
    EXPECT_EQ(vertices[0][3].v, 1.0f);
    EXPECT_EQ(vertices[0][3].x, 1e8f + 409600.0f);
}

TEST_F(SubdividerTest, TrianglesBeyondTheClipLineEmitNothing) {
    c.vBase = Real32x3{1e8f, 1e8f, 0.0f};  // far: no splits
    // x + y - 2e8 + 32 > 0: every corner but (-,-) lies beyond, so the second triangle goes.
    c.fClipNormalX = c.fClipNormalY = 1.0f;
    // The second call raises the offset to 1e9, which puts every corner beyond the line, so no
    // triangle is emitted.
    c.afClipOffset[0] = c.afClipOffset[1] = -2e8f + 32.0f;
    Subdivider_Subdivide(&c, &faces);
    EXPECT_EQ(c.nFaces, 1);
    c.afClipOffset[0] = c.afClipOffset[1] = 1e9f;  // everything beyond
    faces = Faces{};
    Subdivider_Subdivide(&c, &faces);
    EXPECT_EQ(c.nFaces, 0);
    EXPECT_TRUE(faces.kinds.empty());
}

TEST_F(SubdividerTest, ANearViewerRefinesAndASecondUnchangedRunCopiesEveryVertex) {
    c.pfSample = CountingSampler;
    c.vBase = Real32x3{100000.0f, 50000.0f, 0.0f};
    c.fDetail = 2.0f;
    Subdivider_Subdivide(&c, &faces);
    ASSERT_EQ(c.isComplete, 1);
    EXPECT_GT(c.nFaces, 2);
    EXPECT_EQ(static_cast<int32_t>(faces.kinds.size()), c.nFaces);
    // Each new vertex costs exactly one sample on the first run.
    EXPECT_EQ(nSamples, c.nVertices);  // every vertex sampled once
    const int32_t vertexCount = c.nVertices, faceCount = c.nFaces;
    nSamples = 0;
    faces = Faces{};
    // Same base and detail: the test expects no samples, with the vertices copied from vertices[0]
    // into vertices[1].
    Subdivider_Subdivide(&c, &faces);
    EXPECT_EQ(c.isComplete, 1);
    EXPECT_EQ(nSamples, 0);
    EXPECT_EQ(c.nVertices, vertexCount);
    EXPECT_EQ(c.nFaces, faceCount);
    for (int32_t v = 0; v < vertexCount; ++v) {
        EXPECT_EQ(vertices[1][v].x, vertices[0][v].x) << v;
        EXPECT_EQ(vertices[1][v].y, vertices[0][v].y) << v;
    }
    // Moving the patch samples again.
    c.vBase.x += 300000.0f;
    Subdivider_Subdivide(&c, &faces);
    EXPECT_GT(nSamples, 0);
}

TEST_F(SubdividerTest, ARunStopsBeforeItsBuffersRunOut) {
    c.vBase = Real32x3{0.0f, 0.0f, 0.0f};
    c.fDetail = 0.0f;  // every edge longer than half a metre splits
    // A capacity of 200 must stop the run with nVertices at or below it; the full capacity with
    // zero detail still cannot finish, but it stays within both limits.
    c.nVertexCapacity = 200;
    Subdivider_Subdivide(&c, &faces);
    EXPECT_EQ(c.isComplete, 0);
    EXPECT_LE(c.nVertices, 200);
    c.nVertexCapacity = SUBDIVIDER_MAX_VERTICES;
    Subdivider_Subdivide(&c, &faces);
    EXPECT_EQ(c.isComplete, 0);
    EXPECT_LE(c.nTriangles, SUBDIVIDER_MAX_TRIANGLES);
    EXPECT_LE(c.nVertices, SUBDIVIDER_MAX_VERTICES);
}

TEST_F(SubdividerTest, AMaterialChangeGivesAFaceForEachSide) {
    c.pfSample = TwoMaterials;
    c.vBase = Real32x3{1e8f, 1e8f, 0.0f};
    c.fOriginX = -1e8;  // the sampler sees the patch around its own origin
    Subdivider_Subdivide(&c, &faces);
    // Each triangle holds corners of both materials: a majority face and a minority face.
    ASSERT_EQ(faces.kinds.size(), 4u);
    // Kind 1 for each triangle's majority face and 3 for its minority face, two faces per
    // triangle.
    EXPECT_EQ(faces.kinds, (std::vector<int32_t>{1, 3, 1, 3}));
    EXPECT_NE(faces.materials[0], faces.materials[1]);
    // Copies carry the inverted weight: a full corner (255) becomes 0.
    EXPECT_EQ(vertices[0][4].nBlend >> 24, 0u);
}

}  // namespace
