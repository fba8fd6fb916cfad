// The warning log: every distinct warning text once, in arrival order, written
// to "warninglog.txt" when the system closes.
#pragma once
#include <cstdint>

#include "foundation/ldebug.h"

// Most texts the log keeps; later new texts are passed on but not stored, so a
// warning whose text varies cannot grow the heap without end.
constexpr int32_t WARNINGLOG_MAX_STORED = 4096;

void WarningLog_Open();
// Writes the file, then forgets every text.
void WarningLog_Close();
void WarningLog_Warning(const char* format, ...) LDEBUG_PRINTF(1, 2);
void WarningLog_RegisterWarning(const char* text, int32_t isShow);
// Stores a text not yet stored and shows nothing: for a warning hook, which
// must not report again.
void WarningLog_RecordWarning(const char* text);
// Whether a text already stored is passed on again.
void WarningLog_DisplayDuplicateWarnings(int32_t flag);
// Texts stored now (0 when the log is closed).
int32_t WarningLog_GetCount();
