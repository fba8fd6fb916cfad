/*
 * Makes forest images: MkForest_Scatter draws records from a generator seeded by the caller, and
 * MkForest_Write sizes a buffer for that many records with ForestFile_ImageSize and fills it with
 * ForestFile_Write.
 */
#include "mkdata/forestwriter.h"

#include "foundation/random.h"

std::vector<uint8_t> MkForest_Write(const std::vector<ForestFileRecord>& trees) {
    const auto n = static_cast<int32_t>(trees.size());
    std::vector<uint8_t> image(static_cast<size_t>(ForestFile_ImageSize(n)));
    ForestFile_Write(image.data(), trees.data(), n);
    return image;
}

std::vector<ForestFileRecord> MkForest_Scatter(int32_t count, float side, int32_t seed, float z) {
    Random state;
    Random_RandomizeState(&state, seed);
    std::vector<ForestFileRecord> trees;
    for (int32_t i = 0; i < count; ++i) {
        // Each draw is shifted by 0.5 and scaled by side, so a draw of 0.75 with side 100 puts the
        // tree 25 units from the centre on that axis.
        const float x = (Random_GetRandomNumberReal32(&state) - 0.5f) * side;
        const float y = (Random_GetRandomNumberReal32(&state) - 0.5f) * side;
        trees.push_back(ForestFileRecord{{x, y, z}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, FORESTFILE_DEFAULT_COLOUR});
    }
    return trees;
}
