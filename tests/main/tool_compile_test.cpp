// The compile tool and the build step that makes the server's data root with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "mkdata/mkdesc.h"
#include "script/script.h"

namespace {

// Every expected entry of the first test comes from walking this source data directory.
const std::string kData = std::string(VAQ2_SOURCE_DIR) + "/data";
// The built data root that the first test compares against data/ and that DataHello runs from.
const std::string kDataRoot = vaq2test::DataRoot();
const std::string kTool = std::string(VAQ2_BINARY_DIR) + "/vaq2-compile";

// A failed stat gives 0, so an unreadable file compares as the oldest.
time_t ModificationTime(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Runs the tool with the arguments; its exit status, stderr into errorText.
int RunTool(const std::string& arguments, const vaq2test::TempDir& dir, std::string* errorText) {
    // The shell's 2> truncates the file, so errorText holds only this run's messages.
    const std::string errorFile = dir.file("stderr.txt");
    // The shell splits the argument string on blanks, so each blank-separated word reaches the
    // tool as one argument.
    const int status = std::system((kTool + " " + arguments + " 2>" + errorFile).c_str());
    *errorText = vaq2test::ReadFile(errorFile);
    // The wait status that system returns is decoded; a tool ended by a signal gives -1, which
    // matches neither 0 nor 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The data root holds exactly what data/ gives: each script's fresh bytecode at
// its relative path, each pack manifest's pack, each data file its description
// gives, each other file but a pack's inputs copied; no bytecode is written
// into data/.
TEST(DataRoot, HoldsTheCompiledScriptsAndCopiedFilesOfTheSampleData) {
    namespace fs = std::filesystem;
    // Every relative path the root must hold; the set is compared with the root's real files at
    // the end, so both missing and extra files fail.
    std::set<std::string> expected;
    // Counted so that a walk that found no scripts fails instead of passing with nothing checked.
    int scripts = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kData)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), kData);
        const std::string name = rel.filename().string();
        // Hidden files, bytecode and assembly already lying in data/, and the warning log are not
        // carried into the root.
        if (name[0] == '.' || rel.extension() == ".qvm" || rel.extension() == ".qas" || name == "warninglog.txt")
            continue;
        // Glyph tables and sprite descriptions are read into their packs only.
        if (rel.extension() == ".glyphs" || rel.extension() == ".sprite") continue;
        // Each script gives bytecode at the same relative path; for example, sub/a.qsc gives
        // sub/a.qvm.
        if (rel.extension() == ".qsc") {
            ++scripts;
            fs::path bytecode = rel;
            bytecode.replace_extension(".qvm");
            expected.insert(bytecode.string());
            const std::string built = kDataRoot + "/" + bytecode.string();
            // ASSERT stops here, so the time and magic checks never run on a missing file.
            ASSERT_TRUE(fs::exists(built)) << built;
            // The bytecode must be at least as new as its source, so a stale compile fails.
            EXPECT_GE(ModificationTime(built), ModificationTime(entry.path().string())) << built;
            // The first four bytes are the bytecode magic.
            EXPECT_EQ(vaq2test::ReadFile(built).substr(0, 4), "VANE") << built;
        } else if (rel.extension() == ".pack") {
            // A resource pack's manifest gives the pack, a TVF container of type "IRES".
            fs::path pack = rel;
            // For example, models/x.pack gives models/x.res.
            pack.replace_extension(".res");
            expected.insert(pack.string());
            const std::string image = vaq2test::ReadFile(kDataRoot + "/" + pack.string());
            // Twenty bytes let both four-byte reads, at 0 and at 16, stay inside the image.
            ASSERT_GE(image.size(), 20u) << pack;
            EXPECT_EQ(image.substr(0, 4), "TVFF") << pack;
            EXPECT_EQ(image.substr(16, 4), "IRES") << pack;
        } else if (rel.extension() == ".desc") {
            // A data file's description gives the file (X.desc gives X), the bytes it builds.
            fs::path made = rel;
            // With no argument, only the last extension is dropped: common/common.mtp.desc gives
            // common/common.mtp.
            made.replace_extension();
            expected.insert(made.string());
            std::vector<uint8_t> image;
            std::string error;
            // The description is rebuilt in-process under its relative name, and the root's file
            // must match it byte for byte.
            ASSERT_TRUE(MkDesc_Build(rel.string(), vaq2test::ReadFile(entry.path().string()), &image, &error))
                << error;
            EXPECT_EQ(vaq2test::ReadFile(kDataRoot + "/" + made.string()), std::string(image.begin(), image.end()))
                << made;
        } else {
            // Every other file must be copied unchanged.
            expected.insert(rel.string());
            EXPECT_EQ(vaq2test::ReadFile(kDataRoot + "/" + rel.string()), vaq2test::ReadFile(entry.path().string()))
                << rel;
        }
    }
    EXPECT_GE(scripts, 1);
    // Every regular file under the root, relative to it.
    std::set<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(kDataRoot))
        if (entry.is_regular_file()) present.insert(fs::relative(entry.path(), kDataRoot).string());
    EXPECT_EQ(present, expected);
}

