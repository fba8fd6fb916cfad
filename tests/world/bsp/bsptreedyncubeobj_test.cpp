/*
 * Tests the BSP tree module end to end: building from triangle lists, the two line queries, saving
 * and loading its TVF image, and the task that loads trees by resource name. In the trees built
 * and loaded here, node 0 is a placeholder, node 1 the root, and a child index of 0 means no
 * child, which the structural checks rely on. TreeRecord owns each test's tree and resets it on
 * destruction, AddFloor and Insert feed triangles in, and MkBsp_Image with the local Container
 * helper crafts well-formed and broken images. Every refused load must leave the previously loaded
 * tree as it was, byte for byte.
 */
#include "world/bsp/bsptreedyncubeobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"
#include "mkdata/bspwriter.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Up-facing normal that Insert gives every face when the caller passes none.
constexpr Real32x3 kUp{0.0f, 0.0f, 1.0f};

// A tree record that is no task, freed at the end of the test.
struct TreeRecord {
    BspTree tree{};
    // Resetting in the destructor frees the tree's arrays even when an ASSERT ends the test early.
    ~TreeRecord() { BspTreeDynCubeObj_Reset(&tree); }
    BspTree* operator->() { return &tree; }
    BspTree* get() { return &tree; }
};

// A large triangle in the plane z = height, facing up.
void AddFloor(std::vector<Real64x3>* positions, std::vector<int32_t>* indices, double height, double size = 100000.0) {
    // The corners (-size, -size), (3·size, -size) and (-size, 3·size) wind counterclockwise seen
    // from above. The long edge passes through (size, size), so the triangle covers the whole
    // square from -size to size; with the default 100000 that is x and y in [-100000, 100000].
    const int32_t first = static_cast<int32_t>(positions->size());
    positions->push_back({-size, -size, height});
    positions->push_back({size * 3, -size, height});
    positions->push_back({-size, size * 3, height});
    for (int32_t k = 0; k < 3; ++k) indices->push_back(first + k);
}

// Every face gets material 7 and, unless normals are given, kUp. The ASSERT_TRUE only returns from
// this helper, so after a failed insert the calling test runs on.
void Insert(BspTree* tree, const std::vector<Real64x3>& positions, const std::vector<int32_t>& indices,
            std::vector<Real32x3> normals = {}) {
    const size_t faces = indices.size() / 3;
    if (normals.empty()) normals.assign(faces, kUp);
    std::vector<uint8_t> materials(faces, 7);
    ASSERT_TRUE(BspTreeDynCubeObj_InsertTriangles(tree, static_cast<int32_t>(positions.size()), positions.data(),
                                                  static_cast<int32_t>(indices.size()), indices.data(),
                                                  materials.data(), normals.data()));
}

// Child index on side 0 or 1 of a node. The tests read 0 as no child, since node 0 is the
// placeholder.
uint32_t Child(const BspTree* tree, uint32_t node, int32_t side) { return BspNode_GetChild(&tree->ptNodes[node], side); }

Real64x3 P(double x, double y, double z) { return Real64x3{x, y, z}; }

// ---- Build ----

TEST(BspBuild, OneTriangleMakesThePlaceholderAndTheRoot) {
    TreeRecord t;
    std::vector<Real64x3> p;
    std::vector<int32_t> i;
    AddFloor(&p, &i, 500.0);
    Insert(t.get(), p, i);
    // Node 0 is the placeholder and node 1 the root. Neither has a child, so both child sums are
    // zero.
    ASSERT_EQ(t->nNodes, 2u);
    EXPECT_EQ(Child(t.get(), 0, 0) + Child(t.get(), 0, 1), 0u);
    EXPECT_EQ(Child(t.get(), 1, 0) + Child(t.get(), 1, 1), 0u);
    // Three vertices, so nothing was split.
    EXPECT_EQ(t->nVertices, 3u);
    // The origin is the first position; vertices are relative to it.
    EXPECT_EQ(t->vOrigin.x, -100000.0);
    EXPECT_EQ(t->ptVertices[0].x, 0.0f);
    // Material 7 and the up normal come from Insert's defaults.
    EXPECT_EQ(t->ptNodes[1].nMaterial, 7);
    EXPECT_FLOAT_EQ(t->ptNodes[1].vNormal.z, 1.0f);
}

