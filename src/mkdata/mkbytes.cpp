/*
 * Implements MkBytes' multi-byte appends in terms of U8, so every integer and float field goes out
 * low byte first, except U32BE. Also provides padded text, alignment and patching of an already
 * written word.
 */
#include "mkdata/mkbytes.h"

#include <cstring>

void MkBytes::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void MkBytes::U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<uint8_t>(value >> shift));
}

// The float's bit pattern is written, not a converted value, so it reads back exactly.
void MkBytes::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
}

void MkBytes::U32BE(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) U8(static_cast<uint8_t>(value >> shift));
}

void MkBytes::Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    atData.insert(atData.end(), bytes, bytes + size);
}

void MkBytes::FixedText(const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void MkBytes::Text(const std::string& text) {
    Bytes(text.data(), text.size());
    U8(0);
}

// An alignment of 0 or 1 adds nothing; Align(4) at size 5 adds three zeros.
void MkBytes::Align(size_t alignment) {
    while (alignment > 1 && atData.size() % alignment != 0) U8(0);
}

// Uses at(), so a patch reaching past the written bytes throws std::out_of_range instead of
// growing the image.
void MkBytes::PatchU32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) atData.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}
