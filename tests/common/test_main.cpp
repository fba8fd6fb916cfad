// Test entry: runs every test with the arithmetic the server runs
// (round toward zero), inside a scratch directory of its own, so logs the
// modules write beside them never land where the program was started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

bool IsDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "internal_run_death_test")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::fesetround(FE_TOWARDZERO);
    // A death test's child runs in its parent's scratch directory; the parent
    // makes it before gtest notes the directory its children start in.
    std::string scratch;
    std::string self;
    if (!IsDeathTestChild(argc, argv)) {
        std::error_code ec;
        self = std::filesystem::absolute(argv[0], ec).string();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaq2-test-XXXXXX";
        if (!ec && mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) {
            scratch = pattern;
            argv[0] = self.data();  // children are started again from here
            // Temporary directories go inside it too: a death test's child
            // ends without running destructors, so what it makes is removed
            // with the parent's scratch directory instead of left in /tmp.
            setenv("TMPDIR", scratch.c_str(), 1);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int result = RUN_ALL_TESTS();
    if (!scratch.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return result;
}
