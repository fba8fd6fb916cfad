// Chunk ids of a written model or animation file rewritten in the other byte
// order ("MESH" stored as "HSEM"), as writers that store the id as a
// little-endian integer leave them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/tvf.h"

namespace vaq2test {

// Reverses the id of every top-level chunk, or of every other one from the
// first when isMixed; the bytes stay where they are.
inline std::vector<uint8_t> WithReversedChunkIds(std::vector<uint8_t> image, bool isMixed = false) {
    int32_t index = 0;
    for (TVFChunk* c = TVF_GetFirstChunk(image.data()); c; c = TVF_GetNextChunk(c), ++index) {
        if (isMixed && index % 2) continue;
        auto* id = reinterpret_cast<uint8_t*>(c);
        std::reverse(id, id + 4);
    }
    return image;
}

}  // namespace vaq2test
