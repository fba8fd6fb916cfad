// Application shell, lower half: the command line, the process flags and the
// hooks the lower layers call. The open/run/close of the whole system, which
// calls the layers above, is in game/app.h.
#pragma once
#include <cstdint>

constexpr int32_t APP_CMDLINE_SIZE = 1024;
constexpr char APP_VERSION[] = "1.2";
constexpr char APP_NAME[] = "VAQ2 - Halverdine";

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

const char* App_GetVersionNumberString();
// Let the network run during long work: call the functions the layer that runs
// the network installed (none until then).
void App_RunNetworkInterrupt();
void App_RunNetworkInterruptWhileLoading(const char* label);
using App_NetworkInterruptFn = void (*)();
using App_NetworkInterruptWhileLoadingFn = void (*)(const char* label);
// Installs the two functions above call; null removes one.
void App_SetNetworkInterruptFns(App_NetworkInterruptFn run, App_NetworkInterruptWhileLoadingFn whileLoading);

// The process cycle's frame: runs the cycle, which App_Quit may leave at once;
// 1 when it did.
using App_CycleFn = void (*)(void* context);
int32_t App_RunCycle(App_CycleFn cycle, void* context);
// Leaves the running cycle at once. Unwinds the C++ frames between App_RunCycle
// and the caller (so destructors run): nothing between them may be noexcept or
// swallow exceptions with catch (...). Fatal outside App_RunCycle.
[[noreturn]] void App_Quit();

// Sets the continue flag of the process cycle; returns the flag.
int32_t Main_SetContinueStatus(int32_t flag);
int32_t Main_GetContinueStatus();
// The status the process exits with after an orderly shut-down; 0 until a
// failure that still shuts down in order sets another.
void Main_SetExitStatus(int32_t status);
int32_t Main_GetExitStatus();

// Installs the handlers of SIGINT and SIGTERM (App_Open does): one signal asks
// for an orderly stop, a second one ends the process at once.
void App_InstallStopSignalHandlers();
// Whether SIGINT or SIGTERM asked the process to stop.
int32_t App_IsStopRequested();
