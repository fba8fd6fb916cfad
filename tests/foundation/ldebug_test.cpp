/*
 * Checks the reporting hooks: errors, warnings and messages reach their hook with a heading, log
 * lines reach theirs with no heading, and errors and failed assertions also call the abort hook.
 * Hooks are installed one by one or all at once through SetAll, and LDebug_Open removes them all.
 * Text longer than the shared buffer is cut inside it. Fatal reports and ProcessAbort end the
 * process with exit code 1 and write the text to standard error even when no hook is set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ldebug.h"

namespace {

// What the hooks saw, copied (the shared buffer is overwritten by the next report).
struct Seen {
    std::vector<std::string> print, log, warning, message;
    int32_t aborts = 0;
};
// The hooks are plain functions with no context, so they record into this global; each test resets
// it before reporting.
Seen g_seen;

void OnPrint(const char* t) { g_seen.print.emplace_back(t); }
void OnLog(const char* t) { g_seen.log.emplace_back(t); }
void OnWarning(const char* t) { g_seen.warning.emplace_back(t); }
void OnMessage(const char* t) { g_seen.message.emplace_back(t); }
void OnAbort() { ++g_seen.aborts; }

// Open comes before the setters because it clears every hook.
void InstallRecorders() {
    g_seen = Seen{};
    LDebug_Open();
    LDebug_SetPrint(OnPrint);
    LDebug_SetLog(OnLog);
    LDebug_SetWarning(OnWarning);
    LDebug_SetMessage(OnMessage);
    LDebug_SetAbort(OnAbort);
}

TEST(LDebug, EachReportHasItsPrefixAndHook) {
    InstallRecorders();
    LDebug_EnableLogging();
    // Errors go to the print hook with the "Fatal error:" heading and then call the abort hook
    // once.
    LDebug_Error("e%d", 1);
    LDebug_Warning("w%s", "2");
    LDebug_Message("m%c", '3');
    LDebug_Log("l%d", 4);
    EXPECT_EQ(g_seen.print, std::vector<std::string>{"Fatal error:\n\ne1"});
    EXPECT_EQ(g_seen.warning, std::vector<std::string>{"Warning:\n\nw2"});
    EXPECT_EQ(g_seen.message, std::vector<std::string>{"Message:\n\nm3"});
    EXPECT_EQ(g_seen.log, std::vector<std::string>{"l4"});
    EXPECT_EQ(g_seen.aborts, 1);
    EXPECT_EQ(LDebug_GetAbort(), &OnAbort);
}

TEST(LDebug, LogNeedsTheSwitchAndAHook) {
    InstallRecorders();
    // Logging is off after Open, so nothing reaches the log hook; later the hook is removed, and
    // logging still writes nothing.
    LDebug_Log("off");
    EXPECT_TRUE(g_seen.log.empty());
    LDebug_EnableLogging();
    LDebug_SetLog(nullptr);
    LDebug_Log("no hook");
    EXPECT_TRUE(g_seen.log.empty());
}

TEST(LDebug, OpenClearsEveryHook) {
    InstallRecorders();
    LDebug_Open();
    // The shared buffer keeps this text, so without hooks these reports do not write into it.
    std::strcpy(LDebug_GetTextBuffer(), "untouched");
    LDebug_Warning("w");
    LDebug_Message("m");
    LDebug_Log("l");
    EXPECT_STREQ(LDebug_GetTextBuffer(), "untouched");
    // Without an abort hook LDebug_Error returns to the caller.
    LDebug_Error("returns without hooks");
    EXPECT_EQ(g_seen.aborts, 0);
    EXPECT_TRUE(g_seen.print.empty());
}

TEST(LDebug, SetAllInstallsOneTextHookEverywhere) {
    g_seen = Seen{};
    LDebug_Open();
    // One text hook receives all four kinds, each with its own heading, and log lines still need
    // logging enabled.
    LDebug_SetAll(OnPrint, OnAbort);
    LDebug_EnableLogging();
    LDebug_Warning("a");
    LDebug_Message("b");
    LDebug_Log("c");
    LDebug_Error("d");
    EXPECT_EQ(g_seen.print, (std::vector<std::string>{"Warning:\n\na", "Message:\n\nb", "c", "Fatal error:\n\nd"}));
    EXPECT_EQ(g_seen.aborts, 1);
}

TEST(LDebug, OverLongReportIsCutInsideTheBuffer) {
    InstallRecorders();
    const std::string longText(3 * LDEBUG_BUFFER_SIZE, 'x');
    LDebug_Warning("%s", longText.c_str());
    ASSERT_EQ(g_seen.warning.size(), 1u);
    // The report is cut to LDEBUG_BUFFER_SIZE - 1 characters, leaving room for the terminator, and
    // its heading stays at the start.
    EXPECT_EQ(g_seen.warning[0].size(), static_cast<size_t>(LDEBUG_BUFFER_SIZE - 1));
    EXPECT_EQ(g_seen.warning[0].rfind("Warning:\n\nxxx", 0), 0u);
    // The arguments are file, line, expression text, the continue flag and the quiet flag.
    LDebug_SetupAssert("file.cpp", 12, "a == b", 1, 0);
    LDebug_DoAssert("%s", longText.c_str());
    ASSERT_EQ(g_seen.print.size(), 1u);
    EXPECT_EQ(g_seen.print[0].size(), static_cast<size_t>(LDEBUG_BUFFER_SIZE - 1));
}

// The continue flag keeps the abort hook from being called, and the quiet flag keeps the text from
// being printed; a null format ends the text after the expression line.
TEST(LDebug, AssertionTextAndFlags) {
    struct Case {
        const char* format;  // null: no message
        int32_t isContinue, isQuiet;
        const char* printed;  // null: nothing printed
        int32_t aborts;
    };
    const Case cases[] = {
        {"n=%d", 0, 0, "Assertion failed:\n\nExpression 'a == b' (file.cpp/12).\n\nn=5", 1},
        {nullptr, 0, 0, "Assertion failed:\n\nExpression 'a == b' (file.cpp/12).\n", 1},
        {"n=%d", 1, 0, "Assertion failed:\n\nExpression 'a == b' (file.cpp/12).\n\nn=5", 0},
        {"n=%d", 0, 1, nullptr, 1},
        {"n=%d", 1, 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        InstallRecorders();
        LDebug_SetupAssert("file.cpp", 12, "a == b", c.isContinue, c.isQuiet);
        const char* format = c.format;
        LDebug_DoAssert(format, 5);
        if (c.printed) {
            EXPECT_EQ(g_seen.print, std::vector<std::string>{c.printed});
        } else {
            EXPECT_TRUE(g_seen.print.empty());
        }
        EXPECT_EQ(g_seen.aborts, c.aborts);
    }
}

TEST(LDebug, FatalEndsTheProcessEvenWithoutHooks) {
    LDebug_Open();
    // EXPECT_EXIT matches the pattern against standard error, so the text is written there without
    // a print hook, and a returning abort hook does not stop the exit.
    EXPECT_EXIT(LDebug_Fatal("no hooks %d", 7), testing::ExitedWithCode(1), "Fatal error:\n\nno hooks 7");
    InstallRecorders();  // an abort hook that returns
    EXPECT_EXIT(LDebug_Fatal("hook returned"), testing::ExitedWithCode(1), "Fatal error:\n\nhook returned");
}

// Without hooks LDebug_Error returns after writing its text, and ProcessAbort then ends the
// process with code 1.
TEST(LDebug, ErrorThenProcessAbortWithoutHooks) {
    LDebug_Open();
    EXPECT_EXIT(
        {
            LDebug_Error("plain %s", "error");
            LDebug_ProcessAbort();
        },
        testing::ExitedWithCode(1), "Fatal error:\n\nplain error");
}

}  // namespace
