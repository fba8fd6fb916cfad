/*
 * Implements length-counted strings with no terminator. Storage is either a caller buffer, which
 * is never freed or grown, or memory owned through ptOwned. Growable strings enlarge in
 * QString_ReAlloc before writes, while fixed ones silently cut text at capacity.
 * QString_InsertSubString does the copying for copy, append and split, so positions and counts are
 * clamped there.
 */
#include "foundation/qstring.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"

namespace {

constexpr uint32_t QSTRING_FIRST_CAPACITY = 256;
constexpr uint32_t QSTRING_STEP = 64;
// Larger texts are a fault of the caller, not something to allocate.
constexpr uint32_t QSTRING_MAX_CAPACITY = 0x40000000u;

inline uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool IsSeparator(const char* separators, size_t nSeparators, char c) {
    // Searches only the counted separators, so a NUL character in the text is never a separator.
    return std::memchr(separators, c, nSeparators) != nullptr;
}

}  // namespace

void QString_AllocEx(QString* string, uint32_t capacity, int32_t growable, char* buffer) {
    string->nGrowable = growable;
    string->nLength = 0;
    string->nCapacity = capacity;
    string->ptOwned = nullptr;
    string->ptData = buffer;
    // A caller buffer is used as is and not owned. With no buffer, a non-zero capacity is
    // allocated and owned, and capacity 0 leaves no storage.
    if (!buffer) {
        if (capacity) {
            string->ptOwned = static_cast<char*>(Mem_AllocFn(capacity, 1));
            string->ptData = string->ptOwned;
        } else {
            string->nCapacity = 0;
        }
    }
}

void QString_Alloc(QString* string) { QString_AllocEx(string, 0, QSTRING_GROWABLE, nullptr); }

QString* QString_New() {
    auto* string = static_cast<QString*>(Mem_AllocFn(sizeof(QString), alignof(QString)));
    QString_Alloc(string);
    return string;
}

void QString_Delete(QString* string) {
    if (!string) return;
    QString_DeAlloc(string);
    Mem_DeAllocFn(string);
}

void QString_DeAlloc(QString* string) {
    // Strings on a caller buffer keep their buffer and length; only owned storage is released.
    if (!string->ptOwned) return;
    Mem_DeAllocFn(string->ptOwned);
    string->nCapacity = 0;
    string->ptData = nullptr;
    string->ptOwned = nullptr;
    string->nLength = 0;
}

void QString_ReAlloc(QString* string, uint32_t needed) {
    if (string->nCapacity >= needed || !string->nGrowable) return;
    if (needed >= QSTRING_MAX_CAPACITY) LDebug_Fatal("QString_ReAlloc: a text of %u characters is too long.", needed);
    uint32_t capacity = string->nCapacity ? string->nCapacity : QSTRING_FIRST_CAPACITY;
    // Growth reaches strictly past needed in 64-byte steps from 256. For example, needed 300 from
    // empty gives 256 + 64 = 320, needed 256 also gives 320, and needed 100 stays at 256.
    if (capacity <= needed) capacity += ((needed - capacity) / QSTRING_STEP + 1) * QSTRING_STEP;
    auto* data = static_cast<char*>(Mem_AllocFn(capacity, 1));
    // Old contents are carried over before the old owned block is released.
    if (string->nLength) std::memcpy(data, string->ptData, string->nLength);
    Mem_DeAllocFn(string->ptOwned);
    string->ptData = data;
    string->ptOwned = data;
    string->nCapacity = capacity;
}

uint32_t QString_GetLength(const QString* string) { return string->nLength; }

// Only shortens; a larger n leaves the length as it is.
void QString_Trim(QString* string, uint32_t n) { string->nLength = Min(string->nLength, n); }

