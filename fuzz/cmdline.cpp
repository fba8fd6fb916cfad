// The command-line scanner and the shell's options on arbitrary lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/app.h"
#include "foundation/pc_appcontext.h"

namespace {
void Sink(const char* value) {
    // Touch the whole value: it must be terminated inside the scanner's buffer.
    volatile size_t n = std::strlen(value);
    (void)n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First line: the option name; the rest: the command line.
    std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string option = cut == std::string::npos ? std::string("Port") : input.substr(0, cut);
    const std::string line = cut == std::string::npos ? input : input.substr(cut + 1);

    AppMain_FindPrefix(line.c_str(), option.c_str(), Sink);

    const char* argv[] = {"vaq2server", line.c_str()};
    AppMain_JoinCmdLine(2, argv);
    AppMain_SetDefaults();
    AppMain_ScanOptions();
    (void)AppMain_ReadDecimal(line.c_str());

    std::string copy = line;
    (void)GetFilenameFromCommandLine(copy.data());
    return 0;
}
