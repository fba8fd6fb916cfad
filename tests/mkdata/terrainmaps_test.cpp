// The terrain map writers make files the map check accepts.
#include <gtest/gtest.h>

#include "environment/terrainmapfile.h"
#include "mkdata/terrainmaps.h"

namespace {

TEST(TerrainMaps, TheYardIsFlatWithAFourMetreRiseAlongItsLastRows) {
    const std::vector<float> h = MkTerrainMap_YardHeights();
    ASSERT_EQ(h.size(), size_t{128 * 128});
    EXPECT_EQ(h[0], 0.0f);
    EXPECT_EQ(h[119 * 128 + 64], 0.0f);
    EXPECT_GT(h[120 * 128 + 64], 0.0f);
    EXPECT_EQ(h[127 * 128 + 5], 4.0f * 4096.0f);
    const auto pack = MkTerrainMap_YardPack();
    ASSERT_EQ(pack.size(), 1u);
    EXPECT_EQ(pack[0].first, "MISSION:heightmaps/heightmap000.thm");
    const std::vector<uint8_t>& file = pack[0].second;
    EXPECT_EQ(TerrainMapFile_Check(file.data(), file.size(), TERRAINMAP_KIND_HEIGHTS, 128, 128), nullptr);
    EXPECT_EQ(file.size(), size_t{52 + 128 * 128 * 4});
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[3], 0x3C);
}

}  // namespace
