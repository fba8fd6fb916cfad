// Shared between the session manager's own files.
#pragma once
#include "foundation/ldebug.h"
#include "foundation/qtask.h"

// Formats a line for the multiplayer log.
void NetManager_LogMessageF(const char* format, ...) LDEBUG_PRINTF(1, 2);
// The same for lines that received messages cause: limited by format text
// (the reason), with a count of the lines left out.
void NetManager_LogLimitedF(const char* format, ...) LDEBUG_PRINTF(1, 2);
// The same for a line game play can bring every tick: one a minute.
void NetManager_LogOncePerMinuteF(const char* format, ...) LDEBUG_PRINTF(1, 2);
// Events, codes and the update handlers of the type; undone at close.
void NetManager_OpenMessages(QTaskType type);
void NetManager_CloseMessages();
// The join and leave handlers and the found-session table; at open.
void NetManager_OpenSession(QTaskType type);
