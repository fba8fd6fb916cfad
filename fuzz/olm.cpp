// Lightmap list files (".olm") on arbitrary bytes, read for a fixed mesh of
// three lightmaps: a list comes back only when every record and texel lies
// inside the input and every size matches the mesh; its texels are then read
// whole and the list freed.
#include <cstdint>
#include <vector>

#include "common/lightmap_mesh.h"
#include "fuzz_seeds.h"
#include "mkdata/olmwriter.h"
#include "presentation/lighting/lightmapinfo.h"

namespace {

vaq2test::LightmapMesh& Mesh() {
    static auto* mesh = new vaq2test::LightmapMesh();
    return *mesh;
}

MkOLMFile Seed(int32_t lightmaps) {
    MkOLMFile f;
    f.nTexels = 23;
    f.nLightTexels = 2;
    f.atLightmaps = {MkOLMLightmap{4, 4, {}}, MkOLMLightmap{2, 2, {}}, MkOLMLightmap{1, 3, {}}};
    f.atLightmaps.resize(static_cast<size_t>(lightmaps));
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    MkOLMFile narrow = Seed(3);
    narrow.atLightmaps[1].nWidth = 1;
    fuzzsupport::SeedCorpus(argc, argv,
                            {{"good.olm", MkOLM_Write(Seed(3))}, {"two.olm", MkOLM_Write(Seed(2))},
                             {"narrow.olm", MkOLM_Write(narrow)}});
    Mesh();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input, so a read past it is caught.
    std::vector<uint8_t> image(data, data + size);
    const vaq2test::LightmapMesh& mesh = Mesh();
    LightmapList* list = LightmapInfo_ParseOLM(image.data(), image.size(), &mesh.tModel);
    if (!list) return 0;
    if (list->nLightmaps != mesh.tData.nLightmaps) __builtin_trap();
    size_t need = LIGHTMAP_FILE_HEADER + LIGHTMAP_FILE_RECORD * static_cast<size_t>(list->nLightmaps);
    uint32_t sum = 0;
    for (int32_t a = 0; a < list->nLightmaps; ++a) {
        const LightmapRecord& r = list->atLightmaps[a];
        if (r.nWidth != mesh.atSizes[a].nWidth || r.nHeight != mesh.atSizes[a].nHeight) __builtin_trap();
        for (int32_t k = 0; k < r.nWidth * r.nHeight; ++k) sum += r.pnTexels[k];
        need += 4u * static_cast<size_t>(r.nWidth) * static_cast<size_t>(r.nHeight);
    }
    if (need > size || list->nTexels < 0 || list->nLightTexels < 0) __builtin_trap();
    LightmapInfo_DeleteLightmapList(list);
    return static_cast<int>(sum & 0);
}
