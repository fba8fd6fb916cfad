// The records of network game items: the little-endian fields an item
// writes and reads, the record header and the kinds with their state sizes.
// The session's registry and the items themselves share them.
#pragma once
#include <cstdint>

constexpr int32_t NETWORKGAMEITEM_SLOTS = 256;
// The bytes of a record before its state data: id, data size, kind.
constexpr int32_t NETWORKGAMEITEM_RECORD_HEADER = 6;
// The message header: code, time stamp, record count, part flag.
constexpr int32_t NETWORKGAMEITEM_MESSAGE_HEADER = 12;
// Offset of the part flag: 1 while more parts of the same state follow.
constexpr int32_t NETWORKGAMEITEM_PART_FLAG_OFFSET = 10;
// Largest message the session manager carries (its envelope not counted).
constexpr int32_t NETWORKGAMEITEM_MAX_MESSAGE = 8184;

// Item kinds and the state bytes each writes.
enum : uint16_t {
    NETWORKGAMEITEM_KIND_DOOR = 290,
    NETWORKGAMEITEM_KIND_GLASS = 286,
    NETWORKGAMEITEM_KIND_GUNPICKUP = 250,
    NETWORKGAMEITEM_KIND_MINE = 232,
    NETWORKGAMEITEM_KIND_C4BOMB = 228,
};
enum : uint16_t {
    NETWORKGAMEITEM_SIZE_DOOR = 2,
    NETWORKGAMEITEM_SIZE_GLASS = 1,
    NETWORKGAMEITEM_SIZE_GUNPICKUP = 40,
    NETWORKGAMEITEM_SIZE_MINE = 36,
    NETWORKGAMEITEM_SIZE_C4BOMB = 44,
};

// Little-endian fields of records, for the items' handlers.
void NetworkGameItem_PutU16(uint8_t* p, uint16_t v);
void NetworkGameItem_PutI32(uint8_t* p, int32_t v);
void NetworkGameItem_PutF32(uint8_t* p, float v);
void NetworkGameItem_PutF64(uint8_t* p, double v);
uint16_t NetworkGameItem_GetU16(const uint8_t* p);
int32_t NetworkGameItem_GetI32(const uint8_t* p);
float NetworkGameItem_GetF32(const uint8_t* p);
double NetworkGameItem_GetF64(const uint8_t* p);

// Writes the record header (id, data size, kind) little-endian.
void NetworkGameItem_WriteRecordHeader(uint8_t* record, uint16_t id, uint16_t size, uint16_t kind);
// The state bytes of a kind; 0 for kinds the receiver does not know.
int32_t NetworkGameItem_GetKindDataSize(uint16_t kind);

