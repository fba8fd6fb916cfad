// BSP tree files on arbitrary bytes: a file the checks refuse leaves the tree
// as it was; one they take must answer both line queries without reading
// outside its tables or walking forever.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "mkdata/bspwriter.h"
#include "world/bsp/bsptreedyncubeobj.h"
#include "world/worldquery.h"

namespace {

constexpr Real32x3 kUp{0.0f, 0.0f, 1.0f};

std::vector<uint8_t> TwoFloors() {
    const std::vector<Real32x3> v{{0, 0, 0}, {10000, 0, 0}, {0, 10000, 0}, {0, 0, -500}, {10000, 0, -500},
                                  {0, 10000, -500}};
    return MkBsp_Image(Real64x3{1000, 2000, 3000},
                       {MkBsp_Node(0, 0, 0, 0, 0, 0, {}), MkBsp_Node(0, 2, 0, 1, 2, 1, kUp),
                        MkBsp_Node(0, 0, 3, 4, 5, 2, kUp)},
                       v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv,
                            {{"two_floors.bsp", TwoFloors()},
                             {"empty.bsp", MkBsp_Image(Real64x3{0, 0, 0}, {}, {})}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as a loaded resource holds them: a block of their own, aligned.
    std::vector<uint64_t> block((size + 7) / 8);
    if (size) std::memcpy(block.data(), data, size);
    BspTree tree{};
    if (BspTreeDynCubeObj_LoadImage(&tree, block.data(), size)) {
        if (tree.nNodes || tree.ptNodes || tree.ptVertices) __builtin_trap();
        return 0;
    }
    // Segments through the tree's corners and its origin.
    const Real64x3 o = tree.vOrigin;
    Real64x3 points[4] = {{o.x, o.y, o.z - 1e5}, {o.x, o.y, o.z + 1e5}, {o.x - 1e4, o.y + 3e3, o.z}, {o.x + 1e4, o.y - 3e3, o.z + 10}};
    if (tree.nVertices) {
        const Real32x3& v = tree.ptVertices[tree.nVertices - 1];
        points[3] = Real64x3{o.x + v.x, o.y + v.y, o.z + v.z};
    }
    TraceLinesResult result{};
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) {
            if (a == b) continue;
            BspTreeDynCubeObj_FindLineIntersection1(&tree, &points[a], &points[b], &result);
            BspTreeDynCubeObj_FindLineIntersection2(&tree, &points[a], &points[b], &result);
        }
    BspTreeDynCubeObj_Validate(&tree);
    BspTreeDynCubeObj_Reset(&tree);
    return 0;
}
