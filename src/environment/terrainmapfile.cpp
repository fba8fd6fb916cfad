/*
 * Validates terrain map files and reads elevation data into a height grid. Check reads a
 * little-endian tag and kind, then a width and height stored at an offset that depends on the
 * kind. It confirms the file holds the whole grid and, for heights, that every float is finite.
 * DEMField parses one fixed-width ASCII number by hand and returns 0.0 for anything it cannot use.
 * ImportDEM walks fixed 1024-byte blocks profile by profile and scales each elevation into the
 * caller's grid.
 */
#include "environment/terrainmapfile.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t DEM_BLOCK = 1024;
// Elevations of a profile start this many bytes into its first block. Each is a text field
// DEM_ELEVATION_WIDTH characters wide.
constexpr int64_t DEM_FIRST_ELEVATION = 144;
constexpr int32_t DEM_ELEVATION_WIDTH = 6;
constexpr double DEM_FEET = 1248.4608;
constexpr double DEM_METRES = 4096.0;

// Assembled byte by byte, so it works for any alignment and any host byte order.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// An integer field, kept within a range whose products cannot overflow.
int64_t DEMInteger(const char* data, int64_t size, int64_t offset, int32_t width) {
    const double value = TerrainMapFile_DEMField(data, size, offset, width);
    return static_cast<int64_t>(std::fmax(-1e9, std::fmin(1e9, value)));
}

// The width sits at this offset and the height 4 bytes after it.
int32_t SizeOffset(int32_t kind) { return kind == TERRAINMAP_KIND_HEIGHTS ? 44 : 36; }

}  // namespace

int32_t TerrainMapFile_SampleBytes(int32_t kind) {
    switch (kind) {
        case TERRAINMAP_KIND_MATERIALS: return 1;
        case TERRAINMAP_KIND_HEIGHTS:
        case TERRAINMAP_KIND_LIGHTMAP: return 4;
        default: return 0;
    }
}

// An unknown kind gets 0, which Check reports as an unknown grid kind.
int32_t TerrainMapFile_HeaderBytes(int32_t kind) {
    if (kind == TERRAINMAP_KIND_HEIGHTS) return TERRAINMAP_HEIGHTS_HEADER;
    return TerrainMapFile_SampleBytes(kind) ? TERRAINMAP_GRID_HEADER : 0;
}

void TerrainMapFile_GetSize(const void* data, int64_t size, int32_t kind, int32_t* width, int32_t* height) {
    *width = *height = 0;
    const int32_t at = SizeOffset(kind);
    // Null or short data leaves the size at 0 x 0.
    if (!data || size < at + 8) return;
    const auto* p = static_cast<const uint8_t*>(data);
    *width = static_cast<int32_t>(ReadU32(p + at));
    *height = static_cast<int32_t>(ReadU32(p + at + 4));
}

const char* TerrainMapFile_Check(const void* data, int64_t size, int32_t kind, int32_t width, int32_t height) {
    const int32_t header = TerrainMapFile_HeaderBytes(kind);
    if (!header) return "unknown grid kind";
    if (!data || size < header) return "shorter than its header";
    const auto* p = static_cast<const uint8_t*>(data);
    if (ReadU32(p) != TERRAINMAP_TAG_BITS) return "not a terrain map file";
    if (static_cast<int32_t>(ReadU32(p + TERRAINMAP_KIND_OFFSET)) != kind) return "wrong grid kind";
    int32_t fileWidth = 0, fileHeight = 0;
    TerrainMapFile_GetSize(data, size, kind, &fileWidth, &fileHeight);
    // Sizes are read unsigned and cast, so values of 2^31 or more turn negative and fail here.
    if (fileWidth != width || fileHeight != height || width <= 0 || height <= 0) return "wrong size";
    const int64_t samples = static_cast<int64_t>(width) * height;
    // Divided rather than multiplied: stated sizes may be as large as 2^31 each.
    if (samples > (size - header) / TerrainMapFile_SampleBytes(kind)) return "shorter than its grid";
    // Each height's bits are checked as a float.
    if (kind == TERRAINMAP_KIND_HEIGHTS)
        for (int64_t i = 0; i < samples; ++i)
            if (!std::isfinite(std::bit_cast<float>(ReadU32(p + header + i * 4)))) return "height not finite";
    return nullptr;
}

