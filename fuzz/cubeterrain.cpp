// Loads arbitrary cube-terrain file sets and asks materials from them. The
// input is the four files (".bit", ".hmp", ".cmd", ".ctr") each behind a
// 32-bit length, then query points; a set the checks refuse is not loaded
// (its load would be fatal, as it must be for a broken level).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/cube_terrain.h"
#include "common/world_modules.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "fuzz_seeds.h"
#include "level/gamematerial.h"
#include "mkdata/mkbytes.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldterrain.h"

namespace {

constexpr const char* kExtensions[] = {".bit", ".hmp", ".cmd", ".ctr"};

std::vector<uint8_t> Seed() {
    auto files = vaq2test::CubeTerrainFiles();
    files[".hmp"] = MkWorldTerrain_Bitmaps({{8, std::vector<uint8_t>(81, 64)}});
    MkBytes b;
    for (const char* extension : kExtensions) {
        b.U32(static_cast<uint32_t>(files[extension].size()));
        b.Bytes(files[extension].data(), files[extension].size());
    }
    for (int32_t i = 0; i < 8; ++i) b.U32(0x20000000u * static_cast<uint32_t>(i + 1));
    return b.atData;
}

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    LDebug_SetWarning([](const char*) {});
    AppContext_SetUseQVMState(0);
    File_Open();
    Resource_Open();
    vaq2test::OpenWorldModules();
    fuzzsupport::SeedCorpus(argc, argv, {{"cube.set", Seed()}});
    // The texture set is the terrain's own, not fuzzed: a broken one stops the load.
    static const std::vector<uint8_t> textures = vaq2test::CubeTerrainFiles()[".tex"];
    Resource_NewROMResource("fuzz:cube.tex", static_cast<int32_t>(textures.size()), textures.data());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> files[4];
    size_t at = 0;
    for (auto& file : files) {
        if (size - at < 4) return 0;
        const uint32_t length = ReadU32(data + at);
        at += 4;
        if (length > size - at) return 0;
        file.assign(data + at, data + at + length);
        at += length;
    }
    if (World_CheckBitmapFile(files[0].data(), static_cast<int64_t>(files[0].size()), 0) ||
        World_CheckBitmapFile(files[1].data(), static_cast<int64_t>(files[1].size()), 1) ||
        World_CheckCubeFiles(files[3].data(), static_cast<int64_t>(files[3].size()), files[2].data(),
                             static_cast<int64_t>(files[2].size())))
        return 0;
    for (int32_t i = 0; i < 4; ++i) {
        const std::string name = std::string("fuzz:cube") + kExtensions[i];
        // A file of no bytes still stands for an empty resource.
        if (files[i].empty()) files[i].push_back(0);
        Resource_NewROMResource(name.c_str(), static_cast<int32_t>(files[i].size()), files[i].data());
    }
    World* world = World_New(100);
    GameMaterial outside{}, solid{};
    World_DefineMaterial(world, 0, &outside);
    World_DefineMaterial(world, 1, &solid);
    World_LoadTerrain(world, "fuzz:cube");
    for (; size - at >= 12; at += 12) {
        const Real64x3 p{static_cast<double>(static_cast<int32_t>(ReadU32(data + at))),
                         static_cast<double>(static_cast<int32_t>(ReadU32(data + at + 4))),
                         static_cast<double>(static_cast<int32_t>(ReadU32(data + at + 8)))};
        GameMaterial* m = nullptr;
        World_GetMaterial(world, &m, &p, 1, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
        if (m != &outside && m != &solid) __builtin_trap();
    }
    World_Delete(world);
    for (const char* extension : kExtensions) Resource_DeleteROMResource((std::string("fuzz:cube") + extension).c_str());
    return 0;
}
