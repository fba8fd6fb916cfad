/*
 * Works out where each block of a bytecode file goes, then writes the file. Layout moves a cursor
 * from the end of the header over the identifier and string tables, the code and the optional
 * trailing text, in the order the source picks. QVMFile_GetSize and QVMFile_Write both call it, so
 * the size reported matches the offsets written. Write fills the header from that layout and
 * copies each present block to its offset. A table is either packed from its NUL-terminated texts
 * or copied raw.
 */
#include "script/qvmfile.h"

#include <cstring>

#include "script/qvmopcode.h"

namespace {

// Size and place of one table; the two offsets hold the cursor position even when the table is
// absent.
struct TableLayout {
    bool isPresent;
    uint64_t nTextSize;
    uint32_t nOffsetTable;
    uint32_t nTexts;
};

// Packed form adds each text's length plus its NUL, so texts "ab" and "" give 3 + 1 = 4 bytes. Raw
// form takes nTextSize as given.
TableLayout MeasureTable(const QVMFileTable& t) {
    TableLayout l{};
    l.isPresent = t.nCount > 0;
    if (!l.isPresent) return l;
    if (t.azTexts) {
        for (int32_t i = 0; i < t.nCount; ++i) l.nTextSize += std::strlen(t.azTexts[i]) + 1;
    } else {
        l.nTextSize = t.nTextSize;
    }
    return l;
}

struct FileLayout {
    TableLayout tIdentifiers;
    TableLayout tStrings;
    uint32_t nCode;
    uint32_t nTrailingText;
    uint64_t nSize;
};

// Runs a cursor from the header over the blocks in the order they are written.
bool Layout(const QVMFileSource& s, FileLayout* out) {
    FileLayout l{};
    l.tIdentifiers = MeasureTable(s.tIdentifiers);
    l.tStrings = MeasureTable(s.tStrings);
    uint64_t cursor = QVM_HEADER_SIZE;
    // Each offset entry is 4 bytes. An absent table records where the cursor stood but takes no
    // room.
    auto offsetTable = [&](TableLayout& t, int32_t count) {
        t.nOffsetTable = uint32_t(cursor);
        if (t.isPresent) cursor += uint64_t(count) * 4;
    };
    auto texts = [&](TableLayout& t) {
        t.nTexts = uint32_t(cursor);
        if (t.isPresent) cursor += t.nTextSize;
    };
    // The two orders differ only in where the blocks fall. Readers follow the header's offsets, so
    // both files read the same.
    if (s.isStringsFirst) {
        offsetTable(l.tStrings, s.tStrings.nCount);
        offsetTable(l.tIdentifiers, s.tIdentifiers.nCount);
        texts(l.tStrings);
        texts(l.tIdentifiers);
    } else {
        offsetTable(l.tIdentifiers, s.tIdentifiers.nCount);
        texts(l.tIdentifiers);
        offsetTable(l.tStrings, s.tStrings.nCount);
        texts(l.tStrings);
    }
    // Example: 2 identifiers with 4 bytes of text and no strings put the identifier table at 64,
    // its texts at 72 and the code at 76.
    l.nCode = uint32_t(cursor);
    cursor += s.nCodeSize;
    if (s.zTrailingText) {
        l.nTrailingText = uint32_t(cursor);
        cursor += std::strlen(s.zTrailingText) + 1;
    }
    l.nSize = cursor;
    // The cursor is summed in 64 bits so a file past 32-bit offsets is caught here. On failure
    // *out is left unchanged.
    if (cursor > UINT32_MAX) return false;
    *out = l;
    return true;
}

void SetTableFields(const QVMFileSource& s, const QVMFileTable& t, const TableLayout& l, uint32_t* offsetTable,
                    uint32_t* texts, uint32_t* count, uint32_t* textSize) {
    // With isZeroAbsentTables, an absent table gets all four header fields 0. Otherwise it keeps
    // its cursor offsets, with count and size 0.
    if (!l.isPresent && s.isZeroAbsentTables) {
        *offsetTable = *texts = *count = *textSize = 0;
        return;
    }
    *offsetTable = l.nOffsetTable;
    *texts = l.nTexts;
    *count = l.isPresent ? uint32_t(t.nCount) : 0;
    *textSize = l.isPresent ? uint32_t(l.nTextSize) : 0;
}

void WriteOffsetTable(const QVMFileTable& t, uint8_t* out) {
    if (!t.azTexts) {
        std::memcpy(out, t.pbOffsetTable, size_t(t.nCount) * 4);
        return;
    }
    // Offsets count from the start of the text block, each past the previous text and its NUL:
    // "ab", "c" gives 0 and 3.
    uint32_t offset = 0;
    for (int32_t i = 0; i < t.nCount; ++i) {
        QVM_WriteU32(out + 4 * i, offset);
        offset += uint32_t(std::strlen(t.azTexts[i]) + 1);
    }
}

void WriteTexts(const QVMFileTable& t, const TableLayout& l, uint8_t* out) {
    if (!t.azTexts) {
        std::memcpy(out, t.pcTextBlock, l.nTextSize);
        return;
    }
    for (int32_t i = 0; i < t.nCount; ++i) {
        size_t n = std::strlen(t.azTexts[i]) + 1;
        std::memcpy(out, t.azTexts[i], n);
        out += n;
    }
}

}  // namespace