TEST(BspBuild, CoplanarTriangleGoesToTheFront) {
    TreeRecord t;
    // Both triangles lie in z = 0. The second, sharing the root's plane, becomes node 2 on side 0,
    // and side 1 stays empty.
    std::vector<Real64x3> p{P(0, 0, 0), P(10000, 0, 0), P(0, 10000, 0), P(0, 0, 0), P(-10000, 0, 0),
                            P(0, -10000, 0)};
    Insert(t.get(), p, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(t->nNodes, 3u);
    EXPECT_EQ(Child(t.get(), 1, 0), 2u);
    EXPECT_EQ(Child(t.get(), 1, 1), 0u);
    EXPECT_EQ(BspTreeDynCubeObj_Validate(t.get()), 0);
}

TEST(BspBuild, StraddlingTriangleSplitsIntoThreePieces) {
    TreeRecord t;
    // Root z = 0; the second triangle has A alone below the plane.
    std::vector<Real64x3> p{P(0, 0, 0),         P(10000, 0, 0),     P(0, 10000, 0),
                            P(2000, 1000, -5000), P(2000, 0, 5000), P(2000, 3000, 5000)};
    // The wall's normal (1, 0, 0) matches its plane x = 2000. Worked cuts: along AB, z runs from
    // -5000 to 5000 and crosses 0 halfway, at y = (1000 + 0) / 2 = 500; along CA it also crosses
    // halfway, at y = (3000 + 1000) / 2 = 2000.
    Insert(t.get(), p, {0, 1, 2, 3, 4, 5}, {kUp, Real32x3{1.0f, 0.0f, 0.0f}});
    // The six input positions plus the two cut points, appended as vertices 6 and 7.
    EXPECT_EQ(t->nVertices, 8u);  // two cut points
    // The placeholder, the root and the three pieces of the split triangle.
    ASSERT_EQ(t->nNodes, 5u);
    // X on AB and Y on CA, both on the plane.
    const Real32x3 x = t->ptVertices[6], y = t->ptVertices[7];
    EXPECT_NEAR(x.z, 0.0f, 1e-3f);
    EXPECT_NEAR(x.y, 500.0f, 1e-2f);
    EXPECT_NEAR(y.z, 0.0f, 1e-3f);
    EXPECT_NEAR(y.y, 2000.0f, 1e-2f);
    // The lone corner's piece goes behind, the two others in front.
    const uint32_t back = Child(t.get(), 1, 1), front = Child(t.get(), 1, 0);
    ASSERT_NE(back, 0u);
    ASSERT_NE(front, 0u);
    // The back piece starts at the fourth input position, index 3, which is corner A below the
    // plane.
    EXPECT_EQ(BspNode_GetIndex(t->ptNodes[back].abVertex[0]), 3u);
    EXPECT_EQ(BspTreeDynCubeObj_Validate(t.get()), 0);
    // All pieces keep the material of the triangle they came from.
    for (uint32_t n = 2; n < t->nNodes; ++n) EXPECT_EQ(t->ptNodes[n].nMaterial, 7);
}

TEST(BspBuild, CutPointNearACornerTakesItsCoordinates) {
    TreeRecord t;
    // B lies 30 units above the plane, too near for a cut yet A and C lie on
    // both sides: the cut on AB falls within the tolerance of B.
    std::vector<Real64x3> p{P(0, 0, 0),           P(10000, 0, 0),     P(0, 10000, 0),
                            P(2000, 1000, -5000), P(2000, 1010, 30), P(2000, 3000, 5000)};
    // On AB the plane z = 0 is crossed 5000 / 5030 of the way, about 30 units short of B. The cut
    // point is therefore snapped to B, so vertex 6 must equal vertex 4, which holds B, exactly.
    Insert(t.get(), p, {0, 1, 2, 3, 4, 5}, {kUp, Real32x3{1.0f, 0.0f, 0.0f}});
    // Only the cut on AB is checked; ASSERT_GE leaves the total vertex count open.
    ASSERT_GE(t->nVertices, 8u);
    const Real32x3 b = t->ptVertices[4], x = t->ptVertices[6];
    EXPECT_EQ(x.x, b.x);
    EXPECT_EQ(x.y, b.y);
    EXPECT_EQ(x.z, b.z);
}

TEST(BspBuild, RankingAndSortPutTheMostStraddledPlaneFirst) {
    // Three floors at z = 0, 1000, 2000 and a wall crossing all of them: every
    // floor straddles the wall's plane, the wall straddles each floor's.
    std::vector<Real32x3> p{{0, 0, 0},       {10000, 0, 0},    {0, 10000, 0},   {0, 0, 1000},
                            {10000, 0, 1000}, {0, 10000, 1000}, {0, 0, 2000},    {10000, 0, 2000},
                            {0, 10000, 2000}, {500, 0, -5000},  {500, 9000, 5000}, {500, -9000, 5000}};
    std::vector<int32_t> i{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<Real32x3> n{kUp, kUp, kUp, {1, 0, 0}};
    // Materials 0 to 3 tag the triangles so the sort's reordering can be traced; the normals are
    // per triangle, with the wall last.
    std::vector<uint8_t> m{0, 1, 2, 3};
    std::vector<int32_t> scores(4, 0);
    // Takes 12 positions and 12 indices and returns one score per triangle. The triangle picked
    // first gets the highest score, 4.
    BspTreeDynCubeObj_GenerateScoreList2(12, p.data(), 12, i.data(), m.data(), n.data(), scores.data());
    EXPECT_EQ(scores[3], 4);  // the wall, picked first
    std::vector<int32_t> sorted = scores;
    // Indices, materials and normals are reordered together with the scores, highest first. The
    // wall's first index 9, its material 3 and its normal (1, 0, 0) therefore move to the front.
    BspTreeDynCubeObj_OrderTrianglesByScoreList(12, i.data(), m.data(), n.data(), sorted.data());
    EXPECT_EQ(m[0], 3);
    EXPECT_EQ(i[0], 9);
    EXPECT_EQ(n[0].x, 1.0f);
    for (int32_t k = 1; k < 4; ++k) EXPECT_GE(sorted[k - 1], sorted[k]);
    // Every triangle is picked once: the scores are 1 to 4.
    std::vector<int32_t> seen(5, 0);
    // at() throws on any score outside 0 to 4, failing the test instead of writing past the
    // vector.
    for (int32_t s : scores) ++seen.at(s);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 1, 1, 1}));
}

