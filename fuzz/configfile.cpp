// Loads arbitrary text as the options file "config.qsc" through the server's
// own road (compiled to bytecode, then run), with every function an options
// file may call registered. Whatever loads must save and load back to the same
// profile names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "fuzz_support.h"
#include "game/config.h"
#include "game/gfxoptions.h"

namespace {

bool Open() {
    fuzzsupport::OpenScriptSystemInScratchDir();
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(0);
    AppContext_SetDraw(0);  // a dedicated server: no display devices are needed
    File_RegisterAlias("SESSION:", "LOCAL:");
    Config_Open();
    GfxOptions_Open();
    return true;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Config_GetNumberOfPlayerProfiles(); ++i) names.emplace_back(Config_GetPlayerProfile(i)->zName);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    if (size > 1 << 16) return 0;
    // Text that looks like a broken resource pack stops the loader by design.
    if (Resource_CheckPack(data, static_cast<int32_t>(size))) return 0;
    File* file = File_New("config.qsc", "w");
    if (!file) std::abort();
    if (size > 0) File_Write(file, data, static_cast<int32_t>(size));
    File_Delete(file);
    Config_Load("LOCAL:config.qsc");
    Script_Remove("config.qsc");
    if (Config_GetNumberOfPlayerProfiles() < 1) std::abort();

    const std::vector<std::string> loaded = Names();
    if (!Config_Save("SESSION:saved.qsc")) std::abort();
    Config_Load("LOCAL:saved.qsc");
    if (Names() != loaded) std::abort();
    Script_Remove("saved.qsc");
    return 0;
}
