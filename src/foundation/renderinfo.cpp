/*
 * Holds the render code's two debug consoles, a log and the per-frame statistics. RenderInfo_Open
 * allocates them and RenderInfo_Close releases them; the getters return their ids, which are 0
 * before Open and after Close.
 */
#include "foundation/renderinfo.h"

#include "foundation/debugconsole.h"

namespace {
int32_t RenderInfo_nLogConsole = 0;
int32_t RenderInfo_nFrameInfoConsole = 0;
}  // namespace

void RenderInfo_Open() {
    RenderInfo_nLogConsole = DebugConsole_AllocLogConsole("RenderInfo Log");
    RenderInfo_nFrameInfoConsole = DebugConsole_AllocLogConsole("RenderInfo");
}

void RenderInfo_Close() {
    DebugConsole_DeAlloc(RenderInfo_nLogConsole);
    DebugConsole_DeAlloc(RenderInfo_nFrameInfoConsole);
    // Zeroing the ids keeps the getters from handing out consoles that have already been released.
    RenderInfo_nLogConsole = RenderInfo_nFrameInfoConsole = 0;
}

int32_t RenderInfo_GetLogConsoleID() { return RenderInfo_nLogConsole; }
int32_t RenderInfo_GetFrameInfoConsoleID() { return RenderInfo_nFrameInfoConsole; }
void RenderInfo_ClearFrameInfoConsole() { DebugConsole_EmptyConsole(RenderInfo_nFrameInfoConsole); }