// ---- Queries ----

TEST(BspQuery, EmptyTreeGivesNoHit) {
    TreeRecord t;
    TraceLinesResult r{};
    // A stale hit flag that each query must clear, even with no nodes to walk.
    r.isHit = 1;
    const Real64x3 a = P(0, 0, -10), b = P(0, 0, 10);
    BspTreeDynCubeObj_FindLineIntersection1(t.get(), &a, &b, &r);
    EXPECT_EQ(r.isHit, 0);
    r.isHit = 1;
    BspTreeDynCubeObj_FindLineIntersection2(t.get(), &a, &b, &r);
    EXPECT_EQ(r.isHit, 0);
}

// z and distance are the expected hit height and the distance from the start point; both are
// unused for misses.
struct QueryCase {
    const char* name;
    Real64x3 from, to;
    int32_t isHit;
    double z, distance;
};

TEST(BspQuery, SegmentsAgainstTwoFloors) {
    TreeRecord t;
    std::vector<Real64x3> p;
    std::vector<int32_t> i;
    AddFloor(&p, &i, 2000.0);
    AddFloor(&p, &i, 1000.0);
    Insert(t.get(), p, i);
    // Two parallel floors, neither of them split, give the placeholder and two nodes.
    ASSERT_EQ(t->nNodes, 3u);
    // Worked cases: going up from z = 0, the floor at 1000 is met first, 1000 away. Coming down
    // from 3000, the one at 2000 is met, also 1000 away. A segment ending exactly at z = 1000
    // still hits. x = -200000 lies outside both floors, which cover only -100000 to 100000.
    const QueryCase cases[] = {
        {"crosses both: the nearer", P(100, 100, 0), P(100, 100, 3000), 1, 1000.0, 1000.0},
        {"from above: the upper", P(100, 100, 3000), P(100, 100, 0), 1, 2000.0, 1000.0},
        {"above every plane", P(100, 100, 3000), P(100, 100, 4000), 0, 0.0, 0.0},
        {"below every plane", P(100, 100, -300), P(200, 100, -200), 0, 0.0, 0.0},
        {"ends on the plane", P(100, 100, 0), P(100, 100, 1000), 1, 1000.0, 1000.0},
        {"beside the triangles", P(-200000, 0, 0), P(-200000, 0, 3000), 0, 0.0, 0.0},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t which = 1; which <= 2; ++which) {
            TraceLinesResult r{};
            // Preset fields show what a hit leaves alone and what it resets: the face attribute
            // stays 5, and the bone becomes 0.
            r.nFaceAttribute = 5;
            r.nBone = 9;
            if (which == 1)
                BspTreeDynCubeObj_FindLineIntersection1(t.get(), &c.from, &c.to, &r);
            else
                BspTreeDynCubeObj_FindLineIntersection2(t.get(), &c.from, &c.to, &r);
            ASSERT_EQ(r.isHit, c.isHit) << "query " << which;
            if (!c.isHit) continue;
            EXPECT_NEAR(r.vHitPoint.z, c.z, 1e-3);
            EXPECT_NEAR(r.vHitPoint.x, 100.0, 1e-3);
            EXPECT_NEAR(r.fDistance, c.distance, 1e-2);
            EXPECT_EQ(r.ptHitObject, nullptr);
            EXPECT_FLOAT_EQ(r.vNormal.z, 1.0f);
            EXPECT_EQ(r.nFaceAttribute, 5);  // kept
            EXPECT_EQ(r.nBone, 0);  // cleared
        }
    }
}

