// The compile tool and the build step that compiles the sample data with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "script/script.h"

namespace {

const std::string kData = std::string(VAQ2_SOURCE_DIR) + "/data";
const std::string kTool = std::string(VAQ2_BINARY_DIR) + "/vaq2-compile";

time_t ModificationTime(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Runs the tool with the arguments; its exit status, stderr into errorText.
int RunTool(const std::string& arguments, const vaq2test::TempDir& dir, std::string* errorText) {
    const std::string errorFile = dir.file("stderr.txt");
    const int status = std::system((kTool + " " + arguments + " 2>" + errorFile).c_str());
    *errorText = vaq2test::ReadFile(errorFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DataBytecode, EveryDataScriptHasFreshBytecode) {
    int scripts = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kData)) {
        if (entry.path().extension() != ".qsc") continue;
        ++scripts;
        std::filesystem::path bytecode = entry.path();
        bytecode.replace_extension(".qvm");
        ASSERT_TRUE(std::filesystem::exists(bytecode)) << bytecode;
        EXPECT_GE(ModificationTime(bytecode.string()), ModificationTime(entry.path().string())) << bytecode;
        EXPECT_EQ(vaq2test::ReadFile(bytecode.string()).substr(0, 4), "VANE") << bytecode;
    }
    EXPECT_GE(scripts, 1);
}

class DataHello : public HeapTest {};

TEST_F(DataHello, RunsInBytecodeOnlyMode) {
    vaq2test::ScopedCwd cwd(kData);
    File_Open();
    Resource_Open();
    Script_Open();
    int32_t answer = 0;
    char greeting[32] = "";
    Script_RegisterInt("helloAnswer", &answer);
    Script_RegisterString("helloGreeting", greeting, sizeof greeting);
    AppContext_SetUseQVMState(1);
    AppContext_SetUseQVMOnly(1);
    Script* script = Script_New("LOCAL:hello.qsc");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->isByteCode, 1);
    EXPECT_STREQ(Script_GetFileInfo(script), "Hello, world!");
    Script_Execute(script);
    Script_Delete(script);
    EXPECT_EQ(answer, 42);
    EXPECT_STREQ(greeting, "Hello, world");
    Script_Close();
    Resource_Close();
    File_Close();
}

TEST(CompileTool, CompilesEachFileAndStopsAtTheFirstFailure) {
    vaq2test::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    vaq2test::WriteFile(dir.file("one.qsc"), "x = 1;\n");
    vaq2test::WriteFile(dir.file("sub/two.qsc"), "y = 2;\n");
    vaq2test::WriteFile(dir.file("bad.qsc"), "x = 1;\ny = (2;\n");
    vaq2test::WriteFile(dir.file("three.qsc"), "z = 3;\n");
    std::string errorText;
    EXPECT_EQ(RunTool(dir.file("one.qsc") + " " + dir.file("sub/two.qsc"), dir, &errorText), 0) << errorText;
    EXPECT_EQ(vaq2test::ReadFile(dir.file("one.qvm")).substr(0, 4), "VANE");
    EXPECT_EQ(vaq2test::ReadFile(dir.file("sub/two.qvm")).substr(0, 4), "VANE");
    EXPECT_FALSE(vaq2test::FileExists(dir.file("one.qas")));

    EXPECT_EQ(RunTool(dir.file("bad.qsc") + " " + dir.file("three.qsc"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("Expected ')' in line 1"), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("bad.qsc: compilation failed"), std::string::npos) << errorText;
    EXPECT_FALSE(vaq2test::FileExists(dir.file("bad.qvm")));
    EXPECT_FALSE(vaq2test::FileExists(dir.file("three.qvm")));

    EXPECT_EQ(RunTool(dir.file("none.qsc"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("none.qsc: no such file"), std::string::npos) << errorText;
    EXPECT_EQ(RunTool("", dir, &errorText), 1);
    EXPECT_NE(errorText.find("usage: vaq2-compile FILE.qsc..."), std::string::npos) << errorText;
}

}  // namespace
