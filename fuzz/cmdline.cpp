// The command line from outside: the scanner, the joining of several
// arguments (whole arguments only, within 1023 characters), the shell's options
// and the session directory they name, as the start-up binds it to "SESSION:".
// Input: the first line is an option name for the scanner; every further line
// is one argument.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"

namespace {
void Sink(const char* value) {
    // Touch the whole value: it must be terminated inside the scanner's buffer.
    volatile size_t n = std::strlen(value);
    (void)n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Mem_Open();
        File_Open();
        opened = true;
    }
    if (size > 8192) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t cut = input.find('\n', at);
        lines.push_back(input.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (cut == std::string::npos) break;
        at = cut + 1;
    }
    const std::string option = lines.size() > 1 ? lines[0] : std::string("Port");
    const size_t firstArg = lines.size() > 1 ? 1 : 0;

    std::vector<const char*> argv = {"vaq2server"};
    for (size_t i = firstArg; i < lines.size(); ++i) argv.push_back(lines[i].c_str());
    std::string whole;
    for (size_t i = 1; i < argv.size(); ++i) (whole += argv[i]) += ' ';
    AppMain_FindPrefix(whole.c_str(), option.c_str(), Sink);

    AppMain_JoinCmdLine(static_cast<int32_t>(argv.size()), argv.data());
    // The joined line is the first arguments that fit whole, each with its
    // blank; the next one would not have fitted.
    const std::string joined = AppContext_GetCmdLine();
    std::string expected;
    size_t used = 0;
    while (used < argv.size()) {
        const size_t n = std::strlen(argv[used]);
        if (expected.size() + n + 1 > static_cast<size_t>(APP_CMDLINE_SIZE - 1)) break;
        (expected += argv[used]) += ' ';
        ++used;
    }
    if (joined != expected) __builtin_trap();

    AppMain_SetDefaults();
    AppMain_ScanOptions();
    (void)AppMain_ReadDecimal(joined.c_str());

    // The session directory as the start-up binds it; the start refuses it
    // when its path is not safe or holds the alternatives separator ";". A name
    // under it expands within the path limit into the session directory, or to
    // nothing when it would not fit.
    const char* session = AppContext_GetSessionDir();
    if (std::strlen(session) >= static_cast<size_t>(APPCONTEXT_SESSIONDIR_SIZE)) __builtin_trap();
    if (std::strncmp(session, "LOCAL:", 6) != 0) __builtin_trap();
    const char* sessionPath = File_GetRealFilename(session);
    if (File_IsSafeRelativePath(sessionPath) && !std::strchr(sessionPath, ';')) {
        File_RegisterAlias("SESSION:", session);
        char out[FILE_MAX_PATH];
        File_SubstituteAlias(out, "SESSION:config.qsc", 0, 0);
        std::string expanded = std::string(session) + "config.qsc";
        for (char& c : expanded)
            if (c == '\\') c = '/';  // expansion writes either separator as "/"
        const size_t n = std::strlen(out);
        if (n >= static_cast<size_t>(FILE_MAX_PATH)) __builtin_trap();
        if (n && out != expanded) __builtin_trap();
        if (!n && expanded.size() < static_cast<size_t>(FILE_MAX_PATH)) __builtin_trap();
        File_RemoveAlias("SESSION:");
    }

    std::string copy = lines.back();
    (void)GetFilenameFromCommandLine(copy.data());
    return 0;
}
