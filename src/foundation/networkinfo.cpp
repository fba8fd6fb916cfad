/*
 * Allocates four debug log consoles at open and keeps their IDs in file-scope integers, which the
 * getters return. Close releases the same four consoles and resets each ID to 0, so the getters
 * read 0 before open and after close.
 */
#include "foundation/networkinfo.h"

#include "foundation/debugconsole.h"

namespace {
int32_t NetworkInfo_nLogConsole = 0;
int32_t NetworkInfo_nSendLogConsole = 0;
int32_t NetworkInfo_nReceiveLogConsole = 0;
int32_t NetworkInfo_nFrameInfoConsole = 0;
}  // namespace

void NetworkInfo_Open() {
    NetworkInfo_nLogConsole = DebugConsole_AllocLogConsole("NetworkInfo Log");
    NetworkInfo_nSendLogConsole = DebugConsole_AllocLogConsole("NetworkInfo Send Log");
    NetworkInfo_nReceiveLogConsole = DebugConsole_AllocLogConsole("NetworkInfo Receive Log");
    NetworkInfo_nFrameInfoConsole = DebugConsole_AllocLogConsole("NetworkInfo");
}

void NetworkInfo_Close() {
    DebugConsole_DeAlloc(NetworkInfo_nLogConsole);
    DebugConsole_DeAlloc(NetworkInfo_nSendLogConsole);
    DebugConsole_DeAlloc(NetworkInfo_nReceiveLogConsole);
    DebugConsole_DeAlloc(NetworkInfo_nFrameInfoConsole);
    NetworkInfo_nLogConsole = NetworkInfo_nSendLogConsole = 0;
    NetworkInfo_nReceiveLogConsole = NetworkInfo_nFrameInfoConsole = 0;
}

int32_t NetworkInfo_GetLogConsoleID() { return NetworkInfo_nLogConsole; }
int32_t NetworkInfo_GetSendLogConsoleID() { return NetworkInfo_nSendLogConsole; }
int32_t NetworkInfo_GetReceiveLogConsoleID() { return NetworkInfo_nReceiveLogConsole; }
int32_t NetworkInfo_GetFrameInfoConsoleID() { return NetworkInfo_nFrameInfoConsole; }
// Works on the fourth console allocated in NetworkInfo_Open, so that call must have run first.
void NetworkInfo_ClearFrameInfoConsole() { DebugConsole_EmptyConsole(NetworkInfo_nFrameInfoConsole); }
