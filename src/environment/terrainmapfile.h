// The terrain's map files and elevation-model import as plain data: the
// checks every loader and fuzz target shares, independent of the task types.
//
// All three map files begin with a little-endian header: the 32-bit real 0.01
// as a tag, 28 bytes nobody reads, the grid kind at offset 32; heights (.thm)
// then skip 8 bytes and hold width and height at 44 and 48 and the 32-bit
// reals from 52; materials (.tmm, one byte a sample) and lightmaps (.tlm, one
// 32-bit colour a sample) hold width and height at 36 and 40 and the grid from 44.
#pragma once
#include <cstdint>

// Map IDs 0 to 9; map sizes are powers of two from 2 to 1024 samples.
constexpr int32_t TERRAINMAP_IDS = 10;
constexpr int32_t TERRAINMAP_MIN_SIZE = 2;
constexpr int32_t TERRAINMAP_MAX_SIZE = 1024;
constexpr int32_t TERRAINMAP_KIND_MATERIALS = 0;
constexpr int32_t TERRAINMAP_KIND_HEIGHTS = 2;
constexpr int32_t TERRAINMAP_KIND_LIGHTMAP = 3;
constexpr int32_t TERRAINMAP_HEIGHTS_HEADER = 52;
constexpr int32_t TERRAINMAP_GRID_HEADER = 44;
constexpr int32_t TERRAINMAP_KIND_OFFSET = 32;
constexpr uint32_t TERRAINMAP_TAG_BITS = 0x3C23D70A;  // 0.01f

// Bytes per sample and header size of a kind; 0 for an unknown kind.
int32_t TerrainMapFile_SampleBytes(int32_t kind);
int32_t TerrainMapFile_HeaderBytes(int32_t kind);
// Null when the image holds a grid of the kind and exactly that size (a
// height grid only finite values), else what is wrong with it. Never reads
// outside the image.
const char* TerrainMapFile_Check(const void* data, int64_t size, int32_t kind, int32_t width, int32_t height);
// The width and height the header states (0, 0 when the image is too short
// for them).
void TerrainMapFile_GetSize(const void* data, int64_t size, int32_t kind, int32_t* width, int32_t* height);

// Writes the elevation model in the text image into a height grid of the
// given size whose cells are cellWidth world units wide. Samples outside the
// grid, fields beyond the image and results that are not finite are left out;
// an image shorter than its header block, or with a horizontal spacing that
// is not positive, imports nothing. Returns the samples written.
int32_t TerrainMapFile_ImportDEM(const char* data, int64_t size, float* heights, int32_t width, int32_t height,
                                 float cellWidth);
// A fixed-width decimal field of an elevation model (offset and width within
// the image): 0 when it is no number or lies beyond the image; a "D"
// exponent ends the number.
double TerrainMapFile_DEMField(const char* data, int64_t size, int64_t offset, int32_t width);
