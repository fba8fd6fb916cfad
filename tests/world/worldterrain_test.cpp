// The cube terrain's files as the world checks them, the orientation table,
// and the point test of one cube's mesh.
#include "world/worldterrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cube_terrain.h"
#include "mkdata/worldterrainfiles.h"

namespace {

// Bytes gives count copies of one value, because these bitmap cases depend only on how long the
// data is, not on what it holds.
std::vector<uint8_t> Bytes(uint8_t value, size_t count) { return std::vector<uint8_t>(count, value); }

// Each case passes a file from MkWorldTerrain_Bitmaps and a height flag to World_CheckBitmapFile,
// and says whether the file must be accepted. For height bitmaps a side n needs (n + 1)^2 bytes:
// 81 for side 8 and 289 for side 16. The side-0 entry between them adds no bytes, so the two
// blocks stay back to back. The material cases fit side * side / 8 bytes, so 12 with 18 bytes has
// the right length and is refused only for its side.
TEST(WorldTerrainFiles, BitmapTablesAreCheckedAgainstTheirData) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int32_t isHeight;
        bool isGood;
    } cases[] = {
        {"all sizes 0", MkWorldTerrain_Bitmaps({}), 0, true},
        {"shorter than the table counts as empty", std::vector<uint8_t>(100, 0xFF), 0, true},
        {"a material bitmap of side 8", MkWorldTerrain_Bitmaps({{8, Bytes(1, 8)}}), 0, true},
        {"height bitmaps back to back at (n + 1)^2",
         MkWorldTerrain_Bitmaps({{8, Bytes(64, 81)}, {0, {}}, {16, Bytes(64, 289)}}), 1, true},
        {"a side not a multiple of 8", MkWorldTerrain_Bitmaps({{12, Bytes(0, 18)}}), 0, false},
        {"data past the end", MkWorldTerrain_Bitmaps({{16, Bytes(0, 31)}}), 0, false},
        {"height data one byte short", MkWorldTerrain_Bitmaps({{8, Bytes(64, 80)}}), 1, false},
        {"a side that would overflow", MkWorldTerrain_Bitmaps({{0xFFFFFFF8u, {}}}), 0, false},
    };
    // Acceptance is a null return, so comparing it with isGood catches both a wrong refusal and a
    // wrong acceptance; the case text names the entry that failed.
    for (const auto& c : cases)
        EXPECT_EQ(World_CheckBitmapFile(c.file.data(), static_cast<int64_t>(c.file.size()), c.isHeight) == nullptr,
                  c.isGood)
            << c.what;
}

// A tree holding record 0 and one root that points at a single box mesh must pass. Each refused
// case then changes exactly one record or mesh.
TEST(WorldTerrainFiles, TheCubeTreeAndMeshesAreCheckedRecordByRecord) {
    std::vector<uint32_t> offsets;
    // offsets receives each mesh's byte offset in the returned buffer, and the root's nMeshOffset
    // is set from it.
    const std::vector<uint8_t> meshes = MkWorldTerrain_Meshes({vaq2test::CubeBoxMesh(12, 36)}, &offsets);
    // Record 0 keeps its default values. The "no root" case shows that a tree holding only record
    // 0 is refused, so the root is record 1.
    MkCubeRecord unused, root;
    root.nMeshOffset = offsets[0];
    const std::vector<uint8_t> oneNode = MkWorldTerrain_Tree({unused, root});
    ASSERT_EQ(oneNode.size(), 64u) << "a 64-byte tree holds one node besides record 0";
    EXPECT_EQ(World_CheckCubeFiles(oneNode.data(), 64, meshes.data(), static_cast<int64_t>(meshes.size())), nullptr);

    MkCubeRecord badChild = root;
    // Setting mask bit 0 turns on child slot 0, and index 2 names a record past this two-record
    // tree.
    badChild.nMask = 1;
    badChild.anChild[0] = 2;
    MkCubeRecord badMesh = root;
    // A mesh read from four bytes before the end of the buffer would run past it.
    badMesh.nMeshOffset = static_cast<uint32_t>(meshes.size() - 4);
    MkCubeMesh big = vaq2test::CubeBoxMesh(0, 1);
    // Padding to 68 vertices crosses the 67-vertex limit that the refused case names; the values
    // of the added vertices don't matter.
    big.atVertices.resize(68, {1, 1, 1});
    MkCubeMesh wild = vaq2test::CubeBoxMesh(0, 1);
    wild.atTriangles.push_back({0, 1, 9});
    std::vector<uint32_t> bigOffsets, wildOffsets;
    const std::vector<uint8_t> bigMeshes = MkWorldTerrain_Meshes({big}, &bigOffsets);
    const std::vector<uint8_t> wildMeshes = MkWorldTerrain_Meshes({wild}, &wildOffsets);
    const struct {
        const char* what;
        std::vector<uint8_t> tree;
        const std::vector<uint8_t>* meshes;
    } refused[] = {
        {"no root", MkWorldTerrain_Tree({unused}), &meshes},
        {"a partial record", std::vector<uint8_t>(oneNode.begin(), oneNode.end() - 1), &meshes},
        {"a child past the tree", MkWorldTerrain_Tree({unused, badChild}), &meshes},
        {"a mesh past the end", MkWorldTerrain_Tree({unused, badMesh}), &meshes},
        {"more than 67 vertices", MkWorldTerrain_Tree({unused, root}), &bigMeshes},
        {"a triangle naming a vertex its mesh lacks", MkWorldTerrain_Tree({unused, root}), &wildMeshes},
    };
    // Any non-null result counts as a refusal; which message comes back is not checked.
    for (const auto& c : refused)
        EXPECT_NE(World_CheckCubeFiles(c.tree.data(), static_cast<int64_t>(c.tree.size()), c.meshes->data(),
                                       static_cast<int64_t>(c.meshes->size())),
                  nullptr)
            << c.what;
}

