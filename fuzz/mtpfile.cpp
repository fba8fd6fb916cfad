// Model packages on arbitrary bytes. The check must refuse broken input
// without exiting. A package that passes is walked chunk by chunk; when its
// names are plain and it names no animation, it is also loaded, with a sound
// model or shadow-volume file published under every name it lists, and freed.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "fuzz_models.h"
#include "fuzz_seeds.h"
#include "models/mtp.h"
#include "models/mtp_samples.h"

namespace {

// Built on first use and kept for the whole process, since resources are published from these
// bytes.
std::vector<uint8_t>& BoxImage() {
    static std::vector<uint8_t> image = MkModel_Write(vaq2test::BoxModel());
    return image;
}
std::vector<uint8_t>& ShadowImage() {
    static std::vector<uint8_t> image = MkModel_Write(vaq2test::ShadowModel());
    return image;
}

// The names of a name chunk of a checked package.
std::vector<std::string> Names(const void* package, const char (&id)[5]) {
    // Reads a 32-bit count, then that many zero-terminated names stored one after another. It
    // relies on the package check that passed before. A missing chunk gives no names.
    uint32_t size = 0;
    const auto* c = static_cast<const uint8_t*>(MTP_GetChunkData(package, id, &size));
    std::vector<std::string> names;
    if (!c) return names;
    int32_t count;
    // memcpy is used because the chunk data may not be aligned.
    std::memcpy(&count, c, 4);
    const char* name = reinterpret_cast<const char*>(c + 4);
    for (int32_t i = 0; i < count; ++i, name += std::strlen(name) + 1) names.emplace_back(name);
    return names;
}

// Letters, digits, underscore and hyphen only; an empty name is not plain.
bool IsPlain(const std::string& name) {
    if (name.empty()) return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '-') return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

void LoadAndFree(const uint8_t* image, size_t size) {
    const std::vector<std::string> models = Names(image, "MODS"), volumes = Names(image, "SVOL");
    // A package that names any animation is never loaded.
    if (!Names(image, "BANM").empty()) return;
    std::set<std::string> modelNames, volumeNames;
    for (const std::string& n : models) {
        // One name that is not plain stops the load. Names are folded to lower case, so "Box" and
        // "box" count once.
        if (!IsPlain(n)) return;
        modelNames.insert(Lower(n));
    }
    for (const std::string& n : volumes) {
        // A volume whose folded name equals a model's would map to the same file, so such a
        // package is skipped.
        if (!IsPlain(n) || modelNames.count(Lower(n))) return;
        volumeNames.insert(Lower(n));
    }
    std::vector<std::string> published;
    // Only names that were published successfully are recorded, so the cleanup removes just those.
    auto publish = [&](const std::string& name, std::vector<uint8_t>& bytes) {
        if (Resource_NewROMResource(name.c_str(), static_cast<int32_t>(bytes.size()), bytes.data()))
            published.push_back(name);
    };
    // Each model name gets the box model file, and each volume name gets the shadow file.
    for (const std::string& n : modelNames) publish("LOCAL:models/" + n + ".mef", BoxImage());
    for (const std::string& n : volumeNames) publish("LOCAL:models/" + n + ".mef", ShadowImage());
    // A static three-byte archive, so its bytes live past this call.
    static std::vector<uint8_t> archive{'R', 'E', 'S'};
    publish("LOCAL:fuzz/models/pkg.res", archive);
    // The package itself is recorded without checking the publish result.
    Resource_NewROMResource("LOCAL:fuzz/pkg.mtp", static_cast<int32_t>(size), image);
    published.push_back("LOCAL:fuzz/pkg.mtp");

    // The root directory is set before the system is initialised and the package is loaded by
    // name.
    MTP_SetRootDir("LOCAL:fuzz/");
    MTP_InitLODVirModelSystem();
    MTP* package = MTP_Load("pkg");
    // A bounded number of slots: the table holds 600.
    int32_t slots = 0;
    // Asks for at most 100 of the package's virtual models by name.
    for (Node* v = List_First(&package->tVirModels); v && slots < 100; v = Node_Next(v), ++slots)
        MTP_GetLODVirModelExists(reinterpret_cast<VirModel*>(v)->zName);
    MTP_Free(package);
    // Removes every recorded resource so the next input starts empty.
    for (const std::string& name : published) Resource_DeleteROMResource(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<fuzzsupport::Seed> seeds;
    MkPackage p = vaq2test::PackageOf({"box", "crate"});
    p.azVirModels = {"box_1", "box_2", "crate_1", "none"};
    p.atInstances = {{0, {0}}, {8192, {1}}, {1, {}}, {5, {}}};
    p.azTextures = {"wood", "metal"};
    p.azPalettes = {"pal"};
    p.atTextureTable = {{0, -1}, {1, 0}};
    seeds.push_back({"common.mtp", MkPackage_Write(p)});
    p.azShadowVolumes = {"boxshadow"};
    seeds.push_back({"shadow.mtp", MkPackage_Write(p)});
    p.azAnims = {"idle"};
    seeds.push_back({"anims.mtp", MkPackage_Write(p)});
    seeds.push_back({"empty.mtp", MkPackage_Write(MkPackage{})});
    fuzzsupport::SeedCorpus(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::OpenModelModules();
    // The dedicated-server state is set on each input.
    AppContext_SetServerDedicatedState(1);
    if (size > (1u << 24)) return 0;
    uint8_t* image = fuzzsupport::AlignedCopy(data, size);
    (void)MTP_CheckPackageImage(image, size, nullptr, 1);
    if (!MTP_CheckPackageImage(image, size, nullptr, 0)) {
        // Reads the last byte of each listed chunk that is present and non-empty. Each key copy
        // includes the literal's terminator.
        for (const char* id : {"TEXF", "PALF", "MODS", "SVOL", "BANM", "VNAM", "INST", "GTT "}) {
            char key[5];
            std::memcpy(key, id, 5);
            uint32_t chunkSize = 0;
            if (const auto* c = static_cast<const volatile uint8_t*>(MTP_GetChunkData(image, key, &chunkSize)))
                if (chunkSize) (void)c[chunkSize - 1];
        }
        // Loading is tried only after every chunk read above.
        LoadAndFree(image, size);
    }
    Mem_DeAllocFn(image);
    return 0;
}
