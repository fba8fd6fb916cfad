// Game messages built field by field for handler tests, and mission
// definitions for tests that need a map list.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"

namespace vaq2test {

// A message of size bytes: code, time stamp 0, then little-endian fields at offsets.
struct GameMessage {
    std::vector<uint8_t> b;
    GameMessage(const char (&code)[5], int32_t size) : GameMessage(NetManager_Code(code), size) {}
    GameMessage(int32_t code, int32_t size) : b(size_t(size), 0) { Put(0, code); }
    GameMessage& Put(int32_t offset, int32_t value) {
        Network_WriteU32LE(b.data() + offset, uint32_t(value));
        return *this;
    }
    GameMessage& Real(int32_t offset, float value) { return Put(offset, int32_t(std::bit_cast<uint32_t>(value))); }
    GameMessage& Real64(int32_t offset, double value) {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        Put(offset, int32_t(uint32_t(bits)));
        return Put(offset + 4, int32_t(uint32_t(bits >> 32)));
    }
    GameMessage& Byte(int32_t offset, uint8_t value) {
        b[size_t(offset)] = value;
        return *this;
    }
    GameMessage& Text(int32_t offset, const char* text) {
        std::memcpy(b.data() + offset, text, std::strlen(text));
        return *this;
    }
};

// One DefineMission line of a mission catalogue script; mode letters such as "MULT".
inline std::string DefineMission(int id, const char* mode) {
    std::string letters;
    for (const char* c = mode; *c; ++c) letters += std::string(",\"") + *c + "\"";
    return "DefineMission(" + std::to_string(id) + letters + ",\"Map" + std::to_string(id) +
           "\",\"d\",\"t\",\"missions/x\",\"loc\",\"lev\",\"lp\",\"vp\",\"pic\");\n";
}

}  // namespace vaq2test
