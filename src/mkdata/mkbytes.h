// A growing little-endian byte image, the building block of the data writers:
// every field is appended with its own width and byte order, never as a raw
// struct, so the images are the same on every host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MkBytes {
    std::vector<uint8_t> atData;

    size_t Size() const { return atData.size(); }
    void U8(uint8_t value) { atData.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value);
    // A big-endian 32-bit word (IFF chunk headers).
    void U32BE(uint32_t value);
    void Bytes(const void* data, size_t size);
    // Exactly `size` bytes: the text, cut or padded with zeros.
    void FixedText(const std::string& text, size_t size);
    // The text and its terminator.
    void Text(const std::string& text);
    // Zeros up to the next multiple of `alignment`.
    void Align(size_t alignment);
    // Overwrites a 32-bit little-endian word already written at `offset`.
    void PatchU32(size_t offset, uint32_t value);
};
