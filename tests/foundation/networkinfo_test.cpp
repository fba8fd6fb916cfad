/*
 * Checks the debug consoles that the render, sound and network info modules create when they open.
 * The fixture extends ConsoleTest, opening the modules after it and closing them in reverse order.
 * NameOf reads a console's name by making that console active for one call. The tests push and pop
 * the active console in matched pairs, so the stack is left as they found it.
 */
#include "foundation/networkinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "foundation/renderinfo.h"
#include "foundation/soundinfo.h"

namespace {

// The log consoles opened as the start-up does: render, sound, network.
class LogConsoleTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        RenderInfo_Open();
        SoundInfo_Open();
        NetworkInfo_Open();
    }
    void TearDown() override {
        NetworkInfo_Close();
        SoundInfo_Close();
        RenderInfo_Close();
        ConsoleTest::TearDown();
    }
};

std::string NameOf(int32_t id) {
    // DebugConsole_GetName reads the active console, so the id is pushed first and popped after.
    DebugConsole_PushActiveConsole(id);
    std::string name = DebugConsole_GetName();
    DebugConsole_PopActiveConsole();
    return name;
}

TEST_F(LogConsoleTest, ConsolesAreCreatedInStartUpOrder) {
    const int32_t later = DebugConsole_Alloc("Later", 1);
    std::vector<std::string> names;
    // Enumeration follows creation order: Default, then each module's log consoles before its
    // frame-info console, and a console allocated afterwards comes last.
    for (int32_t id = DebugConsole_FindFirst(); id != -1; id = DebugConsole_FindNext(id)) names.push_back(NameOf(id));
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "RenderInfo Log", "RenderInfo", "SoundInfo Log", "SoundInfo",
                                               "NetworkInfo Log", "NetworkInfo Send Log", "NetworkInfo Receive Log",
                                               "NetworkInfo", "Later"}));
    DebugConsole_DeAlloc(later);

    const std::pair<int32_t, const char*> getters[] = {
        {RenderInfo_GetLogConsoleID(), "RenderInfo Log"},
        {RenderInfo_GetFrameInfoConsoleID(), "RenderInfo"},
        {SoundInfo_GetLogConsoleID(), "SoundInfo Log"},
        {SoundInfo_GetFrameInfoConsoleID(), "SoundInfo"},
        {NetworkInfo_GetLogConsoleID(), "NetworkInfo Log"},
        {NetworkInfo_GetSendLogConsoleID(), "NetworkInfo Send Log"},
        {NetworkInfo_GetReceiveLogConsoleID(), "NetworkInfo Receive Log"},
        {NetworkInfo_GetFrameInfoConsoleID(), "NetworkInfo"},
    };
    // Each getter must return the id of the console with the matching name.
    for (const auto& [id, name] : getters) EXPECT_EQ(NameOf(id), name);
}

TEST_F(LogConsoleTest, ClearingFrameInfoKeepsEmptyLines) {
    using Clear = void (*)();
    const std::pair<int32_t, Clear> consoles[] = {
        {RenderInfo_GetFrameInfoConsoleID(), RenderInfo_ClearFrameInfoConsole},
        {SoundInfo_GetFrameInfoConsoleID(), SoundInfo_ClearFrameInfoConsole},
        {NetworkInfo_GetFrameInfoConsoleID(), NetworkInfo_ClearFrameInfoConsole},
    };
    for (const auto& [id, clear] : consoles) {
        // Adding a reader makes the console keep its text, so its lines can be compared.
        DebugConsole_AddReader(id);
        DebugConsole_PushActiveConsole(id);
        // Two lines of text go in. Clearing must keep the line count while blanking each line,
        // reset the cursor to the origin and leave this console active.
        DebugConsole_PrintCString("sent 10\nlost 2");
        clear();
        EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"", ""}));
        EXPECT_EQ(DebugConsole_GetCursorX(), 0);
        EXPECT_EQ(DebugConsole_GetCursorY(), 0);
        EXPECT_EQ(DebugConsole_GetActiveConsole(), id);
        DebugConsole_PopActiveConsole();
        DebugConsole_RemoveReader(id);
    }
}

TEST_F(LogConsoleTest, LogsStoreNothingUntilSomeoneReads) {
    const int32_t id = NetworkInfo_GetSendLogConsoleID();
    DebugConsole_PushActiveConsole(id);
    // Without a reader, the send log keeps no lines.
    DebugConsole_printf("msg %d\n", 1);
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    DebugConsole_AddReader(id);
    DebugConsole_printf("msg %d\n", 2);
    // The trailing newline leaves an empty line after "msg 2", and the first message stays lost.
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"msg 2", ""}));
    DebugConsole_RemoveReader(id);
    DebugConsole_PopActiveConsole();
}

}  // namespace
