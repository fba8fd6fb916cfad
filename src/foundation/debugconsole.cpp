/*
 * Keeps named text consoles in a list and prints into the one whose id is on top of a stack of
 * active ids. Print hands each text to the console's callback first. Then, when the console stores
 * text, it walks the text run by run between control characters and writes at the cursor into a
 * ring of line buffers. The ring grows by doubling up to the line limit and scrolls once that
 * limit is reached. Open frees any consoles, restarts the ids, creates "Default" and pushes it;
 * Close pops the top entry and frees every console left. A one-entry cache speeds up repeated
 * lookups of one id, and FreeConsole clears it before the record it names is freed.
 */
#include "foundation/debugconsole.h"

#include <cstring>

#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/node.h"
#include "foundation/qstring.h"

namespace {

// Ring size of the first Grow; later growths double it, so with the default limit of 100 the sizes
// go 8, 16, 32, 64, 100.
constexpr int32_t DEBUGCONSOLE_FIRST_SLOTS = 8;

struct DebugConsoleLine {
    QString tText;  // no line break stored
};

// One console; tNode comes first so that a list Node pointer can be cast straight back to the
// console record.
struct DebugConsole {
    Node tNode;
    // Lines as a ring of slots: row r lives in slot (nFirst + r) % nSlots.
    // Slots past the last line keep their buffers for the next lines.
    DebugConsoleLine* ptLines;
    int32_t nSlots;
    int32_t nFirst;
    int32_t nLines;
    int32_t nId;
    DebugConsole_PrintFn pfCallback;
    intptr_t nCallbackContext;
    // -1 for no limit, 0 to store nothing, otherwise the most rows kept; Alloc turns anything
    // below -1 into -1.
    int32_t nLineLimit;
    int32_t nCursorX;
    int32_t nCursorY;
    // Count of attached readers; with isDropUnread set, text is stored only while this is above 0.
    int32_t nReaders;
    int32_t isDropUnread;
    char acName[DEBUGCONSOLE_NAME_SIZE];
};

List DebugConsole_sConsoles;
bool DebugConsole_isListReady = false;
int32_t DebugConsole_nNextID = 1;
// Ids of the pushed consoles at indexes 1 to DebugConsole_nSP; index 0 stays unused, so nSP 0
// means an empty stack.
int32_t DebugConsole_anStack[DEBUGCONSOLE_STACK_SIZE];
// Console pointer looked up at push time for each entry, so a pop restores the active console
// without a search; an entry is null when the pushed id had no console.
DebugConsole* DebugConsole_aptStack[DEBUGCONSOLE_STACK_SIZE];
int32_t DebugConsole_nSP = 0;
DebugConsole* DebugConsole_ptActive = nullptr;
// The console Find returned last; it is checked before the list is walked.
DebugConsole* DebugConsole_ptLastFound = nullptr;
int32_t DebugConsole_nDefaultID = 0;

void EnsureList() {
    if (DebugConsole_isListReady) return;
    List_Init(&DebugConsole_sConsoles);
    DebugConsole_isListReady = true;
}

// Tries the cached console first, then walks the list in creation order and caches the hit; null
// when no console has the id or the list was never set up.
DebugConsole* Find(int32_t id) {
    if (DebugConsole_ptLastFound && DebugConsole_ptLastFound->nId == id) return DebugConsole_ptLastFound;
    if (!DebugConsole_isListReady) return nullptr;
    for (Node* n = List_First(&DebugConsole_sConsoles); n; n = Node_Next(n)) {
        auto* c = reinterpret_cast<DebugConsole*>(n);
        if (c->nId == id) return DebugConsole_ptLastFound = c;
    }
    return nullptr;
}

void CopyName(DebugConsole* c, const char* name) {
    size_t n = name ? strnlen(name, DEBUGCONSOLE_NAME_SIZE - 1) : 0;
    if (n) std::memcpy(c->acName, name, n);
    c->acName[n] = 0;
}

// Every slot's buffer goes, spare slots past the last line included, then the ring and the record;
// the cache is cleared before the record is freed, so a later Find cannot return it.
void FreeConsole(DebugConsole* c) {
    for (int32_t i = 0; i < c->nSlots; ++i) QString_DeAlloc(&c->ptLines[i].tText);
    Mem_DeAllocFn(c->ptLines);
    Node_Remove(&c->tNode);
    if (DebugConsole_ptLastFound == c) DebugConsole_ptLastFound = nullptr;
    Mem_DeAllocFn(c);
}

bool IsRowAllowed(const DebugConsole* c, int32_t row) {
    return row >= 0 && (c->nLineLimit == DEBUGCONSOLE_NO_LIMIT || row < c->nLineLimit);
}

// Text is stored unless the limit is 0 or the console drops unread text and has no reader.
bool StoresText(const DebugConsole* c) { return c->nLineLimit != 0 && (!c->isDropUnread || c->nReaders > 0); }

// Maps a row to its ring slot; nSlots must be above 0, which holds once GetRow has added a line.
QString* Slot(DebugConsole* c, int32_t row) { return &c->ptLines[(c->nFirst + row) % c->nSlots].tText; }

// Doubles the ring (up to the line limit), laying the rows out from slot 0.
void Grow(DebugConsole* c) {
    // The first growth makes 8 slots and each later one doubles, cut to a positive line limit:
    // with a limit of 20 the sizes go 8, 16, 20.
    int32_t slots = c->nSlots ? c->nSlots * 2 : DEBUGCONSOLE_FIRST_SLOTS;
    if (c->nLineLimit > 0 && slots > c->nLineLimit) slots = c->nLineLimit;
    auto* lines = static_cast<DebugConsoleLine*>(
        Mem_AllocFn(sizeof(DebugConsoleLine) * static_cast<size_t>(slots), alignof(DebugConsoleLine)));
    // Row i of the old ring lands in slot i, which is why nFirst becomes 0; the old array is freed
    // without QString_DeAlloc, so the buffers its records point at carry over to the new slots.
    for (int32_t i = 0; i < c->nSlots; ++i) lines[i] = c->ptLines[(c->nFirst + i) % c->nSlots];
    // Only the slots past the old ones get fresh strings.
    for (int32_t i = c->nSlots; i < slots; ++i) QString_Alloc(&lines[i].tText);
    Mem_DeAllocFn(c->ptLines);
    c->ptLines = lines;
    c->nSlots = slots;
    c->nFirst = 0;
}

// The row's line, appending empty lines up to it while the rows are allowed.
QString* GetRow(DebugConsole* c, int32_t row) {
    if (row < 0) return nullptr;
    // Rows below the requested one are added too, each emptied because a reused slot may still
    // hold an old line; with 2 lines, asking for row 5 adds rows 2 to 5. Adding stops with null at
    // the first row the limit forbids.
    while (c->nLines <= row) {
        if (!IsRowAllowed(c, c->nLines)) return nullptr;
        if (c->nLines == c->nSlots) Grow(c);
        QString_Trim(Slot(c, c->nLines), 0);
        ++c->nLines;
    }
    return Slot(c, row);
}

// The first line, emptied, becomes the last one.
QString* ScrollUp(DebugConsole* c) {
    // Used when "\n" arrives on the last allowed row; null for a console without lines.
    if (c->nLines == 0) return nullptr;
    QString* first = &c->ptLines[c->nFirst].tText;
    QString* after = &c->ptLines[(c->nFirst + c->nLines) % c->nSlots].tText;
    // When the ring is full, the slot after the last line is the first slot itself and nothing
    // moves. Otherwise the first line's buffer trades places with the spare slot after the last
    // line. Once nFirst advances, the spare then lies outside the rows and the old first buffer
    // becomes the new, emptied last row.
    if (first != after) {
        const QString t = *first;
        *first = *after;
        *after = t;
    }
    c->nFirst = (c->nFirst + 1) % c->nSlots;
    QString* last = Slot(c, c->nLines - 1);
    QString_Trim(last, 0);
    return last;
}

int32_t ClampColumn(int32_t column) {
    if (column < 0) return 0;
    return column < DEBUGCONSOLE_MAX_LINE_LENGTH ? column : DEBUGCONSOLE_MAX_LINE_LENGTH;
}

// Replaces the line from the cursor on with the run; the cursor stays.
void WriteRun(const DebugConsole* c, QString* line, const char* run, int32_t n) {
    if (!line || n <= 0) return;
    // The run is cut so the line ends at DEBUGCONSOLE_MAX_LINE_LENGTH: at column 4090 a
    // 10-character run keeps 6 characters, and at 4096 nothing is inserted, though the line is
    // still cut at the cursor.
    const int32_t at = ClampColumn(c->nCursorX);
    if (n > DEBUGCONSOLE_MAX_LINE_LENGTH - at) n = DEBUGCONSOLE_MAX_LINE_LENGTH - at;
    QString_Trim(line, static_cast<uint32_t>(at));
    if (n == 0) return;
    QString source;
    QString_AllocEx(&source, static_cast<uint32_t>(n), 0, const_cast<char*>(run));
    source.nLength = static_cast<uint32_t>(n);
    QString_InsertSubString(line, static_cast<uint32_t>(at), &source, 0, static_cast<uint32_t>(n));
}

void Print(DebugConsole* c, const char* text) {
    // The callback sees the whole text, control characters included, even when the console stores
    // nothing.
    if (c->pfCallback) c->pfCallback(text, c->nCallbackContext);
    if (!StoresText(c)) return;
    Mem_PushAllocationState(1);
    QString* line = GetRow(c, c->nCursorY);
    const char* run = text;
    // Splits the text into runs at the terminator, "\n", "\r" and backspace; each run is written
    // at the cursor, which only moves afterwards. For "abc\rX" the line ends as "X", since every
    // write replaces the rest of the line.
    for (const char* p = text;; ++p) {
        const char ch = *p;
        if (ch != 0 && ch != '\n' && ch != '\r' && ch != '\b') continue;
        const auto n = static_cast<int32_t>(p - run);
        WriteRun(c, line, run, n);
        run = p + 1;
        // Only the end of the text advances the cursor past the last run; "\n" and "\r" reset it
        // to 0 instead.
        if (ch == 0) {
            c->nCursorX = ClampColumn(c->nCursorX + n);
            break;
        }
        if (ch == '\n') {
            // Moving down is bounded by the line limit: on the last allowed row "\n" scrolls and
            // the cursor stays on that row, while a console without a limit only grows.
            if (IsRowAllowed(c, c->nCursorY + 1)) {
                ++c->nCursorY;
                line = GetRow(c, c->nCursorY);
            } else {
                line = ScrollUp(c);
            }
            c->nCursorX = 0;
        } else if (ch == '\r') {
            c->nCursorX = 0;
        } else {
            // Backspace moves the cursor over the run just written, then deletes the character
            // before it. "ab\bc" gives "ab", then "a" with the cursor at 1, then "ac" with the
            // cursor at 2; at column 0 nothing is deleted.
            c->nCursorX = ClampColumn(c->nCursorX + n);
            if (c->nCursorX > 0) {
                --c->nCursorX;
                if (line) QString_DeleteSubstring(line, static_cast<uint32_t>(c->nCursorX), 1);
            }
        }
    }
    Mem_PopAllocationState();
}

void FreeAll() {
    // The head is freed until the list is empty, as FreeConsole unlinks each record.
    if (!DebugConsole_isListReady) return;
    while (Node* n = List_First(&DebugConsole_sConsoles)) FreeConsole(reinterpret_cast<DebugConsole*>(n));
}

}  // namespace

