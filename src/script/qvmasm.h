// Assembler: turns the assembly text the script compiler writes into a
// bytecode file (see qvmfile.h).
//
// The text is cut into tokens by a list of patterns on the program's own
// matcher, assembled in one pass into a temporary code file, label references
// are patched, and the file is written with its identifier and string tables.
//
// Language: "name:" defines a label at the current offset; an instruction is a
// mnemonic in any case followed by its operands: the PUSH family one integer,
// real, "string" or identifier (the shortest encoding is chosen from it),
// BRA/BF/BT a label or "@hex" address, CALL "(" labels or addresses separated
// by "," ")". Any other token where an instruction is expected is skipped, so
// a disassembly listing reads back.
//
// Assembly text is outside input: every error is counted and reported, and a
// failed assembly leaves no output behind; the previous output is replaced
// only once the new file is complete.
#pragma once
#include <cstdint>

#include "foundation/node.h"

struct File;
struct InputStream;
struct QHashTable;
struct WildcardNFA;

using QVMAsm_MessageFn = void (*)(const char* text, void* context);

// Token kinds of the assembler's pattern list.
enum QVMTokenKind : int32_t {
    QVMTOKEN_NONE = 0,
    QVMTOKEN_WHITESPACE = 1,
    QVMTOKEN_STRING = 2,        // "..." with its quotes, escapes not yet resolved
    QVMTOKEN_HEX = 3,           // 0x..., an operand of nothing
    QVMTOKEN_INTEGER = 4,
    QVMTOKEN_REAL = 5,
    QVMTOKEN_COMMA = 6,
    QVMTOKEN_OPEN = 7,
    QVMTOKEN_CLOSE = 8,
    QVMTOKEN_NAME = 9,          // mnemonic, identifier or label name
    QVMTOKEN_LABEL = 10,        // label definition "name:"
    QVMTOKEN_ADDRESSLABEL = 11, // "0000001A:" as in a listing
    QVMTOKEN_ADDRESS = 12,      // "@1A": an absolute code offset
};

constexpr int32_t QVMPARSER_TOKEN_INLINE_SIZE = 512;  // longer texts go to a block
constexpr int32_t QVMPARSER_PATTERN_SIZE = 256;
// Slots of the label table (closed, kept between assemblies): one fewer
// labels fit in one assembly.
constexpr uint32_t QVMASM_LABEL_BUCKETS = 77003;
constexpr int32_t QVMASM_HANDLER_SLOT = 2;
constexpr char QVMASM_TEMP_NAME[] = "qvmbin.tmp";

struct QVMParserToken {
    int32_t nKind;
    int32_t nLength;
    char* zText;                                 // acInline or pcBlock
    char acInline[QVMPARSER_TOKEN_INLINE_SIZE];
    char* pcBlock;                               // tracked heap, grown as needed
    int32_t nBlockSize;
};

struct QVMParserPattern {
    Node tNode;
    char zPattern[QVMPARSER_PATTERN_SIZE];
    WildcardNFA* ptNFA;
    int32_t nKind;
    int32_t isFinal;  // a match ends the search
};

struct QVMParserPatternList {
    List tPatterns;
};

struct QVMParser {
    QVMParserPatternList* ptPatterns;
    InputStream* ptStream;
    QVMParserToken tPushed;
    int32_t isPushed;
    // Set when the input stopped at text no pattern matches, or at a line the
    // stream could not cut: the text is then not read to its end.
    int32_t isBadInput;
    int32_t nBadLine;   // line of the bad text, from 0
};

struct QVMAsmLabel {
    Node tNode;
    List tReferences;
    int32_t isDefined;
    uint32_t nAddress;
    char* zName;  // stored after the record
    int32_t isInTable;  // entered in the label table (not when it was full)
};

struct QVMAsmLabelReference {
    Node tNode;
    uint32_t nOffset;  // of the 4-byte operand
    uint32_t nBase;    // subtracted from the label's address
};