uint32_t QString_InsertSubString(QString* dest, uint32_t position, const QString* src, uint32_t start, uint32_t n) {
    // n is cut to what src holds after start, and a start at or past its end inserts nothing.
    n = start < src->nLength ? Min(n, src->nLength - start) : 0;
    if (dest == src && n) {
        // The source moves while the destination grows and shifts: insert a copy.
        QString copy;
        QString_AllocEx(&copy, n, 0, nullptr);
        std::memcpy(copy.ptData, src->ptData + start, n);
        copy.nLength = n;
        uint32_t length = QString_InsertSubString(dest, position, &copy, 0, n);
        QString_DeAlloc(&copy);
        return length;
    }
    // Computed in 64 bits so that a far position plus n cannot wrap before the size check.
    uint64_t needed = uint64_t{position > dest->nLength ? position : dest->nLength} + n;
    if (needed >= QSTRING_MAX_CAPACITY)
        LDebug_Fatal("QString_InsertSubString: a text of %llu characters is too long.", (unsigned long long)needed);
    QString_ReAlloc(dest, static_cast<uint32_t>(needed));
    uint32_t capacity = dest->nCapacity;
    position = Min(position, capacity);
    n = Min(n, capacity - position);
    // Inserting past the end pads with spaces: "ab" with "x" inserted at 5 gives "ab   x", length
    // 6.
    if (position > dest->nLength) {
        std::memset(dest->ptData + dest->nLength, ' ', position - dest->nLength);
        dest->nLength = position;
    }
    // Characters pushed past a fixed capacity are lost.
    uint32_t tail = Min(dest->nLength - position, capacity - position - n);
    if (tail) std::memmove(dest->ptData + position + n, dest->ptData + position, tail);
    if (n) std::memcpy(dest->ptData + position, src->ptData + start, n);
    // Example: a fixed capacity of 4 holding "abcd", with "xy" inserted at 1, gives a tail of 1,
    // the result "axyb" and a length of 4.
    dest->nLength = Min(dest->nLength + n, capacity);
    return dest->nLength;
}

void QString_CopySubString(QString* dest, const QString* src, uint32_t start, uint32_t n) {
    if (dest == src) {
        n = start < dest->nLength ? Min(n, dest->nLength - start) : 0;
        // Copying a string onto itself shifts the wanted part to the front in place.
        if (n && start) std::memmove(dest->ptData, dest->ptData + start, n);
        dest->nLength = n;
        return;
    }
    // Emptied first, then filled by insertion at 0, so fixed strings are cut at capacity.
    dest->nLength = 0;
    QString_InsertSubString(dest, 0, src, start, n);
}

void QString_Copy(QString* dest, const QString* src) { QString_CopySubString(dest, src, 0, src->nLength); }

void QString_Append(QString* dest, const QString* src) {
    QString_InsertSubString(dest, dest->nLength, src, 0, src->nLength);
}

void QString_AppendSubString(QString* dest, const QString* src, uint32_t start, uint32_t n) {
    QString_InsertSubString(dest, dest->nLength, src, start, n);
}

void QString_DeleteSubstring(QString* string, uint32_t position, uint32_t n) {
    // A position past the end removes nothing, and n is cut to the characters actually present.
    if (position >= string->nLength) return;
    n = Min(n, string->nLength - position);
    uint32_t after = string->nLength - position - n;
    if (after) std::memmove(string->ptData + position, string->ptData + position + n, after);
    string->nLength -= n;
}

void QString_Split(QString* dest, QString* src, uint32_t position) {
    // dest receives the part from position on, and src keeps the part before it. A position at or
    // past the end empties dest and leaves src whole.
    if (position >= src->nLength) {
        dest->nLength = 0;
        return;
    }
    QString_CopySubString(dest, src, position, src->nLength - position);
    QString_Trim(src, position);
}

void QString_FromCString(QString* string, const char* text, uint32_t n) {
    // strnlen stops at n, so text need not be terminated within n; null text gives an empty
    // string.
    n = text ? static_cast<uint32_t>(strnlen(text, n)) : 0;
    QString_ReAlloc(string, n);
    n = Min(n, string->nCapacity);
    if (n) std::memcpy(string->ptData, text, n);
    string->nLength = n;
}

uint32_t QString_GetCString(const QString* string, char* buffer, uint32_t n) {
    // No terminator is written, and the return value is the count copied.
    n = Min(string->nLength, n);
    if (n) std::memcpy(buffer, string->ptData, n);
    return n;
}

int32_t QString_IsCharInQString(const QString* string, char c) {
    return string->nLength && std::memchr(string->ptData, c, string->nLength) ? 1 : 0;
}

QString* QString_GetToken(QString* dest, const QString* src, uint32_t* position, const char* separators) {
    // The default separators are space, tab, carriage return and newline.
    if (!separators) separators = " \t\r\n";
    size_t nSeparators = std::strlen(separators);
    uint32_t i = Min(*position, src->nLength);
    while (i < src->nLength && IsSeparator(separators, nSeparators, src->ptData[i])) ++i;
    uint32_t start = i;
    while (i < src->nLength && !IsSeparator(separators, nSeparators, src->ptData[i])) ++i;
    *position = i;
    // Returns null with position at the end when no token is left. For example, " ab cd" from 0
    // yields "ab" with position 3, then "cd" with position 6, then null.
    if (i == start) return nullptr;
    QString_CopySubString(dest, src, start, i - start);
    return dest;
}
