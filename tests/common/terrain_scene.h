// Maps made in memory for terrain benchmarks: no files, heights from a
// function of the sample column and row.
#pragma once
#include <cstdint>

#include "environment/terrain.h"

namespace vaq2test {

// A size x size map over `metres` x `metres`, centred on its terrain.
template <typename HeightFn>
TerrainMap* AddGeneratedMap(QTask* terrain, int32_t size, float metres, HeightFn height) {
    auto* m = reinterpret_cast<TerrainMap*>(QTask_NewFn(terrain, TerrainMap_GetQTaskType(), nullptr));
    m->nMapWidth = m->nMapHeight = size;
    m->fActiveWorldWidth = m->fActiveWorldHeight = metres;
    TerrainMap_Alloc(m);
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = 0; i < size; ++i) m->pfHeights[j * size + i] = height(i, j);
    return m;
}

}  // namespace vaq2test
