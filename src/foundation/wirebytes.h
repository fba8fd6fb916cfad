// Little-endian integers inside message payloads and records; inline, as every
// message field goes through them. The transport and every layer that writes
// a message field share these.
#pragma once
#include <cstdint>

inline uint32_t Network_ReadU32LE(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Network_WriteU32LE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline int32_t Network_ReadI32LE(const uint8_t* p) { return int32_t(Network_ReadU32LE(p)); }
inline void Network_WriteI32LE(uint8_t* p, int32_t v) { Network_WriteU32LE(p, uint32_t(v)); }