// The build's last data step: files the sources no longer give leave the data
// root, with the directories they leave empty; listed files stay.
TEST(DataRoot, StaleFilesAndTheirEmptyDirectoriesAreRemoved) {
    vaq2test::TempDir dir;
    const std::string root = dir.file("root");
    for (const char* f : {"keep.qvm", "sub/keep.txt", "gone.qvm", "old/deeper/gone.qvm", "sub/gone.qvm"})
        vaq2test::WriteFile(root + "/" + f, "x");
    // The value is a CMake list (semicolon-separated) of the relative paths to keep.
    vaq2test::WriteFile(dir.file("list.cmake"), "set(VAQ2_DATA_EXPECTED \"keep.qvm;sub/keep.txt\")\n");
    // The prune script runs in CMake's script mode with the root and list passed as -D variables;
    // its combined output is shown if it fails.
    const std::string command = std::string(VAQ2_CMAKE_COMMAND) + " -DVAQ2_DATA_ROOT=" + root +
                                " -DVAQ2_DATA_LIST=" + dir.file("list.cmake") + " -P " + VAQ2_SOURCE_DIR +
                                "/cmake/PruneDataRoot.cmake >" + dir.file("out.txt") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << vaq2test::ReadFile(dir.file("out.txt"));
    std::set<std::string> present;
    // Directories are listed too. "sub" still holds keep.txt and stays, while old/deeper and then
    // old are left empty and must be gone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        present.insert(std::filesystem::relative(entry.path(), root).string());
    EXPECT_EQ(present, (std::set<std::string>{"keep.qvm", "sub", "sub/keep.txt"}));
}

class DataHello : public HeapTest {};

TEST_F(DataHello, RunsInBytecodeOnlyMode) {
    // The script is opened while the data root is the working directory.
    vaq2test::ScopedCwd cwd(kDataRoot);
    // Opened as File, Resource, Script, and closed in reverse order at the end.
    File_Open();
    Resource_Open();
    Script_Open();
    int32_t answer = 0;
    char greeting[32] = "";
    // The variables are registered before loading, and the buffer size bounds what the script may
    // write into greeting.
    Script_RegisterInt("helloAnswer", &answer);
    Script_RegisterString("helloGreeting", greeting, sizeof greeting);
    // With bytecode-only mode on, Script_New must load bytecode even though it is given the .qsc
    // name, as the isByteCode check requires.
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(1);
    Script* script = Script_New("LOCAL:hello.qsc");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->isByteCode, 1);
    EXPECT_STREQ(Script_GetFileInfo(script), "Hello, world!");
    Script_Execute(script);
    Script_Delete(script);
    // These values are written only by executing the script; note that the greeting lacks the "!"
    // of the file info.
    EXPECT_EQ(answer, 42);
    EXPECT_STREQ(greeting, "Hello, world");
    Script_Close();
    Resource_Close();
    File_Close();
}

