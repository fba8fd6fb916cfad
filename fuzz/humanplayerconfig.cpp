// Runs arbitrary text through the player tuning's loader on the started
// server's chain, three times: as the values of one tuning item after the
// declaration of all its fields, and as the declaration itself (labels and
// types) before an item with a value for every field. The item's script lines
// then run as the loader runs them; a third load puts the text between the
// brackets of both definition lines (weapon cycle and ammunition limits).
// Text with a call in it is skipped: the reader's nested tasks and some script
// functions are fatal by design, and calls are not what a tuning value holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/qtask.h"
#include "fuzz_support.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayerconfig.h"
#include "script/symbol.h"

namespace {

QTask* g_holder = nullptr;
std::string g_declaration;  // every field's label and type
std::string g_values;       // a value for every field
std::string g_reals;        // the values before the two script lines

bool Open() {
    fuzzsupport::OpenServerChainInScratchDir();
    LDebug_SetWarning([](const char*) {});
    Script_SetWarningCallback([](const char*, void*) {}, nullptr);
    g_holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    if (!g_holder) std::abort();
    const char* const parts[] = {"Right foot",      "Right lower leg", "Right upper leg", "Right hand",
                                 "Right lower arm", "Right upper arm", "Left foot",       "Left lower leg",
                                 "Left upper leg",  "Left hand",       "Left lower arm",  "Left upper arm",
                                 "Upperbody",       "Chest",           "Back",            "Groin",
                                 "Head"};
    const char* const head[] = {"Movement speed scale",         "Forward jump speed (km/h)",
                                "Upward jump speed (km/h)",     "In air control speed (km/h)",
                                "Throwing base velocity (km/h)", "Peek length right/left (m)",
                                "Peek length up from crouch (m)", "Time to reach peek length (s)",
                                "Max damage scale",             "Electric fence damage scale"};
    int32_t n = 0;
    auto real = [&](const std::string& label) {
        g_declaration += ", \"" + label + "\", \"Real32\"";
        g_values += ", " + std::to_string(++n) + ".5";
    };
    for (const char* label : head) real(label);
    for (const char* table : {"SINGLEPLAYER", "MULTIPLAYER"})
        for (const char* part : parts) real(std::string(part) + " damage multiplier " + table);
    g_reals = g_values;
    g_declaration += ", \"Define weapon cycle script\", \"VarString\", \"Define ammo limit script\", \"VarString\"";
    g_values += ", \"1 + 2\", \"\"";
    return true;
}

void Load(const std::string& text) {
    std::filesystem::create_directories("humanplayer");
    std::filesystem::remove("humanplayer/humanplayer.qvm");
    File* file = File_New("humanplayer/humanplayer.qsc", "w");
    if (!file) std::abort();
    File_Write(file, text.data(), int32_t(text.size()));
    File_Delete(file);
    HumanPlayerConfig_LoadSettings(g_holder);
    Script_Remove("humanplayer/humanplayer.qsc");
    Script_isError = 0;
    QTask_DeleteChildren(g_holder);
    HumanPlayerConfig_ptHumanPlayerConfigQTask = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    if (size > 1 << 12) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find('(') != std::string::npos || input.find('\0') != std::string::npos) return 0;
    const std::string declare = "Task_DeclareParameters(\"HumanPlayerConfigItem\"";
    const std::string item = "Task_New(-1, \"HumanPlayerConfigItem\", \"\"";
    Load(declare + g_declaration + ");\n" + item + (input.empty() ? "" : ", ") + input + ");\n");
    Load(declare + (input.empty() ? "" : ", ") + input + ");\n" + item + g_values + ");\n");
    if (input.find('"') != std::string::npos || input.find('\\') != std::string::npos) return 0;
    Load(declare + g_declaration + ");\n" + item + g_reals + ", \"DefineHumanPlayerWeaponCycle(" + input +
         ")\", \"DefineHumanPlayerAmmoLimit(" + input + ")\");\n");
    return 0;
}