TEST(BspQuery, NearestHitBeatsTheFirstMetOnAnotherBranch) {
    // Two walls: the root x = 1000 and, in front of it, x = 3000; the segment
    // runs from x = 4000 back to x = 0 and meets x = 3000 first.
    TreeRecord t;
    const Real32x3 east{1.0f, 0.0f, 0.0f};
    std::vector<Real64x3> p{P(1000, -50000, -50000), P(1000, 90000, -50000), P(1000, -50000, 90000),
                            P(3000, -50000, -50000), P(3000, 90000, -50000), P(3000, -50000, 90000)};
    // The wall at x = 3000 lies on the front side of the root wall at x = 1000, facing east.
    // Answering with the root's plane would give x = 1000 at distance 3000, instead of x = 3000 at
    // 1000.
    Insert(t.get(), p, {0, 1, 2, 3, 4, 5}, {east, east});
    const Real64x3 a = P(4000, 0, 0), b = P(0, 0, 0);
    TraceLinesResult r{};
    BspTreeDynCubeObj_FindLineIntersection2(t.get(), &a, &b, &r);
    ASSERT_EQ(r.isHit, 1);
    EXPECT_NEAR(r.vHitPoint.x, 3000.0, 1e-2);
    EXPECT_NEAR(r.fDistance, 1000.0, 1e-2);
    // r is reused without clearing, so the second query must overwrite the first one's answer.
    BspTreeDynCubeObj_FindLineIntersection1(t.get(), &a, &b, &r);
    ASSERT_EQ(r.isHit, 1);
    EXPECT_NEAR(r.vHitPoint.x, 3000.0, 1e-2);
}

// ---- File ----

std::vector<uint8_t> SaveToBytes(const BspTree* tree) {
    // The buffer is sized from GetImageSize and then shrunk to the byte count SaveToBuffer
    // returns. A return of 0 leaves an empty vector, which the callers test for.
    std::vector<uint8_t> image(BspTreeDynCubeObj_GetImageSize(tree));
    image.resize(BspTreeDynCubeObj_SaveToBuffer(tree, image.data(), image.size()));
    return image;
}

void ExpectSameTree(const BspTree* a, const BspTree* b) {
    ASSERT_EQ(a->nNodes, b->nNodes);
    ASSERT_EQ(a->nVertices, b->nVertices);
    EXPECT_EQ(a->vOrigin.x, b->vOrigin.x);
    EXPECT_EQ(a->vOrigin.y, b->vOrigin.y);
    EXPECT_EQ(a->vOrigin.z, b->vOrigin.z);
    // memcmp is skipped for empty arrays. It compares padding bytes too, so both trees must match
    // byte for byte.
    if (a->nNodes) {
        EXPECT_EQ(std::memcmp(a->ptNodes, b->ptNodes, a->nNodes * sizeof(BspNode)), 0);
    }
    if (a->nVertices) {
        EXPECT_EQ(std::memcmp(a->ptVertices, b->ptVertices, a->nVertices * sizeof(Real32x3)), 0);
    }
}