struct QVMAsmPCInfo {
    Node tNode;
    uint32_t nOffset;
    uint32_t nValue;
};

// One identifier or string: its index in the file's table and its text.
struct QVMAsmTableEntry {
    Node tNode;
    uint32_t nIndex;
    char* zText;  // stored after the record
};

struct QVMAsmContext {
    uint32_t nPC;        // size of the code assembled so far
    int32_t isError;     // stops the pass
    int32_t nSlot;       // handler slot used for assembling
    File* ptFile;        // temporary code file
    QVMParserToken tToken;
    QVMParser* ptParser;
    QHashTable* ptLabelTable;
    List tLabels;
    List tIdentifiers;
    List tStrings;
    List tPCInfo;
    // Lookup of the two tables by text (the lists keep the index order).
    QHashTable* ptIdentifierTable;
    QHashTable* ptStringTable;
    uint32_t nIdentifiers;
    uint32_t nStrings;
    int32_t isWriteFailed;
};

void QVMAsm_Open();
void QVMAsm_Close();
// Links the assemble slot of every opcode.
void QVMOpCode_LinkAsmHandlers();

// Assembles the source resource into a bytecode file at output, with the
// trailing text when one is given. Returns the number of errors reported; the
// output is written, or replaced, only when it is 0.
int32_t QVMAsm_Assemble(const char* output, const char* source, const char* trailingText);

void QVMAsm_SetErrorCallback(QVMAsm_MessageFn fn, void* context);
// The installed error hook (null: errors are fatal), so a caller can restore it.
void QVMAsm_GetErrorCallback(QVMAsm_MessageFn* fn, void** context);
void QVMAsm_SetWarningCallback(QVMAsm_MessageFn fn, void* context);
void QVMAsm_SetMessageCallback(QVMAsm_MessageFn fn, void* context);
// Counts the error and passes it to the error hook; without one the program stops.
void QVMAsm_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVMAsm_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVMAsm_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tables of one assembly.
uint32_t QVMAsm_GetStringIndex(QVMAsmContext* state, const char* token);
uint32_t QVMAsm_GetIdentifierIndex(QVMAsmContext* state, const char* name);
QVMAsmLabel* QVMAsm_InstallLabel(QVMAsmContext* state, const char* name);
// The label of that name, created (undefined) on its first mention.
QVMAsmLabel* QVMAsm_GetLabel(QVMAsmContext* state, const char* name);
void QVMAsm_InstallLabelReference(QVMAsmLabel* label, uint32_t offset, uint32_t base);
void QVMAsm_InstallPCInfo(QVMAsmContext* state, uint32_t offset, uint32_t value);
// The PC-info record of an offset; the program stops when there is none.
QVMAsmPCInfo* QVMAsm_GetPCInfo(QVMAsmContext* state, uint32_t offset);

// Token reader.
QVMParserPatternList* QVMParserPatternList_Alloc();
// Adds a pattern; one that does not compile (or is too long) is dropped.
void QVMParserPatternList_AddToken(QVMParserPatternList* list, const char* pattern, int32_t kind, int32_t isFinal);
void QVMParserPatternList_DeAlloc(QVMParserPatternList* list);
void QVMParser_Alloc(QVMParser* reader, QVMParserPatternList* patterns, InputStream* stream);
void QVMParser_DeAlloc(QVMParser* reader);
void QVMParserToken_Init(QVMParserToken* token);
void QVMParserToken_DeAlloc(QVMParserToken* token);
// Reads the next token: false at the end of the input, or at text no pattern matches.
bool QVMParser_GetToken(QVMParserToken* token, QVMParser* reader);
// Pushes a copy of the token back, to be read first.
void QVMParser_PutToken(QVMParser* reader, const QVMParserToken* token);
// The next token that is not white space, into state->tToken.
bool QVMAsm_GetToken(QVMAsmContext* state);
