// Process-wide reporting hooks: fatal errors, assertions, warnings, messages, log.
#pragma once
#include <cstdint>

#define LDEBUG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

using LDebug_TextHookFn = void (*)(const char* text);
using LDebug_AbortHookFn = void (*)();

constexpr int32_t LDEBUG_BUFFER_SIZE = 1024;

// Formats "Fatal error:\n\n<message>" to the print hook, then calls the abort hook.
// Returns when no abort hook is installed: callers end the process right after.
void LDebug_Error(const char* format, ...) LDEBUG_PRINTF(1, 2);
void LDebug_Warning(const char* format, ...) LDEBUG_PRINTF(1, 2);
void LDebug_Message(const char* format, ...) LDEBUG_PRINTF(1, 2);
void LDebug_Log(const char* format, ...) LDEBUG_PRINTF(1, 2);
void LDebug_SetupAssert(const char* file, int32_t line, const char* expression, int32_t isContinue,
                        int32_t isQuiet);
void LDebug_DoAssert(const char* format, ...) LDEBUG_PRINTF(1, 2);

void LDebug_SetPrint(LDebug_TextHookFn fn);
void LDebug_SetLog(LDebug_TextHookFn fn);
void LDebug_SetWarning(LDebug_TextHookFn fn);
void LDebug_SetMessage(LDebug_TextHookFn fn);
void LDebug_SetAbort(LDebug_AbortHookFn fn);
void LDebug_SetAll(LDebug_TextHookFn text, LDebug_AbortHookFn abort);
void LDebug_EnableLogging();
LDebug_AbortHookFn LDebug_GetAbort();
char* LDebug_GetTextBuffer();
void LDebug_Open();
void LDebug_Close();

// The process abort that follows every fatal report: the abort hook when one is
// installed, else standard error and exit status 1.
[[noreturn]] void LDebug_ProcessAbort();

// LDebug_Error followed by the process abort: the one call for a fatal error.
[[noreturn]] void LDebug_Fatal(const char* format, ...) LDEBUG_PRINTF(1, 2);
