/*
 * Keeps the reporting hooks in one static record and formats every report into one shared buffer
 * before handing it to a hook, so the text a hook gets changes with the next report. A report
 * whose hook is missing shows nothing; the fatal path then falls back to standard error and exit.
 * LDebug_SetupAssert must run before LDebug_DoAssert, which reads the location it stored.
 */
#include "foundation/ldebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct LDebugState {
    LDebug_TextHookFn pfPrint = nullptr;
    LDebug_TextHookFn pfLog = nullptr;
    LDebug_TextHookFn pfWarning = nullptr;
    LDebug_TextHookFn pfMessage = nullptr;
    LDebug_AbortHookFn pfAbort = nullptr;
    int32_t isAppLogged = 0;
    const char* zAssertFile = "";
    int32_t nAssertLine = 0;
    const char* zAssertExpression = "";
    int32_t isAssertContinue = 0;
    int32_t isAssertQuiet = 0;
};

LDebugState LDebug_t;
char LDebug_zBuf[LDEBUG_BUFFER_SIZE];

// Prefix plus formatted message into the shared buffer, cut to fit.
void FormatInto(const char* prefix, const char* format, va_list args) {
    // A prefix too long for the buffer is cut to size - 1 bytes, leaving room for the terminator.
    size_t n = std::strlen(prefix);
    if (n >= sizeof(LDebug_zBuf)) n = sizeof(LDebug_zBuf) - 1;
    std::memcpy(LDebug_zBuf, prefix, n);
    LDebug_zBuf[n] = 0;
    std::vsnprintf(LDebug_zBuf + n, sizeof(LDebug_zBuf) - n, format, args);
    LDebug_zBuf[sizeof(LDebug_zBuf) - 1] = 0;  // also after a formatting error
}

}  // namespace

void LDebug_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto("Fatal error:\n\n", format, args);
    va_end(args);
    if (LDebug_t.pfPrint) LDebug_t.pfPrint(LDebug_zBuf);
    if (LDebug_t.pfAbort) LDebug_t.pfAbort();
}

void LDebug_Warning(const char* format, ...) {
    // Returns before formatting, so without a hook the buffer keeps its last text.
    if (!LDebug_t.pfWarning) return;
    va_list args;
    va_start(args, format);
    FormatInto("Warning:\n\n", format, args);
    va_end(args);
    LDebug_t.pfWarning(LDebug_zBuf);
}

void LDebug_Message(const char* format, ...) {
    if (!LDebug_t.pfMessage) return;
    va_list args;
    va_start(args, format);
    FormatInto("Message:\n\n", format, args);
    va_end(args);
    LDebug_t.pfMessage(LDebug_zBuf);
}

void LDebug_Log(const char* format, ...) {
    // Needs both LDebug_EnableLogging and a log hook.
    if (!LDebug_t.isAppLogged || !LDebug_t.pfLog) return;
    va_list args;
    va_start(args, format);
    FormatInto("", format, args);
    va_end(args);
    LDebug_t.pfLog(LDebug_zBuf);
}

void LDebug_SetupAssert(const char* file, int32_t line, const char* expression, int32_t isContinue,
                        int32_t isQuiet) {
    // Only the pointers are kept, so the strings must stay valid until LDebug_DoAssert; null
    // becomes an empty string.
    LDebug_t.zAssertFile = file ? file : "";
    LDebug_t.nAssertLine = line;
    LDebug_t.zAssertExpression = expression ? expression : "";
    LDebug_t.isAssertContinue = isContinue;
    LDebug_t.isAssertQuiet = isQuiet;
}

void LDebug_DoAssert(const char* format, ...) {
    if (LDebug_t.pfPrint) {
        int n = std::snprintf(LDebug_zBuf, sizeof(LDebug_zBuf), "Assertion failed:\n\nExpression '%s' (%s/%d).\n",
                              LDebug_t.zAssertExpression, LDebug_t.zAssertFile, LDebug_t.nAssertLine);
        // snprintf returns the length it wanted, so a header longer than the buffer is clamped to
        // the 1023 bytes actually written; the caller's message follows after a newline only if
        // room is left beyond that.
        if (n < 0) n = 0;
        if (n >= static_cast<int>(sizeof(LDebug_zBuf))) n = sizeof(LDebug_zBuf) - 1;
        if (format && n < static_cast<int>(sizeof(LDebug_zBuf)) - 1) {
            LDebug_zBuf[n++] = '\n';
            LDebug_zBuf[n] = 0;
            va_list args;
            va_start(args, format);
            std::vsnprintf(LDebug_zBuf + n, sizeof(LDebug_zBuf) - n, format, args);
            va_end(args);
        }
        // A quiet assertion still formats its text, which stays readable through
        // LDebug_GetTextBuffer.
        if (!LDebug_t.isAssertQuiet) LDebug_t.pfPrint(LDebug_zBuf);
    }
    // Aborts unless the assertion was set up to continue, whether or not a print hook exists.
    if (!LDebug_t.isAssertContinue && LDebug_t.pfAbort) LDebug_t.pfAbort();
}

void LDebug_SetPrint(LDebug_TextHookFn fn) { LDebug_t.pfPrint = fn; }
void LDebug_SetLog(LDebug_TextHookFn fn) { LDebug_t.pfLog = fn; }
void LDebug_SetWarning(LDebug_TextHookFn fn) { LDebug_t.pfWarning = fn; }
void LDebug_SetMessage(LDebug_TextHookFn fn) { LDebug_t.pfMessage = fn; }
void LDebug_SetAbort(LDebug_AbortHookFn fn) { LDebug_t.pfAbort = fn; }

void LDebug_SetAll(LDebug_TextHookFn text, LDebug_AbortHookFn abort) {
    LDebug_t.pfPrint = text;
    LDebug_t.pfLog = text;
    LDebug_t.pfWarning = text;
    LDebug_t.pfMessage = text;
    LDebug_t.pfAbort = abort;
}

void LDebug_EnableLogging() { LDebug_t.isAppLogged = 1; }
LDebug_AbortHookFn LDebug_GetAbort() { return LDebug_t.pfAbort; }
char* LDebug_GetTextBuffer() { return LDebug_zBuf; }

// Restores the hook defaults; the assertion fields keep what they held.
void LDebug_Open() {
    LDebug_t.pfPrint = nullptr;
    LDebug_t.pfLog = nullptr;
    LDebug_t.pfWarning = nullptr;
    LDebug_t.pfMessage = nullptr;
    LDebug_t.pfAbort = nullptr;
    LDebug_t.isAppLogged = 0;
}

void LDebug_Close() {}

void LDebug_ProcessAbort() {
    if (LDebug_t.pfAbort) LDebug_t.pfAbort();
    // No hook (or a hook that returned): the message was not necessarily shown.
    if (LDebug_zBuf[0]) {
        size_t n = std::strlen(LDebug_zBuf);
        // write goes straight to the descriptor and its result is ignored; _Exit then ends the
        // process without running exit handlers or flushing stdio buffers.
        ssize_t w = write(STDERR_FILENO, LDebug_zBuf, n);
        w = write(STDERR_FILENO, "\n", 1);
        (void)w;
    }
    std::_Exit(1);
}

void LDebug_Fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto("Fatal error:\n\n", format, args);
    va_end(args);
    // The message stays in the buffer after the print hook, so LDebug_ProcessAbort can repeat it
    // on standard error when the abort hook returns or is missing.
    if (LDebug_t.pfPrint) LDebug_t.pfPrint(LDebug_zBuf);
    LDebug_ProcessAbort();
}
