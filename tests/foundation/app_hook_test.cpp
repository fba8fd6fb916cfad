// The network hooks through which long work in the lower layers lets the layer
// that runs the network service its clients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/app.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"

namespace {

int g_runs = 0;
std::vector<std::string> g_labels;

void CountRun() { ++g_runs; }
void CountWhileLoading(const char* label) { g_labels.emplace_back(label); }

// The hooks are process-wide, so SetUp zeroes the counters and TearDown uninstalls both functions,
// which keeps later tests from calling into them.
class AppNetworkHook : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        g_runs = 0;
        g_labels.clear();
    }
    void TearDown() override {
        App_SetNetworkInterruptFns(nullptr, nullptr);
        HeapTest::TearDown();
    }
};

TEST_F(AppNetworkHook, CallsReachTheInstalledFunctionsAndNothingWithoutThem) {
    // With no functions installed, both calls return without effect; the counts below prove these
    // first calls reached nothing.
    App_RunNetworkInterrupt();
    App_RunNetworkInterruptWhileLoading("x");
    App_SetNetworkInterruptFns(CountRun, CountWhileLoading);
    App_RunNetworkInterrupt();
    App_RunNetworkInterruptWhileLoading("loading");
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_labels, (std::vector<std::string>{"loading"}));
    // Passing null again removes both functions, and the counts stay at one each.
    App_SetNetworkInterruptFns(nullptr, nullptr);
    App_RunNetworkInterrupt();
    App_RunNetworkInterruptWhileLoading("x");
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_labels.size(), 1u);
}

TEST_F(AppNetworkHook, DirectoryListingsServiceTheNetwork) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    vaq2test::WriteFile(dir.file("a.txt"), "a");
    File_Open();
    App_SetNetworkInterruptFns(CountRun, CountWhileLoading);
    // Listing a directory that holds one file calls the while-loading hook exactly once, with the
    // label File_DirList...
    File_DirList("LOCAL:", [](FileDirEntry*, void*) {}, nullptr);
    File_Close();
    EXPECT_EQ(g_labels, (std::vector<std::string>{"File_DirList..."}));
}

}  // namespace
