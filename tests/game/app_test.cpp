/*
 * Tests the program shell: joining the arguments into one command line, scanning options from it
 * into the app context, the quote and prefix helpers behind the scan, and the open, run, quit and
 * close lifecycle. StartWith replays main's startup order (join, reset two values main leaves
 * alone, set defaults, then scan), so each table row or test starts from the same state. The
 * AppOpened fixture installs sample data in a temporary working directory, opens the application
 * and stores the result of App_Open as the continue flag. Its TearDown closes the application and
 * allows the chain to be reopened for the next test. Tests share the app context's global state
 * rather than fresh objects, so each must set up what it checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_data.h"
#include "common/test_support.h"
#include "game/app.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "game/flow.h"
#include "script/symbol.h"

namespace {

// Runs main's first three steps on the given arguments (the program path first).
void StartWith(const std::vector<std::string>& args) {
    // The program path goes first, as argv[0] would, and so heads the joined line. Each pointer
    // refers into args, which outlives the call.
    std::vector<const char*> argv;
    argv.push_back("/srv/vaq2server");
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Joining must come before scanning, because the scan reads the joined line rather than argv:
    // a token dropped from the line is never scanned, as
    // OverLongLineStopsBeforeTheArgumentThatDoesNotFit shows.
    AppMain_JoinCmdLine(static_cast<int32_t>(argv.size()), argv.data());
    // main sets no default for these: clear what an earlier row left.
    AppContext_SetPassword("");
    AppContext_SetTrackNum(0);
    // Defaults are set before the scan so that scanned options override them. Every field other
    // than password and track must be restored here for the table rows to stay independent of each
    // other.
    AppMain_SetDefaults();
    AppMain_ScanOptions();
}

// One row of the option table: the arguments given after the program path and the context values
// expected after the scan. A member left out of a row keeps its initialiser, which is the value
// seen with no options. For example, port -1 means no port was given, and firstEvent stays the
// game event unless both an IP and a nonzero port are set.
struct CmdLineCase {
    const char* name;
    std::vector<std::string> args;
    int32_t port = -1;
    std::string ip = "";
    std::string player = "MR_NOT_NAMED";
    std::string password = "";
    std::string config = "networkconfig.cfg";
    std::string sessionDir = "LOCAL:";
    int32_t zbias = 0;
    int32_t track = 0;
    int32_t editor = 0;
    int32_t firstEvent = APP_FLOW_EVENT_GAME;
    std::string bind = "";
};

// These lengths exceed each field's capacity: IP keeps 15 characters, player and config keep 63,
// and the session directory keeps 252 before its slash is appended.
const std::string kLongIP(40, '9');
const std::string kLongName(100, 'n');
const std::string kLongDir(300, 'd');

// Decimal rows trace the number reader: "Track -12x" skips the blank, takes the sign and stops at
// x to give -12. "Portabc" reads 0, and "Port99999999999" is clamped to 2147483647. Rows run in
// order against shared context, so a row that leaks state would break the next one.
const CmdLineCase kCmdLineCases[] = {
    {.name = "no arguments", .args = {}},
    {.name = "option names match in any case", .args = {"port26001"}, .port = 26001},
    {.name = "option without value reads 0", .args = {"Port"}, .port = 0},
    {.name = "last of a repeated option wins", .args = {"Port26001", "Port26002"}, .port = 26002},
    {.name = "IP and port make a client join",
     .args = {"IP10.0.0.1", "Port26001"},
     .port = 26001,
     .ip = "10.0.0.1",
     .firstEvent = APP_FLOW_EVENT_CLIENT_JOIN},
    {.name = "IP without port is no join", .args = {"IP10.0.0.1"}, .ip = "10.0.0.1"},
    {.name = "port 0 is no join", .args = {"IP10.0.0.1", "Port0"}, .port = 0, .ip = "10.0.0.1"},
    {.name = "quoted token keeps its blank", .args = {"\"PlayerJohn Smith\""}, .player = "John Smith"},
    {.name = "quote after the name gives the same", .args = {"Player\"John Smith\""}, .player = "John Smith"},
    {.name = "unquoted blank splits the token", .args = {"PlayerJohn Smith"}, .player = "John"},
    {.name = "tab splits even inside quotes", .args = {"\"PlayerJohn\tSmith\""}, .player = "John"},
    {.name = "session directory gets one slash", .args = {"SessionDirsrv1"}, .sessionDir = "LOCAL:srv1/"},
    {.name = "session directory keeps its slash", .args = {"SessionDirsrv1/"}, .sessionDir = "LOCAL:srv1/"},
    {.name = "Zbias other than 2 stores 1", .args = {"Zbias5"}, .zbias = 1},
    {.name = "Zbias 2 stores 2", .args = {"Zbias2"}, .zbias = 2},
    {.name = "decimal with blanks and sign", .args = {"\"Track -12x\""}, .track = -12},
    {.name = "decimal that does not begin with digits", .args = {"Portabc"}, .port = 0},
    {.name = "decimal past 32 bits is clamped", .args = {"Port99999999999"}, .port = 2147483647},
    {.name = "text options",
     .args = {"PasswordSecret", "Configsrv.cfg", "Editor"},
     .password = "Secret",
     .config = "srv.cfg",
     .editor = 1},
    {.name = "unknown tokens are ignored", .args = {"-dedicated", "+map", "x"}},
    {.name = "over-long IP is cut", .args = {"IP" + kLongIP}, .ip = kLongIP.substr(0, 15)},
    {.name = "bind address", .args = {"Bind127.0.0.1", "IP10.0.0.1"}, .ip = "10.0.0.1", .bind = "127.0.0.1"},
    {.name = "over-long player is cut", .args = {"Player" + kLongName}, .player = kLongName.substr(0, 63)},
    {.name = "over-long config is cut", .args = {"Config" + kLongName}, .config = kLongName.substr(0, 63)},
    {.name = "over-long session directory is cut",
     .args = {"SessionDir" + kLongDir},
     .sessionDir = "LOCAL:" + kLongDir.substr(0, 252) + "/"},
};

// Every context value is checked for every row, so each row also proves that the options it does
// not name keep their defaults.
TEST(AppCmdLine, OptionsOfTheShell) {
    for (const CmdLineCase& c : kCmdLineCases) {
        SCOPED_TRACE(c.name);
        StartWith(c.args);
        EXPECT_EQ(AppContext_GetPort(), c.port);
        EXPECT_EQ(std::string(AppContext_GetIP()), c.ip);
        EXPECT_EQ(std::string(AppContext_GetBind()), c.bind);
        EXPECT_EQ(std::string(AppContext_GetPlayer()), c.player);
        EXPECT_EQ(std::string(AppContext_GetPassword()), c.password);
        EXPECT_EQ(std::string(AppContext_GetConfigFile()), c.config);
        EXPECT_EQ(std::string(AppContext_GetSessionDir()), c.sessionDir);
        EXPECT_EQ(AppContext_GetTerrainZBias(), c.zbias);
        EXPECT_EQ(AppContext_GetTrackNum(), c.track);
        EXPECT_EQ(AppContext_GetEditorState(), c.editor);
        EXPECT_EQ(App_GetFirstFlowEvent(), c.firstEvent);
        // The join flag must agree with the first flow event: it is 1 exactly when that event is
        // the client join.
        EXPECT_EQ(AppContext_IsClientCmdJoin(), c.firstEvent == APP_FLOW_EVENT_CLIENT_JOIN ? 1 : 0);
    }
}

// Each piece is followed by one blank, the last one included, so the joined line ends in a blank
// even with no arguments.
TEST(AppCmdLine, JoinedLineIsPathAndArgumentsEachWithABlank) {
    StartWith({});
    EXPECT_STREQ(AppContext_GetCmdLine(), "/srv/vaq2server ");
    StartWith({"Port1", "quiet"});
    EXPECT_STREQ(AppContext_GetCmdLine(), "/srv/vaq2server Port1 quiet ");
}

// The 1000-character filler still fits, but the next argument would overflow APP_CMDLINE_SIZE.
// Joining therefore stops there, and the Port and IP tokens are lost whole rather than cut, so the
// port stays at its default of -1.
TEST(AppCmdLine, OverLongLineStopsBeforeTheArgumentThatDoesNotFit) {
    const std::string filler(1000, 'f');
    StartWith({filler, "Port26001", "IP1.2.3.4"});
    const std::string line = AppContext_GetCmdLine();
    EXPECT_EQ(line, "/srv/vaq2server " + filler + " ");
    EXPECT_LT(line.size(), static_cast<size_t>(APP_CMDLINE_SIZE));
    // Not "Port2": a cut value would be a different port.
    EXPECT_EQ(AppContext_GetPort(), -1);
}

// With no options the shell is a dedicated server that is active, does not draw, runs windowed,
// uses the QVM but not lightmaps, and reads filesys.cfg. The second start shows that WinInput
// turns message input on, while Window and Server leave fullscreen off.
TEST(AppCmdLine, DefaultsOfADedicatedServer) {
    StartWith({});
    EXPECT_EQ(AppContext_GetServerDedicatedState(), 1);
    EXPECT_EQ(AppContext_IsDraw(), 0);
    EXPECT_EQ(AppContext_GetServerState(), 1);
    EXPECT_EQ(AppContext_IsActive(), 1);
    EXPECT_EQ(AppContext_IsFullscreen(), 0);
    EXPECT_EQ(AppContext_IsQVMUsed(), 1);
    EXPECT_EQ(AppContext_IsLightmapsUsed(), 0);
    EXPECT_EQ(AppContext_IsUseWinMessageInput(), 0);
    EXPECT_EQ(AppContext_GetMainMenuState(), 0);
    EXPECT_STREQ(AppContext_GetFileConfig(), "filesys.cfg");
    StartWith({"WinInput", "Window", "Server"});
    EXPECT_EQ(AppContext_IsUseWinMessageInput(), 1);
    EXPECT_EQ(AppContext_IsFullscreen(), 0);
}

// Collects every value the scanner reports.
std::vector<std::string> g_values;
// The callback receives only the value, so the values are gathered in g_values, which each test
// clears before it scans.
void Collect(const char* value) { g_values.emplace_back(value); }

// Matching folds case only for a-z, so bytes above 127 must match exactly. Tabs and 0x01 bytes
// separate tokens as blanks do. A quoted token keeps its inner blanks, and its value is everything
// after the option name, so the quoted "Level 9" yields " 9". A token shorter than the option
// never matches, and an exact match reports an empty value.
TEST(AppCmdLine, FindPrefixReportsEveryMatchInLineOrder) {
    struct Case {
        const char* line;
        const char* option;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"a Level3 level4 ", "Level", {"3", "4"}},
        {"Lev ", "Level", {}},                          // shorter than the option
        {"LEVEL ", "level", {""}},                      // empty value
        {"l\xE9vel1 L\xC9VEL2 ", "l\xE9vel", {"1"}},    // only a-z fold
        {"x\t\tLevel7\x01\x01Level8", "Level", {"7", "8"}},
        {"\"Level 9\" Level\"1 0\"", "Level", {" 9", "1 0"}},
        {"", "Level", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_values.clear();
        AppMain_FindPrefix(c.line, c.option, Collect);
        EXPECT_EQ(g_values, c.values);
    }
}

// The 5000-character token matches option "a" once. Its 4999-character value is cut to
// APP_CMDLINE_SIZE - 2 characters, which is the most one reported value holds.
TEST(AppCmdLine, FindPrefixBoundsAnOverLongLine) {
    std::string line(5000, 'a');
    line += " Port1";
    g_values.clear();
    AppMain_FindPrefix(line.c_str(), "a", Collect);
    ASSERT_EQ(g_values.size(), 1u);
    EXPECT_EQ(g_values[0].size(), static_cast<size_t>(APP_CMDLINE_SIZE - 2));
}

// Quotes are removed, a blank outside quotes becomes 0x01 and a blank inside stays. So the
// separators after "a" and after the quoted "b c" become 0x01, and d"e f" turns into "de f" with
// its quoted blank kept.
TEST(AppCmdLine, QuoteFixDropsQuotesAndMarksBlanksOutsideThem) {
    char out[APP_CMDLINE_SIZE] = {};
    AppMain_QuoteFixString("a \"b c\" d\"e f\"", out);
    EXPECT_STREQ(out, "a\x01" "b c\x01" "de f");
}

// The first token is returned, or the text up to the closing quote when the text starts with a
// quote. An unterminated quote returns the rest of the text, and a lone quote or empty text
// returns an empty string.
TEST(AppCmdLine, FilenameFromCommandLine) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"file.txt rest", "file.txt"},
        {"\"my file.txt\" rest", "my file.txt"},
        {"\"unterminated name", "unterminated name"},
        {"\"", ""},
        {"", ""},
        {"single", "single"},
    };
    for (const Case& c : cases) {
        // The function takes a mutable char pointer, so each case passes its own copy rather than
        // the literal.
        std::string buf = c.text;
        EXPECT_STREQ(GetFilenameFromCommandLine(buf.data()), c.result) << c.text;
    }
}

// Setting the continue flag returns the value just stored, here 1 and then 0, and the getter reads
// that value back.
TEST(App, VersionAndContinueFlag) {
    EXPECT_STREQ(App_GetVersionNumberString(), "1.2");
    EXPECT_EQ(Main_SetContinueStatus(1), 1);
    EXPECT_EQ(Main_GetContinueStatus(), 1);
    EXPECT_EQ(Main_SetContinueStatus(0), 0);
    EXPECT_EQ(Main_GetContinueStatus(), 0);
}

// The whole system opened in a fresh working directory.
class AppOpened : public testing::Test {
protected:
    // cwd_ is built with the fixture before SetUp runs, so the sample data and working directory
    // are in place before App_Open reads files. App_Open's result seeds the continue flag, which
    // the tests expect to be 1.
    void SetUp() override {
        ASSERT_TRUE(vaq2test::InstallSampleData(dir_.path()));
        StartWith({vaq2test::SAMPLE_LEVEL_OPTION});
        Main_SetContinueStatus(App_Open());
    }
    // AllowChainReopen lets the next test's App_Open succeed after this close. The members are
    // then destroyed in reverse order, cwd_ before dir_.
    void TearDown() override {
        App_Close();
        vaq2test::AllowChainReopen();
    }

    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
};

// A cycle with no quit event leaves the flag at 1. Requesting event 1 makes the next cycle end and
// drops the flag to 0.
TEST_F(AppOpened, QuitInsideTheCycleEndsItAndDropsTheContinueFlag) {
    ASSERT_EQ(Main_GetContinueStatus(), 1);
    App_Run();
    EXPECT_EQ(Main_GetContinueStatus(), 1);
    // The quit event calls App_Quit at the end of the cycle that handles it.
    FlowClock_RequestEvent(1);
    App_Run();
    EXPECT_EQ(Main_GetContinueStatus(), 0);
}

// Counts Guard destructors, which shows that App_Quit unwinds the stack rather than returning or
// exiting the process.
int32_t g_unwound = 0;
struct Guard {
    ~Guard() { ++g_unwound; }
};

// Each level from depth 3 down to 0 holds a Guard, and App_Quit is called at depth 0 before any
// further recursion. The handler's Guard plus these four give 5 destructors. If App_Quit returned,
// depth -1 would add a sixth.
void QuitFromDeepInside(int32_t depth) {
    Guard g;
    if (depth < 0) return;
    if (depth == 0) App_Quit();
    QuitFromDeepInside(depth - 1);
}

// This replaces the flow task's run handler. Reaching the line after the recursion would mean
// App_Quit returned.
void* QuittingRunHandler(QTask*) {
    Guard g;
    QuitFromDeepInside(3);
    ADD_FAILURE() << "App_Quit returned";
    return nullptr;
}

TEST_F(AppOpened, QuitUnwindsTheFramesOfTheCycle) {
    QTask_LinkQTaskEventHandlerNoContextFn(Flow_GetQTaskType(), QTASK_EVENT_RUN, QuittingRunHandler);
    g_unwound = 0;
    App_Run();
    // Five destructors ran: the handler's Guard and one for each depth from 3 to 0.
    EXPECT_EQ(g_unwound, 5);
    EXPECT_EQ(Main_GetContinueStatus(), 0);
    // The cycle is over: quitting now is outside it.
    EXPECT_EXIT(App_Quit(), testing::ExitedWithCode(1), "App_Quit called outside the run cycle");
}

void* QuitFromChildHandler(QTask*) {
    App_Quit();
    return nullptr;
}

// Makes the flow run its children, so App_Quit is raised from a child while a traversal is in
// progress.
void* RunChildrenHandler(QTask* flow) {
    QTask_TriggerQTaskEventChildrenNoContext(flow, QTASK_EVENT_RUN);
    return nullptr;
}

// Two quitting children are linked under the clock task, and quitting from the first ends the
// traversal. The protected task stack is empty before the run and must be empty again after it, so
// the aborted traversal leaves no saved task behind.
TEST_F(AppOpened, QuitFromInsideATraversalLeavesNoSavedTasks) {
    const QTaskType child = QTask_NewQTaskType("QuittingChild", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(child, QTASK_EVENT_RUN, QuitFromChildHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Flow_GetQTaskType(), QTASK_EVENT_RUN, RunChildrenHandler);
    QTask_NewFirstChildFn(FlowClock_GetQTask(), child, nullptr);
    QTask_NewFirstChildFn(FlowClock_GetQTask(), child, nullptr);
    ASSERT_TRUE(QTask_isProtectedQTaskStackEmpty());
    App_Run();
    EXPECT_EQ(Main_GetContinueStatus(), 0);
    EXPECT_TRUE(QTask_isProtectedQTaskStackEmpty());
}

// No App_Open has run, so there is no root flow task and App_Run exits with code 1 and this
// message.
TEST(App, RunWithoutTheFlowTaskIsFatal) {
    EXPECT_EXIT(App_Run(), testing::ExitedWithCode(1), "no root flow task");
}

TEST(App, QuitOutsideTheCycleIsFatal) {
    EXPECT_EXIT(App_Quit(), testing::ExitedWithCode(1), "App_Quit called outside the run cycle");
}

TEST(App, OpenPublishesTheShellAndCloseLeavesNothing) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    ASSERT_TRUE(vaq2test::InstallSampleData(dir.path()));
    StartWith({"IP1.2.3.4", "Port5"});
    // An IP together with a nonzero port makes the opened app a client.
    EXPECT_EQ(App_Open(), 1);
    EXPECT_STREQ(AppContext_GetName(), "VAQ2 - Halverdine");
    EXPECT_EQ(AppContext_IsQVMOnly(), 1);

    int32_t size = 0;
    const void* version = Resource_Load("global:VERSION", &size);
    ASSERT_NE(version, nullptr);
    // The VERSION resource holds the version string with its terminating zero, 4 bytes in all.
    EXPECT_EQ(std::string(static_cast<const char*>(version), static_cast<size_t>(size)), std::string("1.2\0", 4));

    Symbol* symbol = nullptr;
    // App_IsClient is registered as a script symbol taking no arguments (nSize 0). It returns 1 as
    // both integer and real, with empty text.
    Symbol_Find("App_IsClient", &symbol);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->nSize, 0);
    ScriptValue v = symbol->pfCallable(symbol->nContext, nullptr);
    EXPECT_EQ(v.nInteger, 1);
    EXPECT_EQ(v.fReal, 1.0);
    EXPECT_STREQ(v.zText, "");
    // After the port is reset to -1 the symbol returns 0, so it reads the context at call time.
    AppContext_SetPort(-1);
    v = symbol->pfCallable(symbol->nContext, nullptr);
    EXPECT_EQ(v.nInteger, 0);

    App_Close();
    vaq2test::AllowChainReopen();
    // After closing, no allocation remains, and the warning log has been written in the working
    // directory.
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
    EXPECT_TRUE(vaq2test::FileExists(dir.file("warninglog.txt")));
}

}  // namespace
