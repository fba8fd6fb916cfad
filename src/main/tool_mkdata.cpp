// vaq2-mkdata -o OUT DESCRIPTION: writes the data file that a text description
// gives (a model package, a model, an animation or a model archive) with the
// program's own writers, so that sample data is made at build time instead of
// being kept as binaries. The description format is given in mkdata/mkdesc.h.
// Exits 1 with "FILE:LINE: what is wrong" on standard error on any fault, and
// then writes nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "mkdata/mkdesc.h"
#include "mkdata/mkfile.h"

namespace {

constexpr char kUsage[] = "usage: vaq2-mkdata -o OUT DESCRIPTION\n";

int Fail(const std::string& text) {
    std::fprintf(stderr, "vaq2-mkdata: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "-o") {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string out = argv[2];
    const std::string description = argv[3];
    std::string text;
    if (!MkFile_Read(description, &text)) return Fail(description + ": cannot be read");
    std::vector<uint8_t> image;
    std::string error;
    if (!MkDesc_Build(description, text, &image, &error)) return Fail(error);
    const std::string fault = MkFile_WriteReplacing(out, image);
    return fault.empty() ? 0 : Fail(fault);
}