void DebugConsole_Open() {
    EnsureList();
    FreeAll();
    // Every console was just freed and numbering restarts at 1, so "Default" gets id 1.
    DebugConsole_nNextID = 1;
    DebugConsole_nSP = 0;
    DebugConsole_ptActive = nullptr;
    DebugConsole_nDefaultID = DebugConsole_Alloc("Default", DEBUGCONSOLE_DEFAULT_LINES);
    DebugConsole_PushActiveConsole(DebugConsole_nDefaultID);
}

void DebugConsole_Close() {
    // Pops the top entry, which is Open's "Default" when pushes and pops were balanced; the stack
    // is reset to empty below in any case.
    DebugConsole_PopActiveConsole();
    // Consoles their owners left behind go with "Default".
    FreeAll();
    DebugConsole_nSP = 0;
    DebugConsole_ptActive = nullptr;
    DebugConsole_nDefaultID = 0;
}

int32_t DebugConsole_Alloc(const char* name, int32_t lineLimit) {
    EnsureList();
    auto* c = static_cast<DebugConsole*>(Mem_AllocFn(sizeof(DebugConsole), alignof(DebugConsole)));
    std::memset(c, 0, sizeof *c);
    c->nId = DebugConsole_nNextID++;
    // Zeroing leaves no ring, no callback, no readers and the cursor at (0, 0).
    c->nLineLimit = lineLimit < DEBUGCONSOLE_NO_LIMIT ? DEBUGCONSOLE_NO_LIMIT : lineLimit;
    CopyName(c, name);
    List_AddTail(&DebugConsole_sConsoles, &c->tNode);
    return c->nId;
}

