// ILBM pictures: ByteRun1 row coding and interleaved bit-planes to one byte
// per pixel.
#pragma once
#include <cstdint>

// The fields of a "BMHD" chunk that pictures need.
struct IFFBitMapHeader {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nX;
    int32_t nY;
    int32_t nPlanes;
    int32_t nMasking;
    int32_t nCompression;  // 0 none, 1 ByteRun1
};

constexpr int32_t ILBM_COMPRESSION_NONE = 0;
constexpr int32_t ILBM_COMPRESSION_BYTERUN1 = 1;
constexpr int32_t ILBM_MASKING_HAS_MASK = 1;
constexpr int32_t ILBM_MAX_PLANES = 8;
// Spare bytes after width x height in a converted picture: the last byte
// column of a row may reach past the width.
constexpr int32_t ILBM_SPARE_BYTES = 16;

// ByteRun1 coding of one row. PackRow returns the bytes written (at most
// rowBytes plus one per 128); UnPackRow returns 0 when the packed row would
// run past sourceEnd or past the row. Both advance their cursors.
int32_t PackRow(const uint8_t** source, uint8_t** dest, int32_t rowBytes);
int32_t UnPackRow(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** dest, int32_t rowBytes);

// Worst-case packed size of `rows` rows of `rowBytes` bytes.
int32_t ILBM_GetMaxPackedSize(int32_t rowBytes, int32_t rows);
// Unpacks rows x rowBytes bytes; returns that count, or 0 on a damaged row.
int32_t ILBM_UnpackBitmap(uint8_t* bitmap, const uint8_t* packed, int32_t packedSize, int32_t rowBytes, int32_t rows);
// Packs every row into `packed` (ILBM_GetMaxPackedSize bytes); returns the packed size.
int32_t ILBM_PackBitmap(uint8_t* packed, const uint8_t* data, int32_t rowBytes, int32_t rows);
// Combines one byte column of each plane (rowStride apart) into 8 pixels.
void ILBM_PlaneToChunky(const uint8_t* planeBytes, uint8_t* pixels, int32_t rowStride, int32_t planes);
// Interleaved planes to one byte per pixel; `pixels` holds width x height plus
// ILBM_SPARE_BYTES. Returns width x height.
int32_t ILBM_ConvertImage(uint8_t* pixels, const uint8_t* planeData, const IFFBitMapHeader* header);
// Bytes of one plane row: the width rounded up to 16 pixels.
int32_t ILBM_GetRowBytes(int32_t width);
