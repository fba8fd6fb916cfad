/*
 * Codes picture rows with ByteRun1 and turns interleaved bit-planes into one byte per pixel.
 * PackRow and UnPackRow handle one row through cursors they advance, so the bitmap functions call
 * them once per row and each row starts where the last one stopped. ILBM_ConvertImage walks the
 * plane rows of each picture row and hands every byte column to ILBM_PlaneToChunky, with
 * ILBM_GetRowBytes giving the padded plane row length.
 */
#include "foundation/ilbm.h"

#include <cstring>

namespace {

// Most bytes one group carries: a literal of n bytes has control n - 1 (up to 127) and a run has 1
// - n (down to -127), so -128 is never written.
constexpr int32_t ILBM_MAX_GROUP = 128;
constexpr int32_t ILBM_MIN_RUN = 3;

// A literal group: control n - 1, then n bytes.
void PutDump(uint8_t** dest, const uint8_t* from, int32_t count) {
    *(*dest)++ = static_cast<uint8_t>(count - 1);
    std::memcpy(*dest, from, static_cast<size_t>(count));
    *dest += count;
}

// A run group: control 1 - n, then the byte.
void PutRun(uint8_t** dest, uint8_t value, int32_t count) {
    *(*dest)++ = static_cast<uint8_t>(1 - count);
    *(*dest)++ = value;
}

}  // namespace

// Example: row bytes A A A A B give run control 0xFD (1 - 4) and A, then literal control 0 and B,
// four bytes in all.
int32_t PackRow(const uint8_t** source, uint8_t** dest, int32_t rowBytes) {
    const uint8_t* s = *source;
    const uint8_t* end = s + rowBytes;
    uint8_t* const start = *dest;
    const uint8_t* literal = s;  // first byte not yet written
    while (s < end) {
        const uint8_t* run = s + 1;
        while (run < end && *run == *s && run - s < ILBM_MAX_GROUP) ++run;
        const auto runLength = static_cast<int32_t>(run - s);
        if (runLength >= ILBM_MIN_RUN) {
            while (literal < s) {
                const auto n = static_cast<int32_t>(s - literal < ILBM_MAX_GROUP ? s - literal : ILBM_MAX_GROUP);
                PutDump(dest, literal, n);
                literal += n;
            }
            PutRun(dest, *s, runLength);
            literal = run;
        }
        s = run;
    }
    while (literal < end) {
        const auto n = static_cast<int32_t>(end - literal < ILBM_MAX_GROUP ? end - literal : ILBM_MAX_GROUP);
        PutDump(dest, literal, n);
        literal += n;
    }
    *source = end;
    return static_cast<int32_t>(*dest - start);
}

// The cursors move only on success; after a 0 return they keep their values from entry, though
// dest may already hold part of the row.
int32_t UnPackRow(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** dest, int32_t rowBytes) {
    const uint8_t* s = *source;
    uint8_t* d = *dest;
    int32_t left = rowBytes;
    while (left > 0) {
        if (s >= sourceEnd) return 0;
        const auto n = static_cast<int8_t>(*s++);
        // Control 0..127 copies n + 1 bytes, -1..-127 repeats the next byte 1 - n times, and -128
        // is passed over as a no-op; a group reaching past the row end fails rather than spilling
        // into the next row.
        if (n >= 0) {
            const int32_t count = n + 1;
            if (count > left || count > sourceEnd - s) return 0;
            std::memcpy(d, s, static_cast<size_t>(count));
            s += count;
            d += count;
            left -= count;
        } else if (n != -128) {
            const int32_t count = 1 - n;
            if (count > left || s >= sourceEnd) return 0;
            std::memset(d, *s++, static_cast<size_t>(count));
            d += count;
            left -= count;
        }
    }
    *source = s;
    *dest = d;
    return 1;
}

// One control byte is counted per started 128 bytes of a row: rowBytes 40 and 10 rows give 10 *
// (40 + 1) = 410.
int32_t ILBM_GetMaxPackedSize(int32_t rowBytes, int32_t rows) {
    return rows * (rowBytes + (rowBytes + ILBM_MAX_GROUP - 1) / ILBM_MAX_GROUP);
}

int32_t ILBM_UnpackBitmap(uint8_t* bitmap, const uint8_t* packed, int32_t packedSize, int32_t rowBytes, int32_t rows) {
    const uint8_t* s = packed;
    const uint8_t* end = packed + packedSize;
    uint8_t* d = bitmap;
    for (int32_t row = 0; row < rows; ++row)
        if (!UnPackRow(&s, end, &d, rowBytes)) return 0;
    return rowBytes * rows;
}

int32_t ILBM_PackBitmap(uint8_t* packed, const uint8_t* data, int32_t rowBytes, int32_t rows) {
    const uint8_t* s = data;
    uint8_t* d = packed;
    int32_t size = 0;
    for (int32_t row = 0; row < rows; ++row) size += PackRow(&s, &d, rowBytes);
    return size;
}

// Pixel i takes bit 7 - i of plane p's byte as its bit p: with two planes whose bytes are both
// 0x80, pixel 0 is 3 and pixels 1 to 7 are 0.
void ILBM_PlaneToChunky(const uint8_t* planeBytes, uint8_t* pixels, int32_t rowStride, int32_t planes) {
    for (int32_t i = 0; i < 8; ++i) {
        uint32_t value = 0;
        for (int32_t p = 0; p < planes; ++p) value |= ((planeBytes[p * rowStride] >> (7 - i)) & 1u) << p;
        pixels[i] = static_cast<uint8_t>(value);
    }
}

int32_t ILBM_ConvertImage(uint8_t* pixels, const uint8_t* planeData, const IFFBitMapHeader* header) {
    const int32_t rowBytes = ILBM_GetRowBytes(header->nWidth);
    const int32_t planes = header->nPlanes;
    for (int32_t y = 0; y < header->nHeight; ++y) {
        // Picture row y is nPlanes plane rows of rowBytes each, back to back, so plane p of that
        // row starts p * rowBytes further on.
        const uint8_t* row = planeData + static_cast<size_t>(y) * planes * rowBytes;
        uint8_t* out = pixels + static_cast<size_t>(y) * header->nWidth;
        // Columns past the width land in the next row, which overwrites them,
        // or in the spare bytes after the last row.
        for (int32_t x = 0; x < rowBytes && x * 8 < header->nWidth; ++x)
            ILBM_PlaneToChunky(row + x, out + x * 8, rowBytes, planes);
    }
    return header->nWidth * header->nHeight;
}

// Width 20 gives (35 / 16) * 2 = 4 bytes, a padded row of 32 pixels; width 16 gives 2.
int32_t ILBM_GetRowBytes(int32_t width) { return ((width + 15) / 16) * 2; }
