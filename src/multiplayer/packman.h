// Bit packer: fields of 1 to 32 bits laid one after another from bit 0 of
// byte 0 upwards (the same stream as little-endian 32-bit words filled from
// bit 0). Reads never go past the buffer's size: missing bits read as 0.
#pragma once
#include <cstdint>

struct PackMan {
    uint8_t* pcBuffer;
    int32_t nSize;  // bytes
    int32_t nWrite;  // bits
    int32_t nRead;  // bits
};

void PackMan_Clear(PackMan* packer);
void PackMan_Reset(PackMan* packer, uint8_t* buffer, int32_t size);
// Writes the low bits of value; a field that would pass the buffer's end is
// not written (the position still advances, so the length shows it).
void PackMan_Pack(PackMan* packer, uint32_t value, int32_t bits);
// 0 for a width outside 1 to 32.
uint32_t PackMan_Unpack(PackMan* packer, int32_t bits);
// Bytes written so far.
int32_t PackMan_Length(const PackMan* packer);
// The least b >= 1 with 2^b - 1 >= n.
int32_t PackMan_GetBits(uint32_t n);
// The index of the highest set bit (0 for 0 and 1).
int32_t PackMan_GetBitsFast(uint32_t n);
