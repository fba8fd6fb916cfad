/*
 * Tests the warning log. WarningLog_Warning formats text and WarningLog_RegisterWarning takes it
 * ready-made; both show it through the LDebug warning callback and store each distinct text once,
 * and the stored texts go to warninglog.txt in the working directory when the log closes. Each
 * test runs in a fresh temporary directory, with the modules opened in SetUp and closed in reverse
 * in TearDown. OnWarning records every shown text, "Warning:\n\n" prefix included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/warninglog.h"

namespace {

std::vector<std::string> g_shown;
void OnWarning(const char* text) { g_shown.emplace_back(text); }

// The modules the log stands on, in a fresh working directory.
class WarningLogTest : public testing::Test {
protected:
    void SetUp() override {
        g_shown.clear();
        // The flag outlives a close; each test starts from its initial "off".
        WarningLog_DisplayDuplicateWarnings(0);
        // The callback is installed before the log opens, so everything the log shows reaches
        // OnWarning.
        LDebug_Open();
        LDebug_SetWarning(OnWarning);
        Mem_Open();
        File_Open();
        WarningLog_Open();
    }
    void TearDown() override {
        // The log closes first because it writes its file through the file layer and frees its
        // memory through the memory module.
        WarningLog_Close();
        File_Close();
        Mem_Close();
    }
    std::string LogFile() const { return vaq2test::ReadFile(dir_.file("warninglog.txt")); }

    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

TEST_F(WarningLogTest, SameTextTwiceIsStoredAndWrittenOnce) {
    WarningLog_Warning("Missing texture %s", "a.tga");
    // The same text as the formatted warning: stored and shown only once, so the count and the
    // shown list hold just two.
    WarningLog_RegisterWarning("Missing texture a.tga", 1);
    WarningLog_Warning("Second");
    EXPECT_EQ(WarningLog_GetCount(), 2);
    EXPECT_EQ(g_shown, (std::vector<std::string>{"Warning:\n\nMissing texture a.tga", "Warning:\n\nSecond"}));
    WarningLog_Close();
    // One line per stored text, in first-seen order, each ending in CR LF.
    EXPECT_EQ(LogFile(), "Missing texture a.tga\r\nSecond\r\n");
}

TEST_F(WarningLogTest, NoWarningWritesAnEmptyFile) {
    const int32_t before = Mem_GetCurrentAllocations();
    WarningLog_Close();
    EXPECT_TRUE(vaq2test::FileExists(dir_.file("warninglog.txt")));
    EXPECT_EQ(LogFile(), "");
    EXPECT_LT(Mem_GetCurrentAllocations(), before);  // table and vector freed
}

TEST_F(WarningLogTest, ShowFlagAndRepeats) {
    // A show flag of 0 stores the text without showing it.
    WarningLog_RegisterWarning("quiet one", 0);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(WarningLog_GetCount(), 1);
    WarningLog_RegisterWarning("quiet one", 1);  // a repeat: not shown by default
    EXPECT_TRUE(g_shown.empty());
    WarningLog_DisplayDuplicateWarnings(1);
    // With duplicates displayed, a repeat is shown even when its own flag is 0, and is still
    // stored once.
    WarningLog_RegisterWarning("quiet one", 0);
    EXPECT_EQ(g_shown, std::vector<std::string>{"Warning:\n\nquiet one"});
    EXPECT_EQ(WarningLog_GetCount(), 1);
}

TEST_F(WarningLogTest, WarningAfterCloseIsPassedOnAndNotStored) {
    WarningLog_Close();
    WarningLog_Warning("late %d", 1);
    WarningLog_RegisterWarning("later", 0);
    EXPECT_EQ(g_shown, std::vector<std::string>{"Warning:\n\nlate 1"});
    EXPECT_EQ(WarningLog_GetCount(), 0);
    // The file keeps the contents of the first close; the later warnings add nothing.
    WarningLog_Close();  // a second close writes nothing
    EXPECT_EQ(LogFile(), "");
}

TEST_F(WarningLogTest, TextFromTheReportingBufferIsSafe) {
    LDebug_Warning("inner");
    // The text sits in the LDebug buffer that is also used to format what is shown; the double
    // prefix shows the input was read intact before that buffer was reused.
    WarningLog_RegisterWarning(LDebug_GetTextBuffer(), 1);
    EXPECT_EQ(g_shown.back(), "Warning:\n\nWarning:\n\ninner");
    EXPECT_EQ(WarningLog_GetCount(), 1);
}

TEST_F(WarningLogTest, StoredTextsAreBounded) {
    // Ten more warnings than the limit, each with its own text.
    for (int32_t i = 0; i < WARNINGLOG_MAX_STORED + 10; ++i) WarningLog_Warning("w%d", i);
    EXPECT_EQ(WarningLog_GetCount(), WARNINGLOG_MAX_STORED);
    EXPECT_EQ(g_shown.size(), static_cast<size_t>(WARNINGLOG_MAX_STORED + 10));
    WarningLog_Close();
    const std::string log = LogFile();
    EXPECT_EQ(log.rfind("w0\r\nw1\r\n", 0), 0u);
    EXPECT_NE(log.find("w4095\r\n"), std::string::npos);
    // Only the first WARNINGLOG_MAX_STORED texts are kept, while every warning is still shown; the
    // w4095 and w4096 checks rely on that limit being 4096.
    EXPECT_EQ(log.find("w4096"), std::string::npos);
}

}  // namespace
