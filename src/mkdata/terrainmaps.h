// Writers of the terrain's map files (heights .thm, materials .tmm,
// lightmaps .tlm), so that maps are made at build time and by tests instead
// of being kept as binaries.
#pragma once
#include <cstdint>
#include <vector>

// The header bytes no reader looks at are written as zeros.
std::vector<uint8_t> MkTerrainMap_Heights(int32_t width, int32_t height, const std::vector<float>& heights);
std::vector<uint8_t> MkTerrainMap_Materials(int32_t width, int32_t height, const std::vector<uint8_t>& materials);
std::vector<uint8_t> MkTerrainMap_Lightmap(int32_t width, int32_t height, const std::vector<uint32_t>& colours);

