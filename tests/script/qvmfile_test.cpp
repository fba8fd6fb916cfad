/*
 * Tests the QVM file layout: header fields at fixed little-endian offsets, and where
 * QVMFile_GetSize and QVMFile_Write place the identifier and string tables, code and trailing text
 * after the header, which ends at byte 64. Write sizes a buffer with GetSize, checks that Write
 * fills it exactly, and reads the header back; Entry follows a table's offset for entry i into its
 * text block. Cases cover both table orders, raw table copies, absent tables and an output buffer
 * one byte short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/qvmfile.h"
#include "script/qvmopcode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// nKind sits at byte 4, nVersion at 8 (so -2 is FE FF FF FF), the identifier offset table at 12,
// nCodeSize at 48 and nTrailingText at 60.
TEST(QVMFile, HeaderFieldsAreLittleEndianAtTheirOffsets) {
    QVMHeader h{};
    std::memcpy(h.acMagic, QVM_FILE_MAGIC, 4);
    h.nKind = 8;
    h.nVersion = -2;
    h.nIdentifierOffsetTable = 0x11223344;
    h.nCodeSize = 0x0A0B0C0D;
    h.nTrailingText = 0xCAFEBABE;
    uint8_t bytes[QVM_HEADER_SIZE];
    QVMHeader_Write(h, bytes);
    EXPECT_EQ(std::memcmp(bytes, "VANE", 4), 0);
    EXPECT_EQ(QVM_ReadU32(bytes + 4), 8u);
    EXPECT_EQ(Bytes(bytes + 8, bytes + 16), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(QVM_ReadU32(bytes + 48), 0x0A0B0C0Du);
    EXPECT_EQ(QVM_ReadU32(bytes + 60), 0xCAFEBABEu);
    QVMHeader back;
    QVMHeader_Read(bytes, &back);
    EXPECT_EQ(back.nVersion, -2);
    EXPECT_EQ(back.nIdentifierOffsetTable, 0x11223344u);
    EXPECT_EQ(back.nTrailingText, 0xCAFEBABEu);
}

struct Written {
    Bytes bytes;
    QVMHeader header;
};

Written Write(const QVMFileSource& s) {
    Written w;
    w.bytes.resize(QVMFile_GetSize(s));
    EXPECT_EQ(QVMFile_Write(s, w.bytes.data(), w.bytes.size()), w.bytes.size());
    QVMHeader_Read(w.bytes.data(), &w.header);
    return w;
}

// Offset tables hold 32-bit little-endian offsets relative to the start of the matching text
// block, so entry i is read at table + 4 * i.
std::string Entry(const Written& w, uint32_t table, uint32_t texts, uint32_t i) {
    return reinterpret_cast<const char*>(w.bytes.data() + texts + QVM_ReadU32(w.bytes.data() + table + 4 * i));
}

// Identifiers "x", "ab"; strings "hi"; code BRK NOP; trailing text "T".
const char* const kIdentifiers[] = {"x", "ab"};
const char* const kStrings[] = {"hi"};
const uint8_t kCode[] = {QVM_OP_BRK, QVM_OP_NOP};

QVMFileSource PackedSource(bool stringsFirst) {
    QVMFileSource s{};
    s.tIdentifiers.nCount = 2;
    s.tIdentifiers.azTexts = kIdentifiers;
    s.tStrings.nCount = 1;
    s.tStrings.azTexts = kStrings;
    s.pbCode = kCode;
    s.nCodeSize = 2;
    s.zTrailingText = "T";
    s.isStringsFirst = stringsFirst;
    return s;
}

// Each part follows the last: 64 + 2 offsets of 4 bytes gives texts at 72; "x" and "ab" with
// terminators take 5 bytes, giving 77; one string offset gives 81; "hi" takes 3, giving code at
// 84; 2 code bytes give 86; "T" and its terminator end the file at 88.
TEST(QVMFile, AssemblerOrderPutsIdentifiersFirst) {
    Written w = Write(PackedSource(false));
    const QVMHeader& h = w.header;
    EXPECT_EQ(h.nKind, 8u);
    EXPECT_EQ(h.nVersion, 7);
    EXPECT_EQ(h.nIdentifierOffsetTable, 64u);
    EXPECT_EQ(h.nIdentifierTexts, 72u);
    EXPECT_EQ(h.nIdentifierCount, 2u);
    EXPECT_EQ(h.nIdentifierTextSize, 5u);
    EXPECT_EQ(h.nStringOffsetTable, 77u);
    EXPECT_EQ(h.nStringTexts, 81u);
    EXPECT_EQ(h.nStringTextSize, 3u);
    EXPECT_EQ(h.nCode, 84u);
    EXPECT_EQ(h.nCodeSize, 2u);
    EXPECT_EQ(h.nTrailingText, 86u);
    EXPECT_EQ(w.bytes.size(), 88u);
    EXPECT_EQ(Entry(w, h.nIdentifierOffsetTable, h.nIdentifierTexts, 1), "ab");
    EXPECT_EQ(Entry(w, h.nStringOffsetTable, h.nStringTexts, 0), "hi");
    EXPECT_STREQ(reinterpret_cast<const char*>(w.bytes.data() + h.nTrailingText), "T");
}

// Both offset tables come before both text blocks: string table 64, identifier table 68, string
// texts 76, identifier texts 79, and code still lands at 84 with the same total size.
TEST(QVMFile, SaveOrderPutsStringsFirstWithTheSameContents) {
    Written a = Write(PackedSource(false));
    Written b = Write(PackedSource(true));
    const QVMHeader& h = b.header;
    EXPECT_EQ(h.nStringOffsetTable, 64u);
    EXPECT_EQ(h.nIdentifierOffsetTable, 68u);
    EXPECT_EQ(h.nStringTexts, 76u);
    EXPECT_EQ(h.nIdentifierTexts, 79u);
    EXPECT_EQ(h.nCode, 84u);
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Entry(a, a.header.nIdentifierOffsetTable, a.header.nIdentifierTexts, i),
                  Entry(b, h.nIdentifierOffsetTable, h.nIdentifierTexts, i));
    }
    EXPECT_EQ(Bytes(b.bytes.begin() + h.nCode, b.bytes.begin() + h.nCode + 2), Bytes(kCode, kCode + 2));
}

TEST(QVMFile, RawTablesAreCopiedAsTheyAre) {
    // Entries out of order and a gap in the block survive a raw copy.
    const uint8_t offsets[] = {3, 0, 0, 0, 0, 0, 0, 0};
    const char block[] = {'a', 0, 'z', 'b', 'c', 0};
    QVMFileSource s{};
    // Count, no text array, then the raw offset table, raw text block and its size.
    s.tStrings = {2, nullptr, offsets, block, sizeof block};
    s.isStringsFirst = true;
    // Zeroes the header fields of the identifier table and trailing text, which have no source.
    s.isZeroAbsentTables = true;
    Written w = Write(s);
    EXPECT_EQ(w.header.nStringTextSize, 6u);
    EXPECT_EQ(Entry(w, w.header.nStringOffsetTable, w.header.nStringTexts, 0), "bc");
    EXPECT_EQ(Entry(w, w.header.nStringOffsetTable, w.header.nStringTexts, 1), "a");
    // The absent identifier table and trailing text have header fields 0.
    EXPECT_EQ(w.header.nIdentifierOffsetTable, 0u);
    EXPECT_EQ(w.header.nIdentifierTexts, 0u);
    EXPECT_EQ(w.header.nIdentifierCount, 0u);
    EXPECT_EQ(w.header.nIdentifierTextSize, 0u);
    EXPECT_EQ(w.header.nTrailingText, 0u);
}

// With nothing to place, each absent part takes the current cursor, 64, and the file is just the
// header plus 2 code bytes.
TEST(QVMFile, AbsentTablesKeepTheCursorUnlessZeroed) {
    QVMFileSource s{};
    s.pbCode = kCode;
    s.nCodeSize = 2;
    s.nDataStackSize = 10;
    s.nValueEntries = 3;
    Written w = Write(s);
    EXPECT_EQ(w.bytes.size(), 66u);
    EXPECT_EQ(w.header.nIdentifierOffsetTable, 64u);
    EXPECT_EQ(w.header.nStringTexts, 64u);
    EXPECT_EQ(w.header.nCode, 64u);
    // The stack size and value-entry count pass straight into the header.
    EXPECT_EQ(w.header.nDataStackSize, 10u);
    EXPECT_EQ(w.header.nValueEntries, 3u);
}

TEST(QVMFile, ShortCapacityWritesNothing) {
    QVMFileSource s = PackedSource(false);
    Bytes out(QVMFile_GetSize(s) - 1, 0xEE);
    EXPECT_EQ(QVMFile_Write(s, out.data(), out.size()), 0u);
    // The first byte keeps its fill value, so not even the header was written into the short
    // buffer.
    EXPECT_EQ(out[0], 0xEE);
}

}  // namespace
