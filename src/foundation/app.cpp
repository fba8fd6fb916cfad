/*
 * Gathers process startup and shutdown helpers around one shared command line. Arguments are
 * joined into a fixed buffer, default settings are applied, and each known option is found by a
 * case-insensitive prefix match and applied to the application context. Stop signals only set a
 * flag that App_IsStopRequested reports. The continue and exit status and two optional network
 * callbacks live in one module record. App_Quit leaves the innermost App_RunCycle by throwing, so
 * it may be called only while a cycle is running.
 */
#include "foundation/app.h"

#include <csignal>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"

namespace {

struct AppState {
    uint8_t isContinue = 0;  // Main_isContinue
    int32_t nExitStatus = 0;
    App_NetworkInterruptFn pfNetworkInterrupt = nullptr;
    App_NetworkInterruptWhileLoadingFn pfNetworkInterruptWhileLoading = nullptr;
};

// Continue flag, exit status and network callbacks, set only through the functions below.
AppState App_t;
// The joined command line; the settings record points at it for the whole run.
char AppMain_zCmdLine[APP_CMDLINE_SIZE];
// Written by the signal handler, hence volatile sig_atomic_t; nothing here resets it.
volatile sig_atomic_t App_isStopRequested = 0;

// ASCII-only upper-casing, so option matching ignores case only for the letters a to z.
inline char FoldAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void App_StopSignalHandler(int) { App_isStopRequested = 1; }

}  // namespace

// SIGINT and SIGTERM both set the stop flag; sa_mask is empty, so no other signal is blocked while
// the handler runs.
void App_InstallStopSignalHandlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = App_StopSignalHandler;
    sigemptyset(&sa.sa_mask);
    // One signal asks for an orderly stop; a second one (default action) ends
    // a process that does not stop.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A stop asked for before the handlers were in place (by a parent that
    // started us with the signals blocked) is delivered now, not lost.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

namespace {

// The shell's own options.
void OptWindow(const char*) { AppContext_SetFullscreen(0); }
void OptWinInput(const char*) { AppContext_SetUseWinMessageInput(1); }
// A missing or non-numeric value reads as 0.
void OptTrack(const char* v) { AppContext_SetTrackNum(AppMain_ReadDecimal(v)); }
void OptEditor(const char*) { AppContext_SetEditorState(1); }
void OptServer(const char*) { AppContext_SetServerState(1); }
void OptPort(const char* v) { AppContext_SetPort(AppMain_ReadDecimal(v)); }
void OptIP(const char* v) { AppContext_SetIP(v); }
void OptBind(const char* v) { AppContext_SetBind(v); }
void OptPlayer(const char* v) { AppContext_SetPlayer(v); }
void OptPassword(const char* v) { AppContext_SetPassword(v); }
// A Zbias of 2 stays 2; any other value, including a missing one, sets 1.
void OptZbias(const char* v) { AppContext_SetTerrainZBias(AppMain_ReadDecimal(v) == 2 ? 2 : 1); }
void OptConfig(const char* v) { AppContext_SetConfigFile(v); }
void OptSessionDir(const char* v) { AppContext_SetSessionDir(v); }

struct AppOption {
    const char* zName;
    AppMain_OptionFn pfApply;
};

// Each name is matched as a prefix of a token, and the rest of the token is the value: Port2600
// sets port 2600, and Windowed also matches Window. Every matching token is applied in order, so
// the last one wins.
constexpr AppOption kAppOptions[] = {
    {"Window", OptWindow},   {"WinInput", OptWinInput}, {"Track", OptTrack},   {"Editor", OptEditor},
    {"Server", OptServer},   {"Port", OptPort},         {"IP", OptIP},         {"Player", OptPlayer},
    {"Password", OptPassword}, {"Zbias", OptZbias},     {"Config", OptConfig}, {"SessionDir", OptSessionDir},
    {"Bind", OptBind},
};

}  // namespace

// Drops double quotes and turns blanks outside quotes into 0x01 separators, so a quoted value
// stays one token; IP"a b" becomes IPa b. No terminator is written, so dest must be zero-filled
// and at least APP_CMDLINE_SIZE bytes long.
void AppMain_QuoteFixString(const char* src, char* dest) {
    bool quoted = false;
    int32_t out = 0;
    for (const char* p = src; *p && out < APP_CMDLINE_SIZE - 1; ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == ' ' && !quoted) {
            dest[out++] = 0x01;
        } else {
            dest[out++] = *p;
        }
    }
}

// Splits the line on 0x01 and tabs and calls fn with the text after option for each token that
// starts with it. Example: token Port2600 with option port calls fn("2600"); a token shorter than
// the option is skipped.
void AppMain_FindPrefix(const char* line, const char* option, AppMain_OptionFn fn) {
    if (!line || !option || !fn) return;
    char work[APP_CMDLINE_SIZE];
    std::memset(work, 0, sizeof(work));
    AppMain_QuoteFixString(line, work);
    const size_t optLen = std::strlen(option);
    char* p = work;
    char* const end = work + std::strlen(work);
    while (p < end) {
        while (p < end && (*p == 0x01 || *p == '\t')) ++p;
        if (p >= end) break;
        char* tok = p;
        while (p < end && *p != 0x01 && *p != '\t') ++p;
        *p = 0;  // p <= end, which is inside the zero-filled buffer
        const size_t tokLen = static_cast<size_t>(p - tok);
        ++p;
        if (tokLen < optLen) continue;
        size_t i = 0;
        while (i < optLen && FoldAZ(tok[i]) == FoldAZ(option[i])) ++i;
        if (i == optLen) fn(tok + optLen);
    }
}

