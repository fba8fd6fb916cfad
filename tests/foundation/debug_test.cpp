/*
 * Checks how the server's debug hooks behave for the command line set before each Debug_Open.
 * Warnings and messages are written into the LDebug text buffer under a heading, unless the line
 * contains quiet in any letter case, even inside a longer word. Logging never touches the buffer.
 * A fatal error or a failed assertion prints its text and ends the process with status 1, quiet or
 * not.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/app.h"
#include "foundation/debug.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"

namespace {

void OpenWithLine(const char* line) {
    AppContext_SetCmdLine(line);
    Debug_Open();
}

TEST(Debug, WarningsAndMessagesAreFormattedAndDropped) {
    OpenWithLine("vaq2server ");
    LDebug_Warning("w %d", 1);
    EXPECT_STREQ(LDebug_GetTextBuffer(), "Warning:\n\nw 1");
    LDebug_Message("m");
    EXPECT_STREQ(LDebug_GetTextBuffer(), "Message:\n\nm");
    Debug_Close();
}

TEST(Debug, QuietLeavesWarningsAndMessagesWithoutHook) {
    const char* lines[] = {"vaq2server quiet ", "vaq2server QUIET ", "vaq2server Port1 quietly "};
    for (const char* line : lines) {
        OpenWithLine(line);
        // Seeding the buffer lets the check show that neither call wrote to it.
        std::strcpy(LDebug_GetTextBuffer(), "untouched");
        LDebug_Warning("w");
        LDebug_Message("m");
        EXPECT_STREQ(LDebug_GetTextBuffer(), "untouched") << line;
        Debug_Close();
    }
}

TEST(Debug, NoLogHookEvenWithLoggingOn) {
    OpenWithLine("vaq2server ");
    LDebug_EnableLogging();
    std::strcpy(LDebug_GetTextBuffer(), "untouched");
    LDebug_Log("l");
    EXPECT_STREQ(LDebug_GetTextBuffer(), "untouched");
}

TEST(Debug, FatalErrorShowsItsTextAndExitsWithStatus1) {
    for (const char* line : {"vaq2server ", "vaq2server quiet "}) {
        OpenWithLine(line);
        EXPECT_EXIT(
            {
                LDebug_Error("broken %s", "pack");
                std::abort();  // not reached: the server's abort hook exits
            },
            testing::ExitedWithCode(1), "^Fatal error:\n\nbroken pack\n$");
    }
}

TEST(Debug, FailedAssertionExits) {
    OpenWithLine("vaq2server ");
    // Records the expression, file and line that the following LDebug_DoAssert reports.
    LDebug_SetupAssert("x.cpp", 3, "ok", 0, 0);
    EXPECT_EXIT(LDebug_DoAssert("why"), testing::ExitedWithCode(1), "Expression 'ok' \\(x.cpp/3\\)");
}

}  // namespace