double TerrainMapFile_DEMField(const char* data, int64_t size, int64_t offset, int32_t width) {
    char field[32];
    // Fields must be 1 to 31 characters long and lie wholly inside the data. As a trace, "
    // -12.5E+2" yields -1250.
    if (width <= 0 || width >= static_cast<int32_t>(sizeof field) || offset < 0 || offset + width > size) return 0.0;
    std::memcpy(field, data + offset, static_cast<size_t>(width));
    field[width] = 0;
    const char* s = field;
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    double sign = 1.0;
    if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1.0 : 1.0;
    double value = 0.0;
    bool hasDigits = false;
    for (; *s >= '0' && *s <= '9'; ++s, hasDigits = true) value = value * 10.0 + (*s - '0');
    if (*s == '.') {
        double scale = 0.1;
        for (++s; *s >= '0' && *s <= '9'; ++s, hasDigits = true, scale /= 10.0) value += (*s - '0') * scale;
    }
    if (!hasDigits) return 0.0;
    if (*s == 'E' || *s == 'e') {
        ++s;
        int32_t exponentSign = 1;
        if (*s == '+' || *s == '-') exponentSign = *s++ == '-' ? -1 : 1;
        int32_t exponent = 0;
        // The exponent stops growing once it reaches 1000 or more. A huge exponent therefore
        // overflows pow to infinity, and the finite check returns 0.0.
        for (; *s >= '0' && *s <= '9'; ++s) exponent = exponent < 1000 ? exponent * 10 + (*s - '0') : exponent;
        value *= std::pow(10.0, exponentSign * exponent);
    }
    value *= sign;
    return std::isfinite(value) ? value : 0.0;
}

int32_t TerrainMapFile_ImportDEM(const char* data, int64_t size, float* heights, int32_t width, int32_t height,
                                 float cellWidth) {
    if (!data || size < DEM_BLOCK || !heights || width <= 0 || height <= 0) return 0;
    // A unit code of exactly 1.0 selects DEM_FEET, and any other value selects DEM_METRES.
    const double horizontal = TerrainMapFile_DEMField(data, size, 528, 6) == 1.0 ? DEM_FEET : DEM_METRES;
    const double vertical = TerrainMapFile_DEMField(data, size, 534, 6) == 1.0 ? DEM_FEET : DEM_METRES;
    const double spacingX = TerrainMapFile_DEMField(data, size, 816, 12) * horizontal;
    const double stepZ = TerrainMapFile_DEMField(data, size, 840, 12) * vertical;
    const double rows = TerrainMapFile_DEMField(data, size, 852, 6);
    const double columns = TerrainMapFile_DEMField(data, size, 858, 6);
    // Written as negations so that NaN fields also reject the file. Returns 0 heights written.
    if (!(spacingX > 0.0) || !(rows > 0.0) || !(columns > 0.0)) return 0;
    const double slope = cellWidth / spacingX;
    const double profiles = std::trunc(rows) * std::trunc(columns);
    int32_t written = 0;
    int64_t block = DEM_BLOCK;
    // Every profile takes at least one block, so the walk ends with the image.
    for (double profile = 0; profile < profiles && block + DEM_FIRST_ELEVATION <= size; ++profile) {
        const int64_t row = DEMInteger(data, size, block, 6);
        const int64_t column = DEMInteger(data, size, block + 6, 6);
        const int64_t m = DEMInteger(data, size, block + 12, 6);
        const int64_t n = DEMInteger(data, size, block + 18, 6);
        const double datum = TerrainMapFile_DEMField(data, size, block + 72, 24);
        // A non-positive m or n gives a profile with no elevations.
        const int64_t count = m > 0 && n > 0 ? m * n : 0;
        int64_t at = block + DEM_FIRST_ELEVATION;
        int64_t lastBlock = block;
        for (int64_t k = 0; k < count; ++k) {
            // A field that would cross the block's end moves to the next block. The first block
            // holds 146 fields, from 144 up to 1020; the 147th would end at 1026, so it starts at
            // 1024 instead.
            if (at + DEM_ELEVATION_WIDTH > lastBlock + DEM_BLOCK) {
                lastBlock += DEM_BLOCK;
                at = lastBlock;
            }
            if (at + DEM_ELEVATION_WIDTH > size) break;
            const double elevation = TerrainMapFile_DEMField(data, size, at, DEM_ELEVATION_WIDTH);
            at += DEM_ELEVATION_WIDTH;
            // Sample k goes down the profile first. With m = 3, row = column = 1 and k = 4, it
            // lands at x = 1, y = 1.
            const int64_t x = k / m + column - 1;
            const int64_t y = k % m + row - 1;
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            // Elevation steps plus the datum, converted by the vertical scale, then multiplied by
            // cellWidth / spacingX.
            const double h = (elevation * stepZ + datum * vertical) * slope;
            if (!std::isfinite(static_cast<float>(h))) continue;
            heights[y * width + x] = static_cast<float>(h);
            ++written;
        }
        // The next profile begins in the block after the last one this profile used.
        block = lastBlock + DEM_BLOCK;
    }
    return written;
}
