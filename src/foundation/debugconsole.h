// Debug consoles: named in-memory text screens addressed by id. Printing goes to
// the console on top of the active-console stack; a module pushes its console,
// prints and pops it again. Windows and remote views read the lines.
//
// A console keeps at most its line limit of lines as a ring: when the limit is
// reached the oldest line is reused for the next one. A console may also be set
// to drop what is printed while no reader is attached, so that logs nobody
// looks at cost no formatting at all.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "foundation/ldebug.h"

constexpr int32_t DEBUGCONSOLE_NAME_SIZE = 64;
constexpr int32_t DEBUGCONSOLE_STACK_SIZE = 16;  // slot 0 unused
constexpr int32_t DEBUGCONSOLE_PRINTF_SIZE = 1024;
constexpr int32_t DEBUGCONSOLE_NO_LIMIT = -1;
constexpr int32_t DEBUGCONSOLE_DEFAULT_LINES = 100;
// Characters a line can hold; text written beyond is dropped, so a stream
// that never ends its line cannot grow without bound.
constexpr int32_t DEBUGCONSOLE_MAX_LINE_LENGTH = 4096;

// Receives every printed text, before the console stores it.
using DebugConsole_PrintFn = void (*)(const char* text, intptr_t context);

void DebugConsole_Open();
void DebugConsole_Close();

// A new console with no lines, cursor (0, 0) and no callback; ids count from 1
// and are never reused. lineLimit: -1 no limit, 0 keep nothing, else the most
// lines kept. Names longer than 63 characters are cut.
int32_t DebugConsole_Alloc(const char* name, int32_t lineLimit);
// A log console: 100 lines, stored only while a reader is attached.
int32_t DebugConsole_AllocLogConsole(const char* name);
// Fatal when no console has the id or the console is on the active stack.
void DebugConsole_DeAlloc(int32_t id);

// Pushing an id no console has keeps the stack balanced but makes no console
// active (printing goes nowhere until the pop). Fatal past 15 pushes.
void DebugConsole_PushActiveConsole(int32_t id);
void DebugConsole_PopActiveConsole();
// Id on top of the stack; 0 when the stack is empty.
int32_t DebugConsole_GetActiveConsole();
int32_t DebugConsole_GetDefaultConsoleID();
int32_t DebugConsole_IsConsoleIDValid(int32_t id);
// Creation order; -1 when there is none.
int32_t DebugConsole_FindFirst();
int32_t DebugConsole_FindNext(int32_t id);

// Readers: windows or remote views showing a console. Counted.
void DebugConsole_AddReader(int32_t id);
void DebugConsole_RemoveReader(int32_t id);
// With the flag set, the console stores nothing while it has no reader (the
// print callback still sees every text). Off for new consoles.
void DebugConsole_SetDropUnread(int32_t id, int32_t isDropUnread);
// Whether text printed now would reach a callback or a stored line; callers
// with costly output can skip building it.
int32_t DebugConsole_IsActiveConsoleRead();
// Pushes the console, empties its lines while keeping them, and pops it.
void DebugConsole_EmptyConsole(int32_t id);

// The rest works on the active console and does nothing without one.
// "\n" moves to the start of the next line (scrolling a full console), "\r" to
// the start of the current one, backspace deletes the character before the
// cursor; text written at the cursor replaces the rest of the line.
void DebugConsole_PrintCString(const char* text);
// At most 1023 characters are printed; longer output is cut.
void DebugConsole_printf(const char* format, ...) LDEBUG_PRINTF(1, 2);
void DebugConsole_vprintf(const char* format, va_list args) LDEBUG_PRINTF(1, 0);
// Deleting removes every line; otherwise the lines are kept empty. Cursor to (0, 0).
void DebugConsole_Clear(int32_t isDeleteLines);
void DebugConsole_ClearLine();
void DebugConsole_ClearLineFromCursor();
// A row the console may not hold becomes the last row it may hold.
void DebugConsole_SetCursor(int32_t column, int32_t row);
int32_t DebugConsole_GetCursorX();
int32_t DebugConsole_GetCursorY();
int32_t DebugConsole_GetLines();
// Copies at most size characters of the row, without a terminator; 0 when the
// row does not exist.
int32_t DebugConsole_GetLineCString(char* buffer, int32_t size, int32_t row);
// Empty text when no console is active.
const char* DebugConsole_GetName();
void DebugConsole_SetName(const char* name);
void DebugConsole_RegisterPrintCallback(DebugConsole_PrintFn fn, intptr_t context);
void DebugConsole_RemovePrintCallback();