TEST(BspFile, SaveThenLoadGivesTheSameTree) {
    TreeRecord built;
    // Coordinates near (5e6, -3e6) keep the origin far from zero, so the round trip must preserve
    // the double origin and the float vertices relative to it. The second triangle straddles the
    // first and is split, as in the build tests.
    std::vector<Real64x3> p{P(5e6, -3e6, 7.25), P(5e6 + 10000, -3e6, 7.25), P(5e6, -3e6 + 10000, 7.25),
                            P(5e6 + 2000, -3e6 + 1000, -5000), P(5e6 + 2000, -3e6, 5000),
                            P(5e6 + 2000, -3e6 + 3000, 5000)};
    Insert(built.get(), p, {0, 1, 2, 3, 4, 5}, {kUp, Real32x3{1.0f, 0.0f, 0.0f}});
    const std::vector<uint8_t> bytes = SaveToBytes(built.get());
    ASSERT_FALSE(bytes.empty());
    TreeRecord loaded;
    // LoadImage returns null on success and non-null on refusal.
    EXPECT_EQ(BspTreeDynCubeObj_LoadImage(loaded.get(), bytes.data(), bytes.size()), nullptr);
    ExpectSameTree(built.get(), loaded.get());
    // A loaded tree is allocated to exactly its node count.
    EXPECT_EQ(loaded->nNodeCapacity, loaded->nNodes);
    // The file's layout: a "BSPC" container of "BSPH", "BSPN", "BSPV".
    const TVFChunk* c = TVF_GetFirstChunk(bytes.data());
    for (const char* id : {"BSPH", "BSPN", "BSPV"}) {
        ASSERT_NE(c, nullptr);
        uint32_t want = 0;
        // The four characters copied into a uint32 give the id in the same byte order as the chunk
        // ids read from the image.
        std::memcpy(&want, id, 4);
        EXPECT_EQ(TVF_GetChunkId(c), want);
        c = TVF_GetNextChunk(c);
    }
    EXPECT_EQ(TVF_GetContainerType(bytes.data()), TVF_MakeId("BSPC"));
    // An empty tree makes a file too.
    TreeRecord empty, reread;
    // A default tree with no nodes still saves an image that loads.
    const std::vector<uint8_t> none = SaveToBytes(empty.get());
    EXPECT_EQ(BspTreeDynCubeObj_LoadImage(reread.get(), none.data(), none.size()), nullptr);
    EXPECT_EQ(reread->nNodes, 0u);
}

// A sound two-node tree: the placeholder and a root over vertices 0 to 2.
std::vector<BspNode> RootOnly() {
    return {MkBsp_Node(0, 0, 0, 0, 0, 0, {}), MkBsp_Node(0, 0, 0, 1, 2, 3, kUp)};
}
// Only three vertices, so vertex index 3 is already out of range.
const std::vector<Real32x3> kThree{{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}};

void SetHeaderCount(std::vector<uint8_t>* image, int32_t offset, uint32_t value) {
    // Writes into the data of the first chunk, BSPH. The cases use offset 0 for the node count and
    // offset 4 for the vertex count.
    auto* header = static_cast<uint8_t*>(TVF_GetChunkData(TVF_GetFirstChunk(image->data()), image->data()));
    std::memcpy(header + offset, &value, 4);
}

std::vector<uint8_t> Container(uint32_t type, const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks) {
    // Builds containers with any chunk list, including ones MkBsp_Image cannot make. Empty data
    // goes in as a null pointer with size 0, and the node tree is deleted once written.
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, type);
    for (const auto& [id, data] : chunks) {
        uint32_t code = 0;
        std::memcpy(&code, id, 4);
        TVFChunkNode* chunk = TVF_NewChunkNode(code);
        TVF_SetChunkData(chunk, data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()), 0);
        TVF_AddChunk(root, chunk);
    }
    std::vector<uint8_t> image(TVF_GetImageSize(root));
    TVF_WriteToBuffer(root, image.data(), image.size());
    TVF_DeleteContainerNode(root);
    return image;
}

