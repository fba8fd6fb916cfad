/*
 * Writes a lightmap list file. It puts down the version reals and creation date, then the fixed
 * and counted header words, then one record per lightmap (48 zero bytes, 16-bit width, 16-bit
 * height), then each lightmap's texels in the same order.
 */
#include "mkdata/olmwriter.h"

#include "mkdata/mkbytes.h"

std::vector<uint8_t> MkOLM_Write(const MkOLMFile& file) {
    MkBytes b;
    b.F32(file.vVersion);
    b.F32(file.vMeshVersion);
    for (int32_t v : file.anCreated) b.I32(v);
    b.I32(0);  // resource flag
    b.I32(1);  // loaded word
    b.I32(file.nLightmaps >= 0 ? file.nLightmaps : static_cast<int32_t>(file.atLightmaps.size()));
    b.I32(file.nTexels);
    b.I32(file.nLightTexels);
    b.I32(0);  // calculation array
    for (const MkOLMLightmap& l : file.atLightmaps) {
        for (int32_t k = 0; k < 48; ++k) b.U8(0);
        b.I16(l.nWidth);
        b.I16(l.nHeight);
    }
    for (const MkOLMLightmap& l : file.atLightmaps) {
        if (!l.anTexels.empty()) {
            for (uint32_t t : l.anTexels) b.U32(t);
            continue;
        }
        // A side of zero or less gives no texels: a 3x2 lightmap gets six grey words, and a 0x4
        // one gets none.
        const int32_t count = l.nWidth > 0 && l.nHeight > 0 ? l.nWidth * l.nHeight : 0;
        for (int32_t k = 0; k < count; ++k) b.U32(0xFF808080u);
    }
    return b.atData;
}
