// Writer of lightmap list files (".olm"): the 60-byte header, one 52-byte
// record per lightmap (texture bytes and pointer zero, width, height) and the
// texels. The header's counts are written as given, so tests can write files
// the reader must refuse; texels default to one grey word per texel of each
// record's size.
#pragma once
#include <cstdint>
#include <vector>

struct MkOLMLightmap {
    int16_t nWidth = 1;
    int16_t nHeight = 1;
    std::vector<uint32_t> anTexels;  // empty: nWidth x nHeight words of 0xFF808080
};

struct MkOLMFile {
    float vVersion = 0.12f;
    float vMeshVersion = 0.16f;
    int32_t anCreated[7] = {130, 0, 1, 0, 0, 0, 0};  // years since 1900, month 0..11, ...
    int32_t nLightmaps = -1;  // -1: the number of lightmaps below
    int32_t nTexels = 0;
    int32_t nLightTexels = 0;
    std::vector<MkOLMLightmap> atLightmaps;
};

std::vector<uint8_t> MkOLM_Write(const MkOLMFile& file);
