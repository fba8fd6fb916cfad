// Writer of model packages (".mtp"): an IFF-style form whose chunk headers are
// big-endian and whose chunk contents are little-endian, each chunk padded
// with zeros to four bytes.
//
// Counts default to the sizes of the vectors; the overrides and the
// omitted-chunk set let tests write packages the loader must refuse.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mkdata/mefwriter.h"

// One "INST" record: the model index and the "GTT " indexes of its textures.
struct MkVirModelInstance {
    int32_t nModel = 0;
    std::vector<int32_t> anTextures;
};

struct MkTextureEntry {
    int32_t nTexture = 0;
    int32_t nPalette = -1;
};

struct MkPackage {
    std::string zFormId = "FORM";
    std::string zFormType = "MTP ";
    std::optional<uint32_t> nFormSize;  // instead of the bytes that follow

    std::vector<std::string> azTextures;       // "TEXF"
    std::vector<std::string> azPalettes;       // "PALF"
    std::vector<std::string> azModels;         // "MODS"
    std::vector<std::string> azShadowVolumes;  // "SVOL", written when not empty
    std::vector<std::string> azAnims;          // "BANM"
    std::vector<std::string> azVirModels;      // "VNAM"
    std::vector<MkVirModelInstance> atInstances;  // "INST"
    int32_t nTableWord = 0;                    // the first word of "GTT "
    std::vector<MkTextureEntry> atTextureTable;  // "GTT "

    // Count fields written instead of the list sizes, by chunk id.
    std::map<std::string, int32_t> anCount;
    std::set<std::string> azOmit;  // chunk ids left out
    std::vector<MkRawChunk> atExtraChunks;  // written last, never omitted
};

std::vector<uint8_t> MkPackage_Write(const MkPackage& package);