// Row o of the table gives the stored slot of logical children 0..3 under orientation o. The
// second check shows that children 4..7 map the same way plus 4, so an orientation only rearranges
// bits 0 and 1 of the child index.
TEST(WorldTerrainOrientation, StoredChildrenAndCombinedOrientationsFollowTheTable) {
    const int32_t table[8][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2},
                                 {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 3, 0, 1}, {0, 2, 1, 3}};
    for (int32_t o = 0; o < 8; ++o)
        for (int32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(World_GetStoredChildIndex(o, s), table[o][s]);
            EXPECT_EQ(World_GetStoredChildIndex(o, s + 4), table[o][s] + 4);
        }
    // The expected values fit this rule: turns add modulo 4 (3 + 2 = 5 gives 1), and bit 4 is a
    // mirror that XORs. When the first orientation is mirrored, the second one's turn is
    // subtracted: 5 with 1 gives 1 - 1 = 0 plus the mirror, which is 4, and 4 with 5 gives 0 - 1,
    // which is 3, with the mirrors cancelling.
    EXPECT_EQ(World_CombineOrientation(1, 2), 3);
    EXPECT_EQ(World_CombineOrientation(3, 2), 1);
    EXPECT_EQ(World_CombineOrientation(1, 4), 5) << "the mirror bit toggles";
    EXPECT_EQ(World_CombineOrientation(5, 1), 4) << "a mirrored cube turns the other way";
    EXPECT_EQ(World_CombineOrientation(4, 5), 3);
}

TEST(WorldTerrainMesh, APointIsInsideWhenTheNearestSurfaceOnItsRayFacesAway) {
    std::vector<uint32_t> offsets;
    MkCubeMesh empty;
    // The three meshes are two boxes and one with no triangles, each reached through its entry in
    // offsets.
    const std::vector<uint8_t> meshes =
        MkWorldTerrain_Meshes({vaq2test::CubeBoxMesh(12, 36), vaq2test::CubeBoxMesh(12, 40), empty}, &offsets);
    const Real64x3 centre{1000.0, 2000.0, 3000.0};
    // One mesh unit is 2^29 / 24, about 22369621.3 world units, at the depth 1 that is passed
    // below.
    const double u = (1 << 30 >> 1) / 24.0;  // depth 1
    // inside returns the material that the call writes, or -1 if it writes none; a point inside a
    // box reads 1 and a point outside reads 0.
    auto inside = [&](int32_t mesh, double x, double y, double z, int32_t orientation) {
        const Real64x3 p{centre.x + x * u, centre.y + y * u, centre.z + z * u};
        int32_t result = -1;
        World_GetMaterialTerrainMesh(meshes.data() + offsets[mesh], &centre, &p, 1, &result, orientation);
        return result;
    };
    EXPECT_EQ(inside(0, 0.5, 0.25, -1.0, 0), 1);
    // 11.9 on every axis lies just within the box's corner at 12, while 12.5 on x lies past its
    // face.
    EXPECT_EQ(inside(0, 11.9, 11.9, 11.9, 0), 1);
    EXPECT_EQ(inside(0, 12.5, 0, 0, 0), 0);
    EXPECT_EQ(inside(0, 0, 0, -30, 0), 0);
    EXPECT_EQ(inside(2, 0, 0, 0, 0), 0) << "no triangle: outside";
    // The box from -12 to 16 along x: turned and mirrored, its points move with it.
    for (const double x : {-13.0, -11.0, 15.0, 17.0}) {
        // The second box spans -12 to 16 on x, so -13 and 17 fall outside it and -11 and 15 fall
        // inside. Each orientation below takes the point to where that turn or mirror moves it:
        // mirroring negates x, and a quarter turn sends (x, 1, 1) to (-1, x, 1). Every mapped
        // point must give the same answer as the plain one.
        const int32_t plain = inside(1, x, 1, 1, 0);
        EXPECT_EQ(plain, x > -12 && x < 16 ? 1 : 0) << x;
        EXPECT_EQ(inside(1, -x, 1, 1, 4), plain) << "mirrored " << x;
        EXPECT_EQ(inside(1, -1, x, 1, 1), plain) << "a quarter turn " << x;
        EXPECT_EQ(inside(1, -x, -1, 1, 2), plain) << "a half turn " << x;
        EXPECT_EQ(inside(1, 1, -x, 1, 3), plain) << "three quarter turns " << x;
    }
}

}  // namespace