int32_t DebugConsole_AllocLogConsole(const char* name) {
    const int32_t id = DebugConsole_Alloc(name, DEBUGCONSOLE_DEFAULT_LINES);
    DebugConsole_SetDropUnread(id, 1);
    return id;
}

void DebugConsole_DeAlloc(int32_t id) {
    DebugConsole* c = Find(id);
    if (!c) LDebug_Fatal("DebugConsole_DeAlloc() : Cannot find console ID: %d", id);
    // Only ids are compared, from index 1 up to the top.
    for (int32_t i = 1; i <= DebugConsole_nSP; ++i)
        if (DebugConsole_anStack[i] == id) LDebug_Fatal("DebugConsole_DeAlloc() : Cannot deallocate active console.");
    FreeConsole(c);
}

void DebugConsole_PushActiveConsole(int32_t id) {
    // Index 0 is unused, so 15 pushes fit and the sixteenth is fatal.
    if (DebugConsole_nSP >= DEBUGCONSOLE_STACK_SIZE - 1)
        LDebug_Fatal("DebugConsole_PushActiveConsole() : Too many active consoles (pushing ID %d).", id);
    ++DebugConsole_nSP;
    DebugConsole_anStack[DebugConsole_nSP] = id;
    DebugConsole_aptStack[DebugConsole_nSP] = DebugConsole_ptActive = Find(id);
}