TEST(BspFile, BrokenFilesAreRefusedAndTheTreeKept) {
    const Real64x3 origin = P(1, 2, 3);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.emplace_back("empty", std::vector<uint8_t>{});
    cases.emplace_back("not a container", std::vector<uint8_t>(64, 'x'));
    {
        std::vector<uint8_t> good = MkBsp_Image(origin, RootOnly(), kThree);
        // The first 40 bytes of a good image, so the chunks are cut off.
        cases.emplace_back("cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40));
        std::vector<uint8_t> other = good;
        // Overwrites four bytes at offset 16 so the container no longer carries the BSPC type; all
        // other bytes stay as written.
        std::memcpy(other.data() + 16, "BSPX", 4);
        cases.emplace_back("another type", other);
    }
    // Header and nodes, but no vertex chunk.
    cases.emplace_back("two chunks", Container(TVF_MakeId("BSPC"), {{"BSPH", std::vector<uint8_t>(32, 0)},
                                                                    {"BSPN", std::vector<uint8_t>(28, 0)}}));
    // A 16-byte header, half the 32 bytes of the two-chunk case, with empty node and vertex
    // chunks.
    cases.emplace_back("short header", Container(TVF_MakeId("BSPC"), {{"BSPH", std::vector<uint8_t>(16, 0)},
                                                                      {"BSPN", {}},
                                                                      {"BSPV", {}}}));
    {
        std::vector<uint8_t> image = MkBsp_Image(origin, RootOnly(), kThree);
        // The header claims three nodes while the image holds two. The next cases claim four
        // vertices against three, one node that leaves only the placeholder, and the largest
        // uint32 count.
        SetHeaderCount(&image, 0, 3);
        cases.emplace_back("more nodes than the chunk holds", image);
        image = MkBsp_Image(origin, RootOnly(), kThree);
        SetHeaderCount(&image, 4, 4);
        cases.emplace_back("more vertices than the chunk holds", image);
        image = MkBsp_Image(origin, RootOnly(), kThree);
        SetHeaderCount(&image, 0, 1);
        cases.emplace_back("one node", image);
        image = MkBsp_Image(origin, RootOnly(), kThree);
        SetHeaderCount(&image, 0, 0xFFFFFFFFu);
        cases.emplace_back("a huge node count", image);
    }
    const BspNode zero = MkBsp_Node(0, 0, 0, 0, 0, 0, {});
    // These images are sound as files but break the tree: a child past the last node, a child
    // naming the root, a vertex past the three, one node with two parents, a cycle off the root,
    // and a placeholder with a child.
    cases.emplace_back("child out of range", MkBsp_Image(origin, {zero, MkBsp_Node(2, 0, 0, 1, 2, 0, kUp)}, kThree));
    cases.emplace_back("child is the root", MkBsp_Image(origin, {zero, MkBsp_Node(0, 1, 0, 1, 2, 0, kUp)}, kThree));
    cases.emplace_back("vertex out of range", MkBsp_Image(origin, {zero, MkBsp_Node(0, 0, 0, 1, 3, 0, kUp)}, kThree));
    cases.emplace_back("two parents", MkBsp_Image(origin,
                                                  {zero, MkBsp_Node(2, 2, 0, 1, 2, 0, kUp),
                                                   MkBsp_Node(0, 0, 0, 1, 2, 0, kUp)},
                                                  kThree));
    cases.emplace_back("a loop beside the tree",
                       MkBsp_Image(origin,
                                   {zero, MkBsp_Node(0, 0, 0, 1, 2, 0, kUp), MkBsp_Node(3, 0, 0, 1, 2, 0, kUp),
                                    MkBsp_Node(2, 0, 0, 1, 2, 0, kUp)},
                                   kThree));
    cases.emplace_back("placeholder with a child",
                       MkBsp_Image(origin, {MkBsp_Node(2, 0, 0, 0, 0, 0, {}), MkBsp_Node(0, 0, 0, 1, 2, 0, kUp),
                                            MkBsp_Node(0, 0, 0, 1, 2, 0, kUp)},
                                   kThree));

    // The tree holds something before each refused load.
    const std::vector<uint8_t> good = MkBsp_Image(P(7, 8, 9), RootOnly(), kThree);
    TreeRecord before;
    // before holds the good tree, the reference that every refused load is compared with.
    ASSERT_EQ(BspTreeDynCubeObj_LoadImage(before.get(), good.data(), good.size()), nullptr);
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        TreeRecord t;
        // Each case starts from a fresh record holding the good tree, so a refused load that
        // cleared or half-wrote it shows up in ExpectSameTree.
        ASSERT_EQ(BspTreeDynCubeObj_LoadImage(t.get(), good.data(), good.size()), nullptr);
        EXPECT_NE(BspTreeDynCubeObj_LoadImage(t.get(), image.data(), image.size()), nullptr);
        ExpectSameTree(before.get(), t.get());
    }
}

