/*
 * Reads and writes bit fields in a buffer owned by the caller, keeping separate write and read
 * positions counted in bits; PackMan_Reset binds a buffer and rewinds both positions.
 * PackMan_GetBits and PackMan_GetBitsFast give field widths for values.
 */
#include "multiplayer/packman.h"

#include <bit>

namespace {

// A width of 32 is handled separately because shifting 1u by 32 is undefined.
uint32_t Mask(int32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

}  // namespace

void PackMan_Clear(PackMan* packer) { *packer = PackMan{}; }

void PackMan_Reset(PackMan* packer, uint8_t* buffer, int32_t size) {
    packer->pcBuffer = buffer;
    packer->nSize = buffer && size > 0 ? size : 0;
    packer->nWrite = 0;
    packer->nRead = 0;
}

// Example: at bit 13, a 6-bit field has first byte 1, shift 5 and last byte 2. Byte 1 keeps its
// low 5 bits and takes the field's low 3 bits; byte 2 takes the rest.
void PackMan_Pack(PackMan* packer, uint32_t value, int32_t bits) {
    if (bits < 1 || bits > 32) return;
    const int32_t at = packer->nWrite;
    packer->nWrite += bits;
    const int32_t first = at >> 3;
    const int32_t shift = at & 7;
    const int32_t last = (at + bits - 1) >> 3;
    if (!packer->pcBuffer || last >= packer->nSize) return;
    // The field and everything after it in its first byte are replaced, as a
    // fresh stream would have them.
    uint64_t v = static_cast<uint64_t>(value & Mask(bits)) << shift;
    uint8_t* p = packer->pcBuffer + first;
    p[0] = static_cast<uint8_t>((p[0] & ((1u << shift) - 1u)) | static_cast<uint8_t>(v));
    for (int32_t i = 1; i <= last - first; ++i) {
        v >>= 8;
        p[i] = static_cast<uint8_t>(v);
    }
}

uint32_t PackMan_Unpack(PackMan* packer, int32_t bits) {
    if (bits < 1 || bits > 32) return 0;
    const int32_t at = packer->nRead;
    packer->nRead += bits;
    if (!packer->pcBuffer) return 0;
    const int32_t first = at >> 3;
    const int32_t last = (at + bits - 1) >> 3;
    uint64_t v = 0;
    // Bytes are joined highest first, so the little-endian stream becomes one number before the
    // shift by the bit offset.
    for (int32_t i = last; i >= first; --i) {
        v <<= 8;
        if (i < packer->nSize) v |= packer->pcBuffer[i];
    }
    return static_cast<uint32_t>(v >> (at & 7)) & Mask(bits);
}

int32_t PackMan_Length(const PackMan* packer) { return (packer->nWrite + 7) / 8; }

int32_t PackMan_GetBits(uint32_t n) {
    const int32_t width = static_cast<int32_t>(std::bit_width(n));
    return width < 1 ? 1 : width;
}

// A halving search: for 0x300, the 8-bit step leaves 3 with index 8, and the 1-bit step adds 1,
// giving 9.
int32_t PackMan_GetBitsFast(uint32_t n) {
    int32_t index = 0;
    for (int32_t half = 16; half >= 1; half /= 2) {
        if (n >> half) {
            n >>= half;
            index += half;
        }
    }
    return index;
}