void DebugConsole_PopActiveConsole() {
    if (DebugConsole_nSP == 0) return;
    --DebugConsole_nSP;
    // Restores the pointer saved at the earlier push, with no new lookup.
    DebugConsole_ptActive = DebugConsole_nSP ? DebugConsole_aptStack[DebugConsole_nSP] : nullptr;
}

int32_t DebugConsole_GetActiveConsole() { return DebugConsole_nSP ? DebugConsole_anStack[DebugConsole_nSP] : 0; }

int32_t DebugConsole_GetDefaultConsoleID() { return DebugConsole_nDefaultID; }

int32_t DebugConsole_IsConsoleIDValid(int32_t id) { return Find(id) != nullptr; }

int32_t DebugConsole_FindFirst() {
    if (!DebugConsole_isListReady) return -1;
    Node* n = List_First(&DebugConsole_sConsoles);
    return n ? reinterpret_cast<DebugConsole*>(n)->nId : -1;
}

int32_t DebugConsole_FindNext(int32_t id) {
    DebugConsole* c = Find(id);
    Node* n = c ? Node_Next(&c->tNode) : nullptr;
    return n ? reinterpret_cast<DebugConsole*>(n)->nId : -1;
}

void DebugConsole_AddReader(int32_t id) {
    if (DebugConsole* c = Find(id)) ++c->nReaders;
}

void DebugConsole_RemoveReader(int32_t id) {
    DebugConsole* c = Find(id);
    // The count never goes below 0, so extra removals are ignored.
    if (c && c->nReaders > 0) --c->nReaders;
}

void DebugConsole_SetDropUnread(int32_t id, int32_t isDropUnread) {
    if (DebugConsole* c = Find(id)) c->isDropUnread = isDropUnread != 0;
}

int32_t DebugConsole_IsActiveConsoleRead() {
    const DebugConsole* c = DebugConsole_ptActive;
    // A console with a callback counts as read even when it stores nothing, so text is still built
    // for the callback.
    return c && (c->pfCallback || StoresText(c));
}

void DebugConsole_EmptyConsole(int32_t id) {
    DebugConsole_PushActiveConsole(id);
    DebugConsole_Clear(0);
    DebugConsole_PopActiveConsole();
}