// The placeholder node is never walked: whatever its vertex fields hold, the
// file loads and the root answers.
TEST(BspFile, APlaceholdersStrayVertexNumbersAreNeverRead) {
    // The placeholder's fields hold arbitrary values, yet the image still loads.
    const std::vector<BspNode> nodes{MkBsp_Node(0, 0, 0x7FFF, 0x1234, 0xFFF, 0, {}),
                                     MkBsp_Node(0, 0, 0, 1, 2, 0, kUp)};
    const std::vector<uint8_t> image = MkBsp_Image(P(0, 0, 0), nodes, kThree);
    TreeRecord t;
    ASSERT_EQ(BspTreeDynCubeObj_LoadImage(t.get(), image.data(), image.size()), nullptr);
    // A vertical segment from z = 50 down to -50 at (100, 100), which lies inside the root's
    // triangle.
    const Real64x3 from = P(100, 100, 50), to = P(100, 100, -50);
    TraceLinesResult hit{};
    BspTreeDynCubeObj_FindLineIntersection2(t.get(), &from, &to, &hit);
    EXPECT_TRUE(hit.isHit);
}

// Through the resource registry on the start-up chain: a named file loads,
// a missing or broken one leaves the task's tree as it was.
class BspTreeTask : public vaq2test::ChainFixture {};

TEST_F(BspTreeTask, LoadsByNameAndKeepsItsTreeOnBadFiles) {
    // The task is created with no parent. Its tree starts empty and is the one GetTree returns
    // until the task is deleted.
    QTask* task = BspTreeDynCubeObj_New(nullptr);
    ASSERT_NE(task, nullptr);
    BspTree* tree = BspTreeDynCubeObj_Get(task);
    EXPECT_EQ(BspTreeDynCubeObj_GetTree(), tree);
    EXPECT_EQ(tree->nNodes, 0u);
    const std::vector<uint8_t> good = MkBsp_Image(P(7, 8, 9), RootOnly(), kThree);
    vaq2test::WriteFile("tree.bsp", std::string(good.begin(), good.end()));
    vaq2test::WriteFile("broken.bsp", "TVFF and nothing more");
    // LOCAL: names are read through the resource registry, and once the load returns the resource
    // is no longer held.
    BspTreeDynCubeObj_Load(task, "LOCAL:tree.bsp");
    ASSERT_EQ(tree->nNodes, 2u);
    EXPECT_EQ(tree->vOrigin.y, 8.0);
    // The root has no child on side 0.
    EXPECT_EQ(BspTreeDynCubeObj_IsPlaneSideChildDefined(tree, 1, 0), 0);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:tree.bsp"));
    // A missing name and a file that is not a valid image both leave the loaded tree in place, its
    // origin (7, 8, 9) included.
    BspTreeDynCubeObj_Load(task, "LOCAL:missing.bsp");
    BspTreeDynCubeObj_Load(task, "LOCAL:broken.bsp");
    EXPECT_EQ(tree->nNodes, 2u);
    EXPECT_EQ(tree->vOrigin.z, 9.0);
    // The save writes what the load reads.
    ASSERT_EQ(BspTreeDynCubeObj_Save(tree, "LOCAL:saved.bsp"), 1);
    EXPECT_EQ(vaq2test::ReadFile("saved.bsp"), std::string(good.begin(), good.end()));
    // A build over a box without objects keeps the tree as it is.
    World* world = World_New(3500);
    const Real64x3 low = P(-1e6, -1e6, -1e6), high = P(1e6, 1e6, 1e6);
    BspTreeDynCubeObj_GenerateTree(tree, world, &low, &high);
    EXPECT_EQ(tree->nNodes, 2u);
    World_Delete(world);
    // Deleting the task clears the module's tree pointer.
    QTask_Delete(task);
    EXPECT_EQ(BspTreeDynCubeObj_GetTree(), nullptr);
}

}  // namespace
