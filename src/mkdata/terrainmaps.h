// Writers of the terrain's map files (heights .thm, materials .tmm,
// lightmaps .tlm) and the sample mission's map, so that maps are made at
// build time and by tests instead of being kept as binaries.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The header bytes no reader looks at are written as zeros.
std::vector<uint8_t> MkTerrainMap_Heights(int32_t width, int32_t height, const std::vector<float>& heights);
std::vector<uint8_t> MkTerrainMap_Materials(int32_t width, int32_t height, const std::vector<uint8_t>& materials);
std::vector<uint8_t> MkTerrainMap_Lightmap(int32_t width, int32_t height, const std::vector<uint32_t>& colours);

// The sample yard: 128 x 128 samples of 1 m, flat at height 0, rising over
// the last eight rows (toward +y) to 4 m at the edge.
constexpr int32_t MKTERRAIN_YARD_SIZE = 128;
constexpr int32_t MKTERRAIN_YARD_RISE_ROWS = 8;
constexpr float MKTERRAIN_YARD_RISE = 4.0f * 4096.0f;
std::vector<float> MkTerrainMap_YardHeights();
// The members of the sample mission's map pack "MISSION:heightmaps/heightmaps.res":
// {resource name, bytes}; map ID 0 is the yard.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MkTerrainMap_YardPack();
