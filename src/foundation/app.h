// Application shell: the command line, the process cycle and the open/run/close
// of the whole system.
#pragma once
#include <cstdint>

constexpr int32_t APP_CMDLINE_SIZE = 1024;
constexpr char APP_VERSION[] = "1.2";
constexpr char APP_NAME[] = "VAQ2 - Halverdine";

// First flow events requested by App_Open.
constexpr int32_t APP_FLOW_EVENT_GAME = 4;
constexpr int32_t APP_FLOW_EVENT_CLIENT_JOIN = 10;

// Receives the rest of a matching token; the text lives only during the call.
using AppMain_OptionFn = void (*)(const char* value);

// Calls fn with the text after the option for every token of the stored command
// line that begins with the option (letters a to z compared without case).
void AppMain_ParseCmdLineArgs(const char* option, AppMain_OptionFn fn);
// The same scan on an explicit line.
void AppMain_FindPrefix(const char* line, const char* option, AppMain_OptionFn fn);
// Copies src dropping double quotes and turning blanks outside quotes into 0x01.
// Writes no terminator (dest must be zero-filled) and at most APP_CMDLINE_SIZE - 1
// bytes.
void AppMain_QuoteFixString(const char* src, char* dest);
// Cuts text in place to its first token, unquoting a quoted one, and returns it.
char* GetFilenameFromCommandLine(char* text);

// Joins the arguments, each followed by one blank, into the process's command
// line and stores it in the settings record. An argument that would not fit
// whole in APP_CMDLINE_SIZE - 1 bytes ends the line before it.
void AppMain_JoinCmdLine(int32_t argc, const char* const* argv);
// The settings defaults of a dedicated server.
void AppMain_SetDefaults();
// Applies the shell's own options of the stored command line.
void AppMain_ScanOptions();
// Reads a decimal value the way the options do: leading blanks, an optional sign
// and digits; anything else gives 0; values past 32 bits are clamped.
int32_t AppMain_ReadDecimal(const char* text);
// The whole process: what main runs. Returns the exit status.
int32_t AppMain_Main(int32_t argc, const char* const* argv);

int32_t App_Open();
// One cycle of the root flow task. App_Quit inside it ends the cycle and drops
// the continue flag.
void App_Run();
// Leaves the running cycle at once. Unwinds the C++ frames between App_Run and
// the caller (so destructors run): nothing between them may be noexcept or
// swallow exceptions with catch (...). Fatal outside App_Run.
[[noreturn]] void App_Quit();
void App_Close();
const char* App_GetVersionNumberString();
// The first flow event: join the server named by "IP" and "Port", else the game.
int32_t App_GetFirstFlowEvent();
// Let the network run during long work.
void App_RunNetworkInterrupt();
void App_RunNetworkInterruptWhileLoading(const char* label);

// Sets the continue flag of the process cycle; returns the flag.
int32_t Main_SetContinueStatus(int32_t flag);
int32_t Main_GetContinueStatus();

// Whether SIGINT or SIGTERM asked the process to stop (handlers installed by
// App_Open; a second signal ends the process at once).
int32_t App_IsStopRequested();