TEST(CompileTool, CompilesEachFileAndStopsAtTheFirstFailure) {
    vaq2test::TempDir dir;
    // The subdirectory is made explicitly before two.qsc is written into it.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    vaq2test::WriteFile(dir.file("one.qsc"), "x = 1;\n");
    vaq2test::WriteFile(dir.file("sub/two.qsc"), "y = 2;\n");
    vaq2test::WriteFile(dir.file("bad.qsc"), "x = 1;\ny = (2;\n");
    vaq2test::WriteFile(dir.file("three.qsc"), "z = 3;\n");
    std::string errorText;
    // Without -o, each .qvm is written next to its source.
    EXPECT_EQ(RunTool(dir.file("one.qsc") + " " + dir.file("sub/two.qsc"), dir, &errorText), 0) << errorText;
    EXPECT_EQ(vaq2test::ReadFile(dir.file("one.qvm")).substr(0, 4), "VANE");
    EXPECT_EQ(vaq2test::ReadFile(dir.file("sub/two.qvm")).substr(0, 4), "VANE");
    // No assembly listing is left beside the source.
    EXPECT_FALSE(vaq2test::FileExists(dir.file("one.qas")));

    // bad.qsc comes first, so the missing three.qvm shows the tool stops at the first failure.
    EXPECT_EQ(RunTool(dir.file("bad.qsc") + " " + dir.file("three.qsc"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("Expected ')' in line 1"), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("bad.qsc: compilation failed"), std::string::npos) << errorText;
    // No partial bytecode is left for the failing file.
    EXPECT_FALSE(vaq2test::FileExists(dir.file("bad.qvm")));
    EXPECT_FALSE(vaq2test::FileExists(dir.file("three.qvm")));

    // Each usage case must exit 1: no arguments, -o with no directory, and -o with a directory but
    // no file.
    EXPECT_EQ(RunTool(dir.file("none.qsc"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("none.qsc: no such file"), std::string::npos) << errorText;
    EXPECT_EQ(RunTool("", dir, &errorText), 1);
    EXPECT_NE(errorText.find("usage: vaq2-compile [-o DIR] FILE.qsc..."), std::string::npos) << errorText;
    EXPECT_EQ(RunTool("-o", dir, &errorText), 1);
    EXPECT_NE(errorText.find("usage:"), std::string::npos) << errorText;
    EXPECT_EQ(RunTool("-o " + dir.file("out"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("usage:"), std::string::npos) << errorText;
}

// With -o the bytecode goes to the same relative path under the output
// directory; the source's directory gets nothing, and a path that could leave
// the output directory is refused.
TEST(CompileTool, OutputDirectoryKeepsTheRelativeLayout) {
    vaq2test::TempDir src;
    vaq2test::TempDir out;
    vaq2test::WriteFile(src.file("one.qsc"), "x = 1;\n");
    vaq2test::WriteFile(src.file("sub/deeper/two.qsc"), "y = 2;\n");
    vaq2test::WriteFile(src.file("bad.qsc"), "y = (2;\n");
    std::string errorText;
    {
        // The cwd is set so the files can be given as relative paths, which -o requires.
        vaq2test::ScopedCwd cwd(src.path());
        // The stderr file lives in out's temp dir, outside both root and src, so it shows up in
        // neither listing.
        EXPECT_EQ(RunTool("-o " + out.file("root") + " one.qsc sub/deeper/two.qsc", out, &errorText), 0)
            << errorText;
    }
    EXPECT_EQ(vaq2test::ReadFile(out.file("root/one.qvm")).substr(0, 4), "VANE");
    EXPECT_EQ(vaq2test::ReadFile(out.file("root/sub/deeper/two.qvm")).substr(0, 4), "VANE");
    // Only the bytecode: no source copy, assembly or temporary file stays.
    std::set<std::string> written;
    // Only regular files under the output root are listed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.file("root")))
        if (entry.is_regular_file()) written.insert(std::filesystem::relative(entry.path(), out.file("root")).string());
    EXPECT_EQ(written, (std::set<std::string>{"one.qvm", "sub/deeper/two.qvm"}));
    std::set<std::string> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src.path()))
        if (entry.is_regular_file()) sources.insert(std::filesystem::relative(entry.path(), src.path()).string());
    // The source tree is unchanged: nothing was written next to the sources.
    EXPECT_EQ(sources, (std::set<std::string>{"one.qsc", "sub/deeper/two.qsc", "bad.qsc"}));

    // The same bytecode as an in-place compile of the same relative name.
    {
        vaq2test::ScopedCwd cwd(src.path());
        // An in-place compile writes src/sub/deeper/two.qvm; equal bytes show the output place
        // does not change the bytecode.
        EXPECT_EQ(RunTool("sub/deeper/two.qsc", out, &errorText), 0) << errorText;
    }
    EXPECT_EQ(vaq2test::ReadFile(out.file("root/sub/deeper/two.qvm")),
              vaq2test::ReadFile(src.file("sub/deeper/two.qvm")));

    // A FILE argument and a fragment its stderr must contain.
    struct Refused {
        std::string file;
        std::string message;
    };
    // The absolute path and both ".." forms are refused even though they name existing files; the
    // missing file and the failing compile also exit 1.
    const Refused refused[] = {
        {src.file("one.qsc"), "a FILE is a relative path without \"..\""},
        {"../" + std::filesystem::path(src.path()).filename().string() + "/one.qsc", "relative path without"},
        {"sub/../one.qsc", "relative path without"},
        {"none.qsc", "none.qsc: no such file"},
        {"bad.qsc", "bad.qsc: compilation failed"},
    };
    for (const Refused& r : refused) {
        vaq2test::ScopedCwd cwd(src.path());
        EXPECT_EQ(RunTool("-o " + out.file("root") + " " + r.file, out, &errorText), 1) << r.file;
        EXPECT_NE(errorText.find(r.message), std::string::npos) << r.file << ": " << errorText;
    }
    // The failing compile leaves neither bytecode nor a source copy in the output root.
    EXPECT_FALSE(vaq2test::FileExists(out.file("root/bad.qvm")));
    EXPECT_FALSE(vaq2test::FileExists(out.file("root/bad.qsc")));
}

}  // namespace
