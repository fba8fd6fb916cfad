// One command line (up to the first NUL) run through the splitter and the
// dispatcher on a small console with console and global commands; the rest of
// the input is printed to the console as raw text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/memory.h"

namespace {

// The one handler behind both registered commands: it prints each argument it gets and then
// "\b\r\n", so the dispatcher's arguments also pass through the console's backspace and
// carriage-return printing.
int32_t Echo(int32_t argc, char** argv, intptr_t) {
    for (int32_t i = 0; i < argc; ++i) {
        DebugConsole_PrintCString(argv[i]);
        DebugConsole_PrintCString("\b\r\n");
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    // The command line ends at the first NUL and the rest follows it, e.g. "ls a\0xy" gives line
    // "ls a" and rest "xy"; with no NUL the whole input is the line and rest is empty, so the +1
    // only applies when a NUL was found.
    const void* split = std::memchr(bytes, 0, size);
    const size_t lineSize = split ? static_cast<size_t>(static_cast<const char*>(split) - bytes) : size;
    const std::string line(bytes, lineSize);
    const std::string rest = lineSize < size ? std::string(bytes + lineSize + 1, size - lineSize - 1) : "";

    // Consoles and commands are opened and registered for every input and removed and closed below
    // in reverse order.
    DebugConsole_Open();
    DebugConsoleCommand_Open();
    const int32_t id = DebugConsole_Alloc("Fuzz", 3);
    DebugConsole_PushActiveConsole(id);
    DebugConsoleCommand_Register("ls", "[pattern]", "List.", Echo, 0);
    DebugConsoleCommand_RegisterGlobal("cls", "", "Clear window.", Echo, 0);
    // The input size's low bit decides whether global commands are forbidden, so "cls" is refused
    // on some inputs and dispatched on others.
    DebugConsoleCommand_ForbidGlobalCommands(static_cast<int32_t>(size & 1));

    char** argv = nullptr;
    const int32_t argc = DebugConsoleCommand_SplitCommandLine(line.c_str(), &argv);
    size_t total = 0;
    for (int32_t i = 0; i < argc; ++i) total += std::strlen(argv[i]);
    // The split arguments, laid end to end, may never hold more characters than the line they came
    // from.
    if (total > line.size()) __builtin_trap();
    Mem_DeAllocFn(argv);

    DebugConsoleCommand_Parse(line.c_str());
    DebugConsole_PrintCString(rest.c_str());
    // The cursor gets coordinates far outside a 3-line console, e.g. size 10 gives (370, 10),
    // before the line is printed again.
    DebugConsole_SetCursor(static_cast<int32_t>(size * 37), static_cast<int32_t>(size));
    DebugConsole_PrintCString(line.c_str());

    DebugConsoleCommand_Remove("ls");
    DebugConsoleCommand_RemoveGlobal("cls");
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(id);
    DebugConsoleCommand_Close();
    DebugConsole_Close();
    return 0;
}
