// The terrain map writers make files the map check accepts, and a terrain
// map description makes a pack of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environment/terrainmapfile.h"
#include "foundation/resource.h"
#include "mkdata/mkdesc.h"
#include "mkdata/packwriter.h"
#include "mkdata/terrainmaps.h"

namespace {

// TerrainMapFile_Check returns null when it accepts a file of the given kind and size. The sizes
// show a header followed by one cell per map point: heights use 4 bytes a cell after a 52-byte
// header (52 + 8 * 4 for a 4 by 2 map), and materials use 1 byte after a 44-byte header.
TEST(TerrainMaps, EachWriterMakesAFileOfItsKindThatTheCheckTakes) {
    const std::vector<uint8_t> heights = MkTerrainMap_Heights(4, 2, std::vector<float>(8, 1.5f));
    EXPECT_EQ(heights.size(), size_t{52 + 8 * 4});
    EXPECT_EQ(heights[0], 0x0A);  // the tag: 0.01 as a 32-bit real
    // Byte 3 is the top byte of the tag, so the tag is stored low byte first.
    EXPECT_EQ(heights[3], 0x3C);
    EXPECT_EQ(TerrainMapFile_Check(heights.data(), heights.size(), TERRAINMAP_KIND_HEIGHTS, 4, 2), nullptr);
    const std::vector<uint8_t> materials = MkTerrainMap_Materials(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(materials.size(), size_t{44 + 4});
    EXPECT_EQ(TerrainMapFile_Check(materials.data(), materials.size(), TERRAINMAP_KIND_MATERIALS, 2, 2), nullptr);
    const std::vector<uint8_t> light = MkTerrainMap_Lightmap(2, 2, std::vector<uint32_t>(4, 0xFF102030u));
    // Byte 44 is the first byte after the 44-byte header, and 0x30 is the lowest byte of
    // 0xFF102030, so light values are also stored low byte first.
    EXPECT_EQ(light[44], 0x30);
    EXPECT_EQ(TerrainMapFile_Check(light.data(), light.size(), TERRAINMAP_KIND_LIGHTMAP, 2, 2), nullptr);
}

// The description is built, and then the same pack is built by hand; the two images must match
// byte for byte. "rows FIRST LAST FROM TO" gives row FIRST the value FROM and row LAST the value
// TO. When the two rows are the same, as in "rows 1 1 0 7.5", that row gets TO. So row 1 of map 3
// is 7.5 and row 0 stays 0.
TEST(TerrainMaps, ADescriptionMakesAPackOfHeightMapsWithTheirRows) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(MkDesc_Build("t.desc", "terrainmaps\nheights 3 4 2\nrows 1 1 0 7.5\nheights 0 2 2\n", &image, &error))
        << error;
    EXPECT_EQ(Resource_CheckPack(image.data(), static_cast<int32_t>(image.size())), nullptr);
    MkPack pack;
    // Members come in the order of the heights statements, so map 3 comes before map 0. Each is
    // named by its ID padded to three digits.
    pack.atMembers.push_back({false, "MISSION:heightmaps/heightmap003.thm",
                              MkTerrainMap_Heights(4, 2, {0, 0, 0, 0, 7.5f, 7.5f, 7.5f, 7.5f})});
    pack.atMembers.push_back({false, "MISSION:heightmaps/heightmap000.thm", MkTerrainMap_Heights(2, 2, {0, 0, 0, 0})});
    EXPECT_EQ(image, MkPack_Write(pack));
    // Rows rise evenly from the first to the last.
    ASSERT_TRUE(MkDesc_Build("t.desc", "terrainmaps\nheights 0 2 4\nrows 1 3 10 30\n", &image, &error)) << error;
    // With "rows 1 3 10 30" on a height of 4, row 1 is 10, row 3 is 30 and row 2 lies evenly
    // between them at 20. Row 0 stays 0, and each row repeats its value across the width of 2.
    pack.atMembers = {{false, "MISSION:heightmaps/heightmap000.thm",
                       MkTerrainMap_Heights(2, 4, {0, 0, 10, 10, 20, 20, 30, 30})}};
    EXPECT_EQ(image, MkPack_Write(pack));
}

// Each error starts with the file name and the line of the failing statement. The ID ranges over 0
// to 9, and the sizes over powers of two from 2 to 1024. In "rows", LAST must lie between FIRST
// and the map height minus 1.
TEST(TerrainMaps, BrokenMapDescriptionsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"terrainmaps x\n", "t.desc:1: expected \"terrainmaps\""},
        {"terrainmaps\n", "t.desc:1: a terrain map pack needs a \"heights\""},
        {"terrainmaps\nheights 10 2 2\n", "t.desc:2: the map ID must be an integer from 0 to 9"},
        {"terrainmaps\nheights 0 1 2\n", "t.desc:2: the width must be an integer from 2 to 1024"},
        {"terrainmaps\nheights 0 2 2048\n", "t.desc:2: the height must be an integer from 2 to 1024"},
        {"terrainmaps\nheights 0 6 2\n", "t.desc:2: map sizes are powers of two"},
        {"terrainmaps\nheights 0 2 2\nheights 0 4 4\n", "t.desc:3: map 0 is given twice"},
        {"terrainmaps\nrows 0 1 0 1\n", "t.desc:2: \"rows\" follows a \"heights\""},
        {"terrainmaps\nheights 0 2 2\nrows 0 2 0 1\n", "t.desc:3: the last row must be an integer from 0 to 1"},
        {"terrainmaps\nheights 0 2 2\nrows 1 0 0 1\n", "t.desc:3: the last row must be an integer from 1 to 1"},
        {"terrainmaps\nheights 0 2 2\nrows 0 1 0 inf\n", "t.desc:3: a height must be a finite real"},
        {"terrainmaps\nheights 0 2 2\nrows 0 1 0\n", "t.desc:3: expected \"rows FIRST LAST FROM TO\""},
        {"terrainmaps\nheights 0 2\n", "t.desc:2: expected \"heights ID WIDTH HEIGHT\""},
        {"terrainmaps\nheights 0 2 2\nmaterials 0\n", "t.desc:3: unknown statement \"materials\""},
    };
    for (const auto& c : cases) {
        // The image starts out non-empty so the test can see that a failed build clears it.
        std::vector<uint8_t> image{1};
        std::string error;
        EXPECT_FALSE(MkDesc_Build("t.desc", c.text, &image, &error)) << c.text;
        EXPECT_TRUE(image.empty());
        // Only the expected prefix is compared, so any text after it may vary.
        EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0) << "got: " << error;
    }
}

}  // namespace
