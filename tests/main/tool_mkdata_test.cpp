// The data tool that makes the sample data's binary files from their text
// descriptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/test_support.h"

namespace {

const std::string kData = std::string(VAQ2_SOURCE_DIR) + "/data";
const std::string kTool = std::string(VAQ2_BINARY_DIR) + "/vaq2-mkdata";

// Runs the tool with the arguments; its exit status, stderr into errorText.
int RunMkData(const std::string& arguments, const vaq2test::TempDir& dir, std::string* errorText) {
    const std::string errorFile = dir.file("stderr.txt");
    const int status = std::system((kTool + " " + arguments + " 2>" + errorFile).c_str());
    *errorText = vaq2test::ReadFile(errorFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two runs give the same bytes, which are those of the build's data root.
TEST(MkDataTool, EveryRunWritesTheSameBytes) {
    vaq2test::TempDir dir;
    std::string errorText;
    for (const char* rel : {"common/models/common.res", "common/common.mtp", "anims/idle.iff"}) {
        const std::string description = kData + "/" + rel + ".desc";
        ASSERT_EQ(RunMkData("-o " + dir.file("one/out") + " " + description, dir, &errorText), 0) << errorText;
        ASSERT_EQ(RunMkData("-o " + dir.file("two/out") + " " + description, dir, &errorText), 0) << errorText;
        const std::string first = vaq2test::ReadFile(dir.file("one/out"));
        EXPECT_FALSE(first.empty()) << rel;
        EXPECT_EQ(first, vaq2test::ReadFile(dir.file("two/out"))) << rel;
        EXPECT_EQ(first, vaq2test::ReadFile(vaq2test::DataRoot() + "/" + rel)) << rel;
        EXPECT_FALSE(vaq2test::FileExists(dir.file("one/out.tmp")));
    }
}

// A fault names the description and the line, exits 1 and writes nothing:
// a file already there stays as it was.
TEST(MkDataTool, AFaultWritesNothing) {
    vaq2test::TempDir dir;
    vaq2test::WriteFile(dir.file("bad.mtp.desc"), "package\nmodel box\nvirtual v crate\n");
    vaq2test::WriteFile(dir.file("old.mtp"), "old");
    std::string errorText;
    EXPECT_EQ(RunMkData("-o " + dir.file("new.mtp") + " " + dir.file("bad.mtp.desc"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("vaq2-mkdata: " + dir.file("bad.mtp.desc") + ":3: the package has no model \"crate\""),
              std::string::npos)
        << errorText;
    EXPECT_FALSE(vaq2test::FileExists(dir.file("new.mtp")));
    EXPECT_FALSE(vaq2test::FileExists(dir.file("new.mtp.tmp")));
    EXPECT_EQ(RunMkData("-o " + dir.file("old.mtp") + " " + dir.file("bad.mtp.desc"), dir, &errorText), 1);
    EXPECT_EQ(vaq2test::ReadFile(dir.file("old.mtp")), "old");

    EXPECT_EQ(RunMkData("-o " + dir.file("x") + " " + dir.file("none.desc"), dir, &errorText), 1);
    EXPECT_NE(errorText.find("none.desc: cannot be read"), std::string::npos) << errorText;
    for (const std::string& arguments : {std::string(), "-o " + dir.file("x"), dir.file("x") + " " +
                                                                                    dir.file("bad.mtp.desc")}) {
        EXPECT_EQ(RunMkData(arguments, dir, &errorText), 1) << arguments;
        EXPECT_NE(errorText.find("usage: vaq2-mkdata -o OUT DESCRIPTION"), std::string::npos) << errorText;
    }
}

}  // namespace