void AppMain_ParseCmdLineArgs(const char* option, AppMain_OptionFn fn) {
    AppMain_FindPrefix(AppContext_GetCmdLine(), option, fn);
}

// For quoted text, characters shift left by one to drop the opening quote, ending at the closing
// quote or at the string's end; otherwise the text ends at the first blank. Example: "my file" -x
// gives my file. The text is changed in place.
char* GetFilenameFromCommandLine(char* text) {
    if (text[0] == '"') {
        char* p = text;
        while (p[1] && p[1] != '"') {
            p[0] = p[1];
            ++p;
        }
        *p = 0;
        return text;
    }
    char* blank = std::strchr(text, ' ');
    if (blank) *blank = 0;
    return text;
}

// Joins every argument, argv[0] included, each followed by one blank; a null argument adds only a
// blank. The context keeps pointing at this buffer.
void AppMain_JoinCmdLine(int32_t argc, const char* const* argv) {
    std::memset(AppMain_zCmdLine, 0, sizeof(AppMain_zCmdLine));
    size_t len = 0;
    for (int32_t i = 0; argv && i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        const size_t n = std::strlen(arg);
        // A cut argument would change its value (Port260011 -> Port2600): stop at
        // the first argument that does not fit whole with its blank.
        if (n + 1 > sizeof(AppMain_zCmdLine) - 1 - len) break;
        std::memcpy(AppMain_zCmdLine + len, arg, n);
        len += n;
        AppMain_zCmdLine[len++] = ' ';
    }
    AppMain_zCmdLine[len] = 0;
    AppContext_SetCmdLine(AppMain_zCmdLine);
}

// Base settings; options scanned afterwards override them.
void AppMain_SetDefaults() {
    AppContext_SetServerDedicatedState(1);
    AppContext_SetFileConfig("filesys.cfg");
    AppContext_SetActive(1);
    AppContext_SetFullscreen(0);
    AppContext_SetDebugged(0);
    AppContext_SetUseQVMState(1);
    AppContext_SetDebugtextState(0);
    AppContext_SetLightmapsUsed(0);
    AppContext_SetTerrainLightmapsUsed(0);
    AppContext_SetTerrainZBias(0);
    AppContext_SetUseWinMessageInput(0);
    AppContext_SetServerState(1);
    AppContext_SetMainMenuState(0);
    AppContext_SetPort(-1);
    AppContext_SetIP("");
    AppContext_SetBind("");
    AppContext_SetPlayer("MR_NOT_NAMED");
    AppContext_SetConfigFile("networkconfig.cfg");
    AppContext_SetSessionDir("");
    AppContext_SetEditorState(0);
}

// Tries every table entry against the whole line, so options may appear in any order.
void AppMain_ScanOptions() {
    for (const AppOption& opt : kAppOptions) AppMain_ParseCmdLineArgs(opt.zName, opt.pfApply);
}

// Skips leading whitespace, takes one sign, then reads digits up to the first other character; no
// digits gives 0. The running value stops at 2147483648 so that -2147483648 stays reachable:
// -3000000000 gives INT32_MIN, and 3000000000 gives INT32_MAX.
int32_t AppMain_ReadDecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

const char* App_GetVersionNumberString() { return APP_VERSION; }

// Does nothing until a callback is set.
void App_RunNetworkInterrupt() {
    if (App_t.pfNetworkInterrupt) App_t.pfNetworkInterrupt();
}

void App_RunNetworkInterruptWhileLoading(const char* label) {
    if (App_t.pfNetworkInterruptWhileLoading) App_t.pfNetworkInterruptWhileLoading(label);
}

void App_SetNetworkInterruptFns(App_NetworkInterruptFn run, App_NetworkInterruptWhileLoadingFn whileLoading) {
    App_t.pfNetworkInterrupt = run;
    App_t.pfNetworkInterruptWhileLoading = whileLoading;
}

// Stores the low byte but returns the flag as given: 256 returns 256, while the stored status
// reads 0.
int32_t Main_SetContinueStatus(int32_t flag) {
    App_t.isContinue = static_cast<uint8_t>(flag);
    return flag;
}

int32_t Main_GetContinueStatus() { return App_t.isContinue; }
void Main_SetExitStatus(int32_t status) { App_t.nExitStatus = status; }
int32_t Main_GetExitStatus() { return App_t.nExitStatus; }
int32_t App_IsStopRequested() { return App_isStopRequested; }

namespace {

// Thrown by App_Quit, caught by App_RunCycle: the long jump out of the cycle,
// with the frames in between unwound.
struct AppQuitJump {};

int32_t App_nRunDepth = 0;  // cycles on the stack

}  // namespace

// Counts the cycle as running and calls it, returning 1 when App_Quit ended it and 0 when it
// returned normally; other exceptions pass through.
int32_t App_RunCycle(App_CycleFn cycle, void* context) {
    ++App_nRunDepth;
    int32_t isQuit = 0;
    try {
        cycle(context);
    } catch (const AppQuitJump&) {
        isQuit = 1;
    }
    --App_nRunDepth;
    return isQuit;
}

// Fatal outside a cycle; inside one, it unwinds to the innermost App_RunCycle.
void App_Quit() {
    if (App_nRunDepth <= 0) LDebug_Fatal("App_Quit called outside the run cycle.");
    throw AppQuitJump{};
}
