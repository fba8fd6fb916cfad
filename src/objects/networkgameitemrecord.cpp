/*
 * Writes and reads little-endian integers and floats one byte at a time, so the bytes do not
 * depend on host byte order. Floats travel as their bit patterns, copied with memcpy. The record
 * header is three such 16-bit fields, and a kind's state size is looked up from the kind
 * constants.
 */
#include "objects/networkgameitemrecord.h"

#include <cstring>

// ---- Fields ----

void NetworkGameItem_PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void NetworkGameItem_PutI32(uint8_t* p, int32_t v) {
    // Shifting the unsigned copy keeps a negative value's bytes; for example, -2 writes FE FF FF
    // FF.
    const auto u = static_cast<uint32_t>(v);
    for (int32_t i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}
void NetworkGameItem_PutF32(uint8_t* p, float v) {
    uint32_t u;
    // memcpy copies the float's bit pattern without breaking aliasing rules.
    std::memcpy(&u, &v, 4);
    NetworkGameItem_PutI32(p, static_cast<int32_t>(u));
}
void NetworkGameItem_PutF64(uint8_t* p, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int32_t i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}
uint16_t NetworkGameItem_GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t NetworkGameItem_GetI32(const uint8_t* p) {
    // Each byte is widened to uint32 before shifting, so p[3] << 24 cannot overflow a signed int.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
float NetworkGameItem_GetF32(const uint8_t* p) {
    const auto u = static_cast<uint32_t>(NetworkGameItem_GetI32(p));
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}
double NetworkGameItem_GetF64(const uint8_t* p) {
    uint64_t u = 0;
    // Builds the value from the top byte down; each step shifts the previous bytes up 8 bits, so
    // p[7] ends in the highest byte.
    for (int32_t i = 7; i >= 0; --i) u = u << 8 | p[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// Layout: id at offset 0, data size at 2, kind at 4, which fills the six header bytes.
void NetworkGameItem_WriteRecordHeader(uint8_t* record, uint16_t id, uint16_t size, uint16_t kind) {
    NetworkGameItem_PutU16(record, id);
    NetworkGameItem_PutU16(record + 2, size);
    NetworkGameItem_PutU16(record + 4, kind);
}

int32_t NetworkGameItem_GetKindDataSize(uint16_t kind) {
    switch (kind) {
        case NETWORKGAMEITEM_KIND_DOOR: return NETWORKGAMEITEM_SIZE_DOOR;
        case NETWORKGAMEITEM_KIND_GLASS: return NETWORKGAMEITEM_SIZE_GLASS;
        case NETWORKGAMEITEM_KIND_GUNPICKUP: return NETWORKGAMEITEM_SIZE_GUNPICKUP;
        case NETWORKGAMEITEM_KIND_MINE: return NETWORKGAMEITEM_SIZE_MINE;
        case NETWORKGAMEITEM_KIND_C4BOMB: return NETWORKGAMEITEM_SIZE_C4BOMB;
        default: return 0;
    }
}
