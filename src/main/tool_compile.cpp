// vaq2-compile [-o DIR] FILE.qsc...: compiles each script source into its
// bytecode file (FILE.qvm) with the server's own compiler and assembler, so
// that the server, which reads bytecode only, finds every script it needs.
// Without -o the bytecode goes beside the source; with -o DIR it goes to the
// same relative path under DIR (the FILEs are then relative paths without
// ".."), which keeps generated files out of the source tree. Stops at the
// first file that does not compile, with status 1.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/file.h"
#include "foundation/resource.h"
#include "game/library.h"
#include "script/script.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "usage: vaq2-compile [-o DIR] FILE.qsc...\n";

void PrintError(const char* text, void*) {
    const std::string line = text;
    std::fprintf(stderr, "vaq2-compile: %s%s", text, !line.empty() && line.back() == '\n' ? "" : "\n");
}

// Compiles a file in place from within its own directory: the file layer takes
// paths relative to its device, the working directory.
bool CompileInDirectory(const std::string& directory, const std::string& name, const std::string& shown,
                        const std::string& home) {
    if (chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "vaq2-compile: cannot enter the directory of %s\n", shown.c_str());
        return false;
    }
    bool isDone = File_Exists(name.c_str()) != 0;
    if (!isDone) std::fprintf(stderr, "vaq2-compile: %s: no such file\n", shown.c_str());
    if (isDone && !Script_Compile(name.c_str())) {
        std::fprintf(stderr, "vaq2-compile: %s: compilation failed\n", shown.c_str());
        isDone = false;
    }
    if (chdir(home.c_str()) != 0) {
        std::fprintf(stderr, "vaq2-compile: cannot return to %s\n", home.c_str());
        return false;
    }
    return isDone;
}

bool CompileBeside(const std::string& path, const std::string& home) {
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return CompileInDirectory(directory, name, path, home);
}

bool CopyFile(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    out << in.rdbuf();
    out.close();
    return static_cast<bool>(out);
}

// Compiles home/path into outRoot/path's bytecode. The source is copied beside
// the output and compiled there under its relative name (so the bytecode names
// the script as an in-place compile from the data root would); the copy is
// removed afterwards unless a file of that name was there before.
bool CompileInto(const std::string& path, const fs::path& outRoot, const std::string& home) {
    if (!File_IsSafeRelativePath(path.c_str()) || path.empty() || path.find('\\') != std::string::npos) {
        std::fprintf(stderr, "vaq2-compile: %s: with -o, a FILE is a relative path without \"..\"\n", path.c_str());
        return false;
    }
    const fs::path source = fs::path(home) / path;
    if (!fs::is_regular_file(source)) {
        std::fprintf(stderr, "vaq2-compile: %s: no such file\n", path.c_str());
        return false;
    }
    const fs::path copy = outRoot / path;
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "vaq2-compile: cannot create the directory of %s\n", copy.string().c_str());
        return false;
    }
    if (fs::exists(copy) && fs::equivalent(copy, source, ec))
        return CompileInDirectory(outRoot.string(), path, path, home);
    const bool isKept = fs::exists(copy);
    if (!CopyFile(source, copy)) {
        std::fprintf(stderr, "vaq2-compile: cannot write %s\n", copy.string().c_str());
        return false;
    }
    const bool isDone = CompileInDirectory(outRoot.string(), path, path, home);
    if (!isKept) fs::remove(copy, ec);
    return isDone;
}

// Closes the system from a scratch directory, where the warning log is
// written at close, and shows the log's lines on standard error: a tool run
// leaves no file behind in the directory it was run from.
void CloseAndShowWarnings(const std::string& home) {
    std::string scratch = (fs::temp_directory_path() / "vaq2-compile-XXXXXX").string();
    const bool isScratch = mkdtemp(scratch.data()) != nullptr && chdir(scratch.c_str()) == 0;
    C_Close();
    if (!isScratch) return;
    std::ifstream log(fs::path(scratch) / "warninglog.txt", std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) std::fprintf(stderr, "vaq2-compile: warning: %s\n", line.c_str());
    }
    log.close();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (chdir(home.c_str()) != 0) std::fprintf(stderr, "vaq2-compile: cannot return to %s\n", home.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string outRoot;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-o") == 0) {
        if (argc < 3 || !*argv[2]) {
            std::fputs(kUsage, stderr);
            return 1;
        }
        outRoot = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        std::fprintf(stderr, "vaq2-compile: cannot read the working directory\n");
        return 1;
    }
    const std::string home = cwd;
    fs::path outPath;
    if (!outRoot.empty()) {
        std::error_code ec;
        outPath = fs::absolute(outRoot, ec);
        fs::create_directories(outPath, ec);
        if (ec || !fs::is_directory(outPath)) {
            std::fprintf(stderr, "vaq2-compile: cannot create the output directory %s\n", outRoot.c_str());
            return 1;
        }
    }
    C_Open();
    Script_SetErrorCallback(PrintError, nullptr);
    int status = 0;
    for (int i = first; i < argc && status == 0; ++i) {
        const bool isDone = outRoot.empty() ? CompileBeside(argv[i], home) : CompileInto(argv[i], outPath, home);
        if (!isDone) status = 1;
    }
    CloseAndShowWarnings(home);
    return status;
}
