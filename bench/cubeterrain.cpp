// One-point material queries over a cube terrain (a root whose eight
// children share one box-shaped leaf), answered by the tree's descent and the
// leaf mesh's point test; no heap allocation per query.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/cube_terrain.h"
#include "common/world_modules.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/random.h"
#include "foundation/resource.h"
#include "level/gamematerial.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldterrain.h"

namespace {

constexpr int kQueries = 1024;  // distinct points cycled through

// The file, resource and world systems are opened in this order and closed in reverse after the
// run, so the ROM resources below are registered while the resource system is open.
void BM_CubeTerrainMaterial(benchmark::State& state) {
    AppContext_SetUseQVMState(0);
    File_Open();
    Resource_Open();
    vaq2test::OpenWorldModules();
    std::map<std::string, std::vector<uint8_t>> files = vaq2test::CubeTerrainFiles();
    // Every file except the .qsc one becomes a ROM resource named bench:cube plus its extension,
    // and the same names are deleted before the systems close.
    files.erase(".qsc");
    for (auto& [extension, bytes] : files) {
        const std::string name = "bench:cube" + extension;
        Resource_NewROMResource(name.c_str(), static_cast<int32_t>(bytes.size()), bytes.data());
    }
    World* world = World_New(100);
    GameMaterial outside{}, solid{};
    // The loop counts a point as inside when the query hands back the address of solid, the
    // material defined at index 1.
    World_DefineMaterial(world, 0, &outside);
    World_DefineMaterial(world, 1, &solid);
    World_LoadTerrainTextureData(world, "bench:cube");
    World_LoadTerrain(world, "bench:cube");
    Random random;
    Random_InitState(&random);
    std::vector<Real64x3> points(kQueries);
    for (Real64x3& p : points) {
        // Each draw r maps to (2r - 1) × 1073741824, so a draw of 0.75 gives 536,870,912.
        auto coordinate = [&] { return (Random_GetRandomNumberReal64(&random) * 2.0 - 1.0) * 1073741824.0; };
        p = Real64x3{coordinate(), coordinate(), coordinate()};
    }
    int64_t inside = 0;
    size_t i = 0;
    // Taken after all setup, so new_blocks reports only blocks still live from the timed queries;
    // a nonzero count is reported as a counter, not turned into an error.
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) {
        GameMaterial* m = nullptr;
        World_GetMaterial(world, &m, &points[i], 1, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
        inside += m == &solid;
        i = (i + 1) % kQueries;
    }
    state.counters["new_blocks"] = static_cast<double>(Mem_GetCurrentAllocations() - blocks);
    state.counters["inside"] = static_cast<double>(inside) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    World_Delete(world);
    for (const auto& [extension, bytes] : files) Resource_DeleteROMResource(("bench:cube" + extension).c_str());
    vaq2test::CloseWorldModules();
    Resource_Close();
    File_Close();
}
BENCHMARK(BM_CubeTerrainMaterial);

}  // namespace
