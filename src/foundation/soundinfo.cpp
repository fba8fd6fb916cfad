/*
 * Allocates two debug log consoles when opened, one for the general sound log and one for
 * per-frame information, and frees both when closed. Callers write to them through the returned
 * IDs.
 */
#include "foundation/soundinfo.h"

#include "foundation/debugconsole.h"

namespace {
int32_t SoundInfo_nLogConsole = 0;
int32_t SoundInfo_nFrameInfoConsole = 0;
}  // namespace

void SoundInfo_Open() {
    SoundInfo_nLogConsole = DebugConsole_AllocLogConsole("SoundInfo Log");
    SoundInfo_nFrameInfoConsole = DebugConsole_AllocLogConsole("SoundInfo");
}

void SoundInfo_Close() {
    DebugConsole_DeAlloc(SoundInfo_nLogConsole);
    DebugConsole_DeAlloc(SoundInfo_nFrameInfoConsole);
    // Both IDs go back to 0, the value they held before the first open.
    SoundInfo_nLogConsole = SoundInfo_nFrameInfoConsole = 0;
}

int32_t SoundInfo_GetLogConsoleID() { return SoundInfo_nLogConsole; }
int32_t SoundInfo_GetFrameInfoConsoleID() { return SoundInfo_nFrameInfoConsole; }
void SoundInfo_ClearFrameInfoConsole() { DebugConsole_EmptyConsole(SoundInfo_nFrameInfoConsole); }
