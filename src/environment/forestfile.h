// The forest data file as plain data: the header check and the record coding
// that the forest's loader and writer, the data tools and the fuzz target
// share, independent of the task types.
//
// Little-endian: an int32 header length L, L bytes of header text (no
// terminator), then the tree records. Version 3.0 ("\nVer. 3.0\n") records
// are 40 bytes: position x, y, z, angles about X, Y, Z (radians), scale x, y,
// z (Real32 each) and an int32 light colour; version 2.1 records are the same
// 36 bytes without the colour. Only version 3.0 is written.
#pragma once
#include <cstdint>

#include "foundation/real.h"

constexpr int32_t FORESTFILE_VERSION_21 = 0;
constexpr int32_t FORESTFILE_VERSION_30 = 1;
constexpr int32_t FORESTFILE_RECORD_21 = 36;
constexpr int32_t FORESTFILE_RECORD_30 = 40;
constexpr int32_t FORESTFILE_HEADER_30_LENGTH = 10;
// The light colour a record without one gives.
constexpr int32_t FORESTFILE_DEFAULT_COLOUR = 0xFFFFFF;

// Index FORESTFILE_VERSION_21: the banner of the older files; index
// FORESTFILE_VERSION_30: "\nVer. 3.0\n".
extern const char* const Forest_azFileHeader[2];

struct ForestFileRecord {
    Real32x3 vPosition;  // world units, relative to the forest
    float afAngles[3];   // about X, Y, Z
    Real32x3 vScale;
    int32_t nLightColour;
};

// What a scanned image holds.
struct ForestFileInfo {
    int32_t nVersion;       // FORESTFILE_VERSION_21 or _30
    int32_t nRecordSize;
    int64_t nRecordOffset;  // 4 + the header length
    int64_t nRecords;       // whole records after the header
};

enum ForestFileScan : int32_t {
    FORESTFILE_SCAN_OK = 0,
    FORESTFILE_SCAN_TOO_SHORT = 1,  // 4 bytes or fewer, or a header length outside the image
    FORESTFILE_SCAN_UNKNOWN = 2,    // a header matching neither version
};

// Checks the image's header. The header text is compared over its stated
// length with a comparison that stops at a zero byte, the 3.0 header first: a
// length of 0 reads as version 3.0. Never reads outside the image.
ForestFileScan ForestFile_Scan(const uint8_t* data, int64_t size, ForestFileInfo* info);
// Record i (below info->nRecords) of a scanned image; a 2.1 record gets
// FORESTFILE_DEFAULT_COLOUR. False when a value of it is not finite.
bool ForestFile_ReadRecord(const uint8_t* data, const ForestFileInfo* info, int64_t i, ForestFileRecord* out);
// The size of a 3.0 image of n records, and the image itself.
int64_t ForestFile_ImageSize(int32_t n);
void ForestFile_Write(uint8_t* out, const ForestFileRecord* records, int32_t n);
