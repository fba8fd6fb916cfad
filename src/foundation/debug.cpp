#include "foundation/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "foundation/app.h"
#include "foundation/ldebug.h"
#include "foundation/warninglog.h"

namespace {

bool Debug_isQuiet = false;

// Writes the whole text even when the descriptor takes it in pieces.
void WriteAll(int fd, const char* text, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Fatal errors and assertions: the operator must see why the process ended.
void Debug_PrintHook(const char* text) {
    WriteAll(STDERR_FILENO, text, std::strlen(text));
    WriteAll(STDERR_FILENO, "\n", 1);
}

// Messages: formatted and dropped.
void Debug_SinkHook(const char*) {}

// Warnings: kept in the warning log, the one place a server operator reads them.
void Debug_WarningHook(const char* text) { Debug_RecordWarning(text); }

[[noreturn]] void Debug_AbortHook() {
    // Keep what the logs hold, but run no destructors over possibly broken state.
    std::fflush(nullptr);
    std::_Exit(1);
}

void Debug_QuietOption(const char*) { Debug_isQuiet = true; }

}  // namespace

void Debug_Open() {
    LDebug_Open();
    LDebug_SetAbort(Debug_AbortHook);
    LDebug_SetPrint(Debug_PrintHook);
    Debug_isQuiet = false;
    AppMain_ParseCmdLineArgs("quiet", Debug_QuietOption);
    if (!Debug_isQuiet) {
        LDebug_SetWarning(Debug_WarningHook);
        LDebug_SetMessage(Debug_SinkHook);
    }
}

void Debug_MsgBoxFunc(const char*) {}

void Debug_RecordWarning(const char* text) {
    static constexpr char kPrefix[] = "Warning:\n\n";
    if (!text) return;
    if (std::strncmp(text, kPrefix, sizeof kPrefix - 1) == 0) text += sizeof kPrefix - 1;
    WarningLog_RecordWarning(text);
}

void Debug_Close() { LDebug_Close(); }
void Debug_LogStart() {}
void Debug_LogEnd() {}