void DebugConsole_PrintCString(const char* text) {
    if (DebugConsole_ptActive && text) Print(DebugConsole_ptActive, text);
}

void DebugConsole_printf(const char* format, ...) {
    if (!DebugConsole_IsActiveConsoleRead()) return;
    va_list args;
    va_start(args, format);
    DebugConsole_vprintf(format, args);
    va_end(args);
}

void DebugConsole_vprintf(const char* format, va_list args) {
    // Text that would go nowhere is not formatted.
    if (!DebugConsole_IsActiveConsoleRead()) return;
    char buffer[DEBUGCONSOLE_PRINTF_SIZE];
    String_vsprintf(buffer, sizeof buffer, format, args);
    Print(DebugConsole_ptActive, buffer);
}

void DebugConsole_Clear(int32_t isDeleteLines) {
    DebugConsole* c = DebugConsole_ptActive;
    if (!c) return;
    // Deleting drops every row but keeps the ring's buffers, which GetRow empties when it reuses
    // them.
    if (isDeleteLines) {
        c->nLines = 0;
        c->nFirst = 0;
    } else {
        for (int32_t r = 0; r < c->nLines; ++r) QString_Trim(Slot(c, r), 0);
    }
    c->nCursorX = 0;
    c->nCursorY = 0;
}

void DebugConsole_ClearLine() {
    DebugConsole* c = DebugConsole_ptActive;
    if (!c) return;
    // GetRow adds empty lines up to the cursor row when needed, so clearing a row past the last
    // line lengthens the console.
    if (QString* line = GetRow(c, c->nCursorY)) QString_Trim(line, 0);
}

void DebugConsole_ClearLineFromCursor() {
    DebugConsole* c = DebugConsole_ptActive;
    if (!c) return;
    if (QString* line = GetRow(c, c->nCursorY)) QString_Trim(line, static_cast<uint32_t>(ClampColumn(c->nCursorX)));
}

void DebugConsole_SetCursor(int32_t column, int32_t row) {
    DebugConsole* c = DebugConsole_ptActive;
    if (!c) return;
    // With a limit of 100, row 250 becomes 99; with a limit of 0 the row becomes -1 and then 0.
    if (c->nLineLimit != DEBUGCONSOLE_NO_LIMIT && row >= c->nLineLimit) row = c->nLineLimit - 1;
    c->nCursorX = ClampColumn(column);
    c->nCursorY = row < 0 ? 0 : row;
}

int32_t DebugConsole_GetCursorX() { return DebugConsole_ptActive ? DebugConsole_ptActive->nCursorX : 0; }

int32_t DebugConsole_GetCursorY() { return DebugConsole_ptActive ? DebugConsole_ptActive->nCursorY : 0; }

int32_t DebugConsole_GetLines() { return DebugConsole_ptActive ? DebugConsole_ptActive->nLines : 0; }

int32_t DebugConsole_GetLineCString(char* buffer, int32_t size, int32_t row) {
    DebugConsole* c = DebugConsole_ptActive;
    if (!c || !buffer || size <= 0 || row < 0 || row >= c->nLines) return 0;
    const QString* line = Slot(c, row);
    // Copies the smaller of the row length and size: a 25-character row into a 10-byte buffer
    // gives 10 characters.
    const uint32_t n = line->nLength < static_cast<uint32_t>(size) ? line->nLength : static_cast<uint32_t>(size);
    if (n) std::memcpy(buffer, line->ptData, n);
    return static_cast<int32_t>(n);
}

const char* DebugConsole_GetName() { return DebugConsole_ptActive ? DebugConsole_ptActive->acName : ""; }

void DebugConsole_SetName(const char* name) {
    if (DebugConsole_ptActive) CopyName(DebugConsole_ptActive, name);
}

void DebugConsole_RegisterPrintCallback(DebugConsole_PrintFn fn, intptr_t context) {
    if (!DebugConsole_ptActive) return;
    DebugConsole_ptActive->pfCallback = fn;
    DebugConsole_ptActive->nCallbackContext = context;
}

void DebugConsole_RemovePrintCallback() {
    if (!DebugConsole_ptActive) return;
    DebugConsole_ptActive->pfCallback = nullptr;
    DebugConsole_ptActive->nCallbackContext = 0;
}
