/*
 * Keeps each distinct warning text once: a hash table finds texts already stored, and a vector
 * holds the same heap copies in arrival order. Warnings arrive through WarningLog_RegisterWarning,
 * which shows and stores a new text and drops or repeats a known one by the duplicate flag.
 * Nothing is stored before WarningLog_Open or after WarningLog_Close; texts are then only passed
 * on. Close writes the stored texts to a file and frees them.
 */
#include "foundation/warninglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/hashtable.h"
#include "foundation/memory.h"
#include "foundation/vector.h"

namespace {

constexpr uint32_t WARNINGLOG_BUCKETS = 1023;
constexpr uint32_t WARNINGLOG_GROW_BY = 32;

struct WarningLogState {
    QHashTable* ptTable = nullptr;  // text -> the stored copy
    QVector* ptTexts = nullptr;     // stored copies in arrival order
    int32_t isDisplayDuplicates = 0;
};

WarningLogState WarningLog_t;

char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Mem_AllocFn(n, 1));
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

void WarningLog_Open() {
    // Opening again keeps the log gathered so far.
    if (WarningLog_t.ptTable) return;
    // Chained buckets: a fixed table of 1023 must not run out of slots.
    WarningLog_t.ptTable = QHashTable_New(WARNINGLOG_BUCKETS, 0, 1);
    WarningLog_t.ptTexts = QVector_New(WARNINGLOG_GROW_BY, WARNINGLOG_GROW_BY, 1);
}

void WarningLog_Close() {
    if (!WarningLog_t.ptTable) return;
    // If the file cannot be opened, the texts are still freed, just not written.
    File* file = File_New("warninglog.txt", "w");
    const uint32_t count = QVector_GetSize(WarningLog_t.ptTexts);
    for (uint32_t i = 0; i < count; ++i) {
        char* text = static_cast<char*>(QVector_GetElement(WarningLog_t.ptTexts, i));
        if (file) {
            File_Write(file, text, static_cast<int32_t>(std::strlen(text)));
            File_Write(file, "\r\n", 2);
        }
        // Each text leaves the table before its copy is freed; after the loop both containers are
        // deleted.
        QHashTable_RemoveElement(WarningLog_t.ptTable, text);
        Mem_DeAllocFn(text);
    }
    if (file) File_Delete(file);
    QHashTable_Delete(WarningLog_t.ptTable);
    QVector_Delete(WarningLog_t.ptTexts);
    WarningLog_t.ptTable = nullptr;
    WarningLog_t.ptTexts = nullptr;
}

void WarningLog_Warning(const char* format, ...) {
    // Messages past 1023 bytes are cut, so two that differ only beyond that point count as one
    // warning.
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    WarningLog_RegisterWarning(buf, 1);
}

namespace {

// Stores the text once; false when it was stored before.
bool Store(const char* text) {
    if (QHashTable_GetElement(WarningLog_t.ptTable, text)) return false;
    // Past WARNINGLOG_MAX_STORED a text is not stored yet still counts as new: it never enters the
    // table, so every later arrival of it is shown again.
    if (QVector_GetSize(WarningLog_t.ptTexts) < static_cast<uint32_t>(WARNINGLOG_MAX_STORED)) {
        char* copy = CopyText(text);
        QVector_AddElement(WarningLog_t.ptTexts, copy);
        QHashTable_AddElement(WarningLog_t.ptTable, copy, copy);
    }
    return true;
}

}  // namespace

void WarningLog_RegisterWarning(const char* text, int32_t isShow) {
    if (!text) return;
    // A hook may hand over the reporting buffer itself, which passing the text
    // on would overwrite while reading it.
    char local[LDEBUG_BUFFER_SIZE];
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto shared = reinterpret_cast<uintptr_t>(LDebug_GetTextBuffer());
    // Only a text starting inside that buffer is copied, and the copy is cut to LDEBUG_BUFFER_SIZE
    // - 1 bytes.
    if (at >= shared && at < shared + LDEBUG_BUFFER_SIZE) {
        std::snprintf(local, sizeof(local), "%s", text);
        text = local;
    }
    if (!WarningLog_t.ptTable) {
        if (isShow) LDebug_Warning("%s", text);
        return;
    }
    if (!Store(text)) {
        if (WarningLog_t.isDisplayDuplicates) LDebug_Warning("%s", text);
        return;
    }
    if (isShow) LDebug_Warning("%s", text);
}

void WarningLog_RecordWarning(const char* text) {
    // Ignored while the log is closed.
    if (text && WarningLog_t.ptTable) Store(text);
}

void WarningLog_DisplayDuplicateWarnings(int32_t flag) { WarningLog_t.isDisplayDuplicates = flag; }

int32_t WarningLog_GetCount() {
    return WarningLog_t.ptTexts ? static_cast<int32_t>(QVector_GetSize(WarningLog_t.ptTexts)) : 0;
}
