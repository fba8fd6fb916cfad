// Little-endian field readers for the presentation layer's file formats
// (textures, sprite sets, tile maps, cube trees). Callers check the bounds
// first; each reader takes exactly its field's width.
#pragma once
#include <cstdint>
#include <cstring>

inline uint32_t FileBytes_U32(const uint8_t* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t FileBytes_I32(const uint8_t* p) { return static_cast<int32_t>(FileBytes_U32(p)); }
inline uint16_t FileBytes_U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t FileBytes_I16(const uint8_t* p) { return static_cast<int16_t>(FileBytes_U16(p)); }
inline float FileBytes_F32(const uint8_t* p) {
    const uint32_t bits = FileBytes_U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
