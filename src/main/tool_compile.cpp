// vaq2-compile FILE.qsc...: compiles each script source into the bytecode
// file beside it (FILE.qvm), with the server's own compiler and assembler, so
// that the server, which reads bytecode only, finds every script it needs.
// Stops at the first file that does not compile, with status 1.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/file.h"
#include "foundation/resource.h"
#include "game/library.h"
#include "script/script.h"

namespace {

void PrintError(const char* text, void*) {
    const std::string line = text;
    std::fprintf(stderr, "vaq2-compile: %s%s", text, !line.empty() && line.back() == '\n' ? "" : "\n");
}

// Compiles one file from within its own directory: the file layer takes
// paths relative to its device, the working directory.
bool CompileOne(const std::string& path, const std::string& home) {
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "vaq2-compile: cannot enter the directory of %s\n", path.c_str());
        return false;
    }
    bool isDone = File_Exists(name.c_str()) != 0;
    if (!isDone) std::fprintf(stderr, "vaq2-compile: %s: no such file\n", path.c_str());
    if (isDone && !Script_Compile(name.c_str())) {
        std::fprintf(stderr, "vaq2-compile: %s: compilation failed\n", path.c_str());
        isDone = false;
    }
    if (chdir(home.c_str()) != 0) {
        std::fprintf(stderr, "vaq2-compile: cannot return to %s\n", home.c_str());
        return false;
    }
    return isDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vaq2-compile FILE.qsc...\n");
        return 1;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::fprintf(stderr, "vaq2-compile: cannot read the working directory\n");
        return 1;
    }
    const std::string home = cwd;
    C_Open();
    Script_SetErrorCallback(PrintError, nullptr);
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i)
        if (!CompileOne(argv[i], home)) status = 1;
    C_Close();
    return status;
}