// Each field sits at the fixed byte offset noted in QVMHeader and is read on its own, independent
// of struct padding or host byte order.
void QVMHeader_Read(const uint8_t* b, QVMHeader* h) {
    std::memcpy(h->acMagic, b, 4);
    h->nKind = QVM_ReadU32(b + 4);
    h->nVersion = int32_t(QVM_ReadU32(b + 8));
    h->nIdentifierOffsetTable = QVM_ReadU32(b + 12);
    h->nIdentifierTexts = QVM_ReadU32(b + 16);
    h->nIdentifierCount = QVM_ReadU32(b + 20);
    h->nIdentifierTextSize = QVM_ReadU32(b + 24);
    h->nStringOffsetTable = QVM_ReadU32(b + 28);
    h->nStringTexts = QVM_ReadU32(b + 32);
    h->nStringCount = QVM_ReadU32(b + 36);
    h->nStringTextSize = QVM_ReadU32(b + 40);
    h->nCode = QVM_ReadU32(b + 44);
    h->nCodeSize = QVM_ReadU32(b + 48);
    h->nDataStackSize = QVM_ReadU32(b + 52);
    h->nValueEntries = QVM_ReadU32(b + 56);
    h->nTrailingText = QVM_ReadU32(b + 60);
}

void QVMHeader_Write(const QVMHeader& h, uint8_t* b) {
    std::memcpy(b, h.acMagic, 4);
    QVM_WriteU32(b + 4, h.nKind);
    QVM_WriteU32(b + 8, uint32_t(h.nVersion));
    QVM_WriteU32(b + 12, h.nIdentifierOffsetTable);
    QVM_WriteU32(b + 16, h.nIdentifierTexts);
    QVM_WriteU32(b + 20, h.nIdentifierCount);
    QVM_WriteU32(b + 24, h.nIdentifierTextSize);
    QVM_WriteU32(b + 28, h.nStringOffsetTable);
    QVM_WriteU32(b + 32, h.nStringTexts);
    QVM_WriteU32(b + 36, h.nStringCount);
    QVM_WriteU32(b + 40, h.nStringTextSize);
    QVM_WriteU32(b + 44, h.nCode);
    QVM_WriteU32(b + 48, h.nCodeSize);
    QVM_WriteU32(b + 52, h.nDataStackSize);
    QVM_WriteU32(b + 56, h.nValueEntries);
    QVM_WriteU32(b + 60, h.nTrailingText);
}

size_t QVMFile_GetSize(const QVMFileSource& source) {
    FileLayout l;
    return Layout(source, &l) ? size_t(l.nSize) : 0;
}

size_t QVMFile_Write(const QVMFileSource& s, uint8_t* out, size_t capacity) {
    FileLayout l;
    // Layout runs again here. When it fails or the buffer is short, 0 is returned before any byte
    // of out is written.
    if (!Layout(s, &l) || l.nSize > capacity) return 0;
    QVMHeader h{};
    std::memcpy(h.acMagic, QVM_FILE_MAGIC, 4);
    h.nKind = QVM_FILE_KIND;
    h.nVersion = QVM_FILE_VERSION;
    SetTableFields(s, s.tIdentifiers, l.tIdentifiers, &h.nIdentifierOffsetTable, &h.nIdentifierTexts,
                   &h.nIdentifierCount, &h.nIdentifierTextSize);
    SetTableFields(s, s.tStrings, l.tStrings, &h.nStringOffsetTable, &h.nStringTexts, &h.nStringCount,
                   &h.nStringTextSize);
    h.nCode = l.nCode;
    h.nCodeSize = s.nCodeSize;
    h.nDataStackSize = s.nDataStackSize;
    h.nValueEntries = s.nValueEntries;
    h.nTrailingText = l.nTrailingText;
    QVMHeader_Write(h, out);
    if (l.tIdentifiers.isPresent) {
        WriteOffsetTable(s.tIdentifiers, out + l.tIdentifiers.nOffsetTable);
        WriteTexts(s.tIdentifiers, l.tIdentifiers, out + l.tIdentifiers.nTexts);
    }
    if (l.tStrings.isPresent) {
        WriteOffsetTable(s.tStrings, out + l.tStrings.nOffsetTable);
        WriteTexts(s.tStrings, l.tStrings, out + l.tStrings.nTexts);
    }
    // The guard keeps a null pbCode with size 0 from reaching memcpy.
    if (s.nCodeSize) std::memcpy(out + l.nCode, s.pbCode, s.nCodeSize);
    // The NUL is copied too, matching the byte Layout counted for it.
    if (s.zTrailingText) std::memcpy(out + l.nTrailingText, s.zTrailingText, std::strlen(s.zTrailingText) + 1);
    return size_t(l.nSize);
}
