// Forest data files on arbitrary bytes: the header check and the record
// reader, then the trees that load planted as a forest (the square's side
// from the input's last byte), its BSP tree built and searched by a trace, a
// line of sight and a ground probe across it. The walks must stay inside
// their stack and every tree of the tree must be one of the forest's.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/forest_world.h"
#include "fuzz_seeds.h"
#include "world/worldquery.h"

namespace {

vaq2test::ForestWorld& Woods() {
    static vaq2test::ForestWorld* w = new vaq2test::ForestWorld();
    return *w;
}

int32_t CountNodes(const Forest* f, const ForestBSPNode* node, int32_t depth) {
    if (!node) return 0;
    if (depth >= f->nMaxDepth) __builtin_trap();
    if (node->ptTree < f->ptTrees || node->ptTree >= f->ptTrees + f->nTrees) __builtin_trap();
    return 1 + CountNodes(f, node->ptLower, depth + 1) + CountNodes(f, node->ptUpper, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<ForestFileRecord> trees = MkForest_Scatter(40, 40 * 4096.0f, 3, 0.0f);
    trees[3].afAngles[2] = 1.0f;
    trees[5].vScale = Real32x3{2.0f, 0.5f, 1.0f};
    std::vector<uint8_t> old;
    const std::string banner = Forest_azFileHeader[FORESTFILE_VERSION_21];
    for (int32_t k = 0; k < 4; ++k) old.push_back(static_cast<uint8_t>(banner.size() >> (8 * k)));
    for (const char c : banner) old.push_back(static_cast<uint8_t>(c));
    old.resize(old.size() + 2 * FORESTFILE_RECORD_21);
    fuzzsupport::SeedCorpus(argc, argv, {{"forest30.dat", MkForest_Write(trees)}, {"forest21.dat", old}});
    Woods();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    image.push_back(0);  // as the file layer loads it
    ForestFileInfo info{};
    if (ForestFile_Scan(image.data(), static_cast<int64_t>(size), &info) != FORESTFILE_SCAN_OK) return 0;
    if (info.nRecordOffset + info.nRecords * info.nRecordSize > static_cast<int64_t>(size)) __builtin_trap();
    for (int64_t i = 0; i < info.nRecords && i < 4; ++i) {
        ForestFileRecord r;
        if (ForestFile_ReadRecord(image.data(), &info, i, &r) && !std::isfinite(r.vPosition.x)) __builtin_trap();
    }
    vaq2test::ForestWorld& w = Woods();
    const float area = size ? 1.0f + data[size - 1] : 100.0f;
    Forest* f = w.Plant(image.data(), static_cast<int64_t>(size), 1 << 16, area);
    if (f->nTrees > 0 && f->ptBSPRoot && CountNodes(f, f->ptBSPRoot, 0) != f->nTrees) __builtin_trap();

    const double half = area * 2048.0;
    const Real64x3 a{-half, -half * 0.3, 4096.0}, b{half, half * 0.7, 4096.0};
    TraceLinesResult result;
    World_TraceLines(w.ptWorld, &result, &a, &b, 1, QTASK_EVENT_NULL, nullptr, Forest_GetQTaskGroup());
    if (result.isHit && result.ptHitObject != w.ptForest) __builtin_trap();
    World_LineOfSight(w.ptWorld, &b, &a, QTASK_EVENT_NULL, nullptr, Forest_GetQTaskGroup(), 0xFFFFFFFF, nullptr);
    const Real64x3 top{half * 0.1, -half * 0.2, 40 * 4096.0};
    const double down = -80 * 4096.0;
    World_GetNextZ(w.ptWorld, &result, &top, 1, &down, QTASK_EVENT_NULL, nullptr, Forest_GetQTaskGroup());
    if (result.isHit && result.ptHitObject != w.ptForest) __builtin_trap();
    return 0;
}
