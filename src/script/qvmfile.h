// Bytecode file layout: the 64-byte header and the writer of whole files.
//
// All numbers are little-endian and all offsets are byte offsets from the start
// of the file. Readers go by the header's offsets only, never by the order of the
// blocks. Header fields are read and written one by one, never as a raw record.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t QVM_HEADER_SIZE = 64;
constexpr uint32_t QVM_FILE_KIND = 8;
constexpr int32_t QVM_FILE_VERSION = 7;
constexpr char QVM_FILE_MAGIC[4] = {'V', 'A', 'N', 'E'};
// Stack sizes taken when both the caller and the header give 0.
constexpr uint32_t QVM_DEFAULT_DATA_STACK_SIZE = 2048;
constexpr uint32_t QVM_DEFAULT_VALUE_ENTRIES = 256;

struct QVMHeader {
    char acMagic[4];                 // 0: "VANE"
    uint32_t nKind;                  // 4: 8 for a compiled script
    int32_t nVersion;                // 8: 7
    uint32_t nIdentifierOffsetTable; // 12
    uint32_t nIdentifierTexts;       // 16
    uint32_t nIdentifierCount;       // 20
    uint32_t nIdentifierTextSize;    // 24
    uint32_t nStringOffsetTable;     // 28
    uint32_t nStringTexts;           // 32
    uint32_t nStringCount;           // 36
    uint32_t nStringTextSize;        // 40
    uint32_t nCode;                  // 44
    uint32_t nCodeSize;              // 48
    uint32_t nDataStackSize;         // 52: bytes; 0 = default
    uint32_t nValueEntries;          // 56: values; 0 = default
    uint32_t nTrailingText;          // 60: offset; 0 = none
};

// Reads the header from QVM_HEADER_SIZE bytes.
void QVMHeader_Read(const uint8_t* bytes, QVMHeader* header);
// Writes the header into QVM_HEADER_SIZE bytes.
void QVMHeader_Write(const QVMHeader& header, uint8_t* bytes);

// One table (identifiers or strings) to write. Either azTexts is given and the
// offset table and text block are packed from it, or the raw offset table
// (nCount little-endian u32 entries) and text block are copied as they are.
struct QVMFileTable {
    int32_t nCount;                 // entries; not positive leaves the table out
    const char* const* azTexts;     // packed form
    const uint8_t* pbOffsetTable;   // raw form
    const char* pcTextBlock;        // raw form
    uint32_t nTextSize;             // raw form
};

struct QVMFileSource {
    QVMFileTable tIdentifiers;
    QVMFileTable tStrings;
    const uint8_t* pbCode;
    uint32_t nCodeSize;
    uint32_t nDataStackSize;        // header fields as given
    uint32_t nValueEntries;
    const char* zTrailingText;      // null: none
    // Block order. false (the assembler's): identifier table, identifier texts,
    // string table, string texts. true (QVM_Save's): string table, identifier
    // table, string texts, identifier texts. Code and trailing text follow.
    bool isStringsFirst;
    // An absent table gets header fields 0 (QVM_Save); otherwise its offsets are
    // where the cursor stood.
    bool isZeroAbsentTables;
};

// Size in bytes of the file the source makes; 0 when it would not fit 32-bit offsets.
size_t QVMFile_GetSize(const QVMFileSource& source);
// Writes the whole file into out; returns the bytes written, or 0 when the
// capacity is short or the file would not fit 32-bit offsets.
size_t QVMFile_Write(const QVMFileSource& source, uint8_t* out, size_t capacity);
