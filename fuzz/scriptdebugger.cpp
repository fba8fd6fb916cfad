// Each line of the input (split at line feeds) typed into the script
// debugger's console: ls, inspect, set, eval, watch and unwatch over a few
// variables of each value type, with the watch console redrawn after each.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "script/expression.h"
#include "script/script.h"
#include "script/scriptdebugger.h"

namespace {

int32_t g_int = 0;
double g_real = 0.0;
char g_text[32] = {};

void OpenOnce() {
    static bool isOpen = false;
    if (isOpen) return;
    isOpen = true;
    DebugConsole_Open();
    DebugConsoleCommand_Open();
    Script_Open();
    Script_RegisterInt("fuzzInt", &g_int);
    Script_RegisterFloat("fuzzReal", &g_real);
    Script_RegisterString("fuzzText", g_text, sizeof g_text);
    Script_RegisterConst("FUZZ_CONST", 3);
    ScriptDebugger_Open();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OpenOnce();
    Expression_SetStepBudget(20000);
    DebugConsole_PushActiveConsole(ScriptDebugger_GetConsoleID());
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        DebugConsoleCommand_Parse(input.substr(start, end - start).c_str());
        ScriptDebugger_UpdateWatchConsole();
        start = end + 1;
    }
    DebugConsoleCommand_Parse("unwatch");
    DebugConsole_PopActiveConsole();
    Expression_SetStepBudget(0);
    return 0;
}
