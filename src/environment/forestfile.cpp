#include "environment/forestfile.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// The banner of the tool that wrote the older files: rows of asterisks around
// the title, a notice and the version line.
constexpr char kBanner21[] =
    "************************************************************\n"
    "Forest instance data\n"
    "Written by the forest editor; do not edit by hand.\n"
    "Version: 2.1\n"
    "Tree records: position, angles, scale\n"
    "****************************************************************\n";
constexpr char kHeader30[] = "\nVer. 3.0\n";

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
float GetReal(const uint8_t* p) {
    const uint32_t bits = Get32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
uint8_t* Put32(uint8_t* p, uint32_t v) {
    for (int32_t k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    return p + 4;
}
uint8_t* PutReal(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return Put32(p, bits);
}

// strncmp over the stated length, bounded by the image: the text in the image
// is not terminated, and the known headers are.
bool HeaderMatches(const uint8_t* text, int64_t length, const char* known) {
    for (int64_t i = 0; i < length; ++i) {
        const uint8_t k = static_cast<uint8_t>(known[i]);
        if (text[i] != k) return false;
        if (k == 0) return true;
    }
    return true;
}

}  // namespace

const char* const Forest_azFileHeader[2] = {kBanner21, kHeader30};

ForestFileScan ForestFile_Scan(const uint8_t* data, int64_t size, ForestFileInfo* info) {
    if (!data || size <= 4) return FORESTFILE_SCAN_TOO_SHORT;
    const int64_t length = static_cast<int32_t>(Get32(data));
    if (length < 0 || length + 4 >= size) return FORESTFILE_SCAN_TOO_SHORT;
    int32_t version;
    if (HeaderMatches(data + 4, length, Forest_azFileHeader[FORESTFILE_VERSION_30]))
        version = FORESTFILE_VERSION_30;
    else if (HeaderMatches(data + 4, length, Forest_azFileHeader[FORESTFILE_VERSION_21]))
        version = FORESTFILE_VERSION_21;
    else
        return FORESTFILE_SCAN_UNKNOWN;
    info->nVersion = version;
    info->nRecordSize = version == FORESTFILE_VERSION_30 ? FORESTFILE_RECORD_30 : FORESTFILE_RECORD_21;
    info->nRecordOffset = 4 + length;
    info->nRecords = (size - info->nRecordOffset) / info->nRecordSize;
    return FORESTFILE_SCAN_OK;
}

bool ForestFile_ReadRecord(const uint8_t* data, const ForestFileInfo* info, int64_t i, ForestFileRecord* out) {
    const uint8_t* p = data + info->nRecordOffset + i * info->nRecordSize;
    float v[9];
    for (int32_t k = 0; k < 9; ++k) {
        v[k] = GetReal(p + 4 * k);
        if (!std::isfinite(v[k])) return false;
    }
    out->vPosition = Real32x3{v[0], v[1], v[2]};
    out->afAngles[0] = v[3];
    out->afAngles[1] = v[4];
    out->afAngles[2] = v[5];
    out->vScale = Real32x3{v[6], v[7], v[8]};
    out->nLightColour =
        info->nVersion == FORESTFILE_VERSION_30 ? static_cast<int32_t>(Get32(p + 36)) : FORESTFILE_DEFAULT_COLOUR;
    return true;
}

int64_t ForestFile_ImageSize(int32_t n) {
    return 4 + FORESTFILE_HEADER_30_LENGTH + static_cast<int64_t>(n < 0 ? 0 : n) * FORESTFILE_RECORD_30;
}

void ForestFile_Write(uint8_t* out, const ForestFileRecord* records, int32_t n) {
    uint8_t* p = Put32(out, FORESTFILE_HEADER_30_LENGTH);
    std::memcpy(p, kHeader30, FORESTFILE_HEADER_30_LENGTH);
    p += FORESTFILE_HEADER_30_LENGTH;
    for (int32_t i = 0; i < n; ++i) {
        const ForestFileRecord& r = records[i];
        for (const float v : {r.vPosition.x, r.vPosition.y, r.vPosition.z, r.afAngles[0], r.afAngles[1], r.afAngles[2],
                              r.vScale.x, r.vScale.y, r.vScale.z})
            p = PutReal(p, v);
        p = Put32(p, static_cast<uint32_t>(r.nLightColour));
    }
}
