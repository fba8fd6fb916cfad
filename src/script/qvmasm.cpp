/*
 * Assembles a text program into a script file. The token reader cuts the source with an ordered
 * list of wildcard patterns. For each mnemonic, the pass calls the handler linked to that opcode
 * in the assembler's handler slot; the handler reads its own operands, writes bytes to a temporary
 * file and reports their size. Label references and call argument counts are recorded during the
 * pass and patched into the reloaded code afterwards. The file writer then builds the image with
 * the identifier and string tables and renames it over the output. QVMAsm_Open must run before
 * QVMAsm_Assemble, because it links the handlers; the module's hooks, error count and lookup
 * tables are shared by every assembly.
 */
#include "script/qvmasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/file.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_real.h"
#include "foundation/resource.h"
#include "foundation/wildcard.h"
#include "script/qvmfile.h"
#include "script/qvmopcode.h"
#include "script/symbol.h"
#include "script/token.h"

namespace {

// A message callback and the context it is handed back on each call.
struct QVMAsmHook {
    QVMAsm_MessageFn pf;
    void* ptContext;
};

// nErrors is reset when each assembly starts and is its return value; errors are counted even when
// no hook is set.
struct QVMAsmModule {
    QVMAsmHook tError;
    QVMAsmHook tWarning;
    QVMAsmHook tMessage;
    int32_t nErrors;
};

QVMAsmModule QVMAsm_t;

// Lookup tables kept from one assembly to the next (each assembly empties
// them): building a 77,003-slot label table per file would cost more than
// assembling a typical script.
struct QVMAsmTables {
    QHashTable* ptLabels = nullptr;       // closed (linear probing)
    QHashTable* ptIdentifiers = nullptr;  // chained, so any count fits
    QHashTable* ptStrings = nullptr;
};
// FreeContext empties these tables after each assembly; only QVMAsm_Close deletes them.
QVMAsmTables QVMAsm_tTables;

// Buckets of the identifier and string lookups (chained, so any count fits).
constexpr uint32_t QVMASM_TABLE_BUCKETS = 4099;
// Largest program: offsets stay positive 32-bit numbers and the file layer's
// sizes fit.
constexpr uint32_t QVMASM_MAX_CODE_SIZE = 0x7FFFFF00u;

// When a final pattern matches at least as long as the best match so far, the search stops. A
// non-final pattern lets a later pattern that matches as long or longer take the text. For
// example, "12:" stops at the address label, while "abc" goes on past the name pattern and the
// integer pattern does not match.
struct TokenPattern {
    const char* zPattern;
    int32_t nKind;
    int32_t isFinal;
};

// In the matcher's notation: "/" quotes the next character, "[~" negates a
// class, and outside classes a backslash is an ordinary character.
constexpr TokenPattern QVMAsm_atPatterns[] = {
    {"[ \t\n\r]+", QVMTOKEN_WHITESPACE, 1},
    {"\"([~\\\\\"]*(\\.)?)*\"", QVMTOKEN_STRING, 1},
    {"[a-zA-Z][a-zA-Z0-9_]*:", QVMTOKEN_LABEL, 1},
    {"-?[0-9]+/.[0-9]+", QVMTOKEN_REAL, 1},
    {",", QVMTOKEN_COMMA, 1},
    {"/(", QVMTOKEN_OPEN, 1},
    {"/)", QVMTOKEN_CLOSE, 1},
    {"0x[0-9a-fA-F]+", QVMTOKEN_HEX, 1},
    {"[0-9a-zA-Z]+:", QVMTOKEN_ADDRESSLABEL, 1},
    {"@[0-9a-zA-Z]+", QVMTOKEN_ADDRESS, 1},
    {"[a-zA-Z][a-zA-Z0-9_.]*", QVMTOKEN_NAME, 0},
    {"-?[0-9]+", QVMTOKEN_INTEGER, 0},
};

// Formats a message for its hook; without a hook it is dropped, or for errors
// stops the program.
void Pass(const QVMAsmHook& hook, bool isFatalWithoutHook, const char* format, va_list args) {
    // Warnings and messages without a hook are not even formatted.
    if (!hook.pf && !isFatalWithoutHook) return;
    char text[LDEBUG_BUFFER_SIZE];
    std::vsnprintf(text, sizeof text, format, args);
    // An error with no hook goes to LDebug_Fatal with the formatted text.
    if (!hook.pf) LDebug_Fatal("%s", text);
    hook.pf(text, hook.ptContext);
}

template <typename T>
T* AllocRecord(size_t extra) {
    // Only the record itself is zeroed; callers that ask for extra bytes fill those bytes
    // themselves.
    auto* p = static_cast<T*>(Mem_AllocFn(sizeof(T) + extra, MEM_DEFAULT_ALIGNMENT));
    std::memset(p, 0, sizeof(T));
    return p;
}

// A record with its text stored right after it.
template <typename T>
T* AllocWithText(const char* text, size_t length, char** field) {
    // The text lives in the same allocation as the record, so freeing the record frees the text
    // too.
    T* p = AllocRecord<T>(length + 1);
    *field = reinterpret_cast<char*>(p + 1);
    std::memcpy(*field, text, length);
    (*field)[length] = 0;
    return p;
}

// Each node is freed as the allocation itself, so this serves only lists whose records begin with
// their node and own no other block.
void FreeList(List* list) {
    while (Node* n = List_RemHead(list)) Mem_DeAllocFn(n);
}

void SetTokenText(QVMParserToken* token, const char* text, int32_t length) {
    // The inline buffer is used only when the terminator fits as well.
    if (length < QVMPARSER_TOKEN_INLINE_SIZE) {
        token->zText = token->acInline;
    } else {
        // The block grows only when it cannot hold length plus the terminator. For example, a
        // 10-byte block and a 10-character text give a new 11-byte block.
        if (token->nBlockSize <= length) {
            Mem_DeAllocFn(token->pcBlock);
            token->nBlockSize = length + 1;
            token->pcBlock = static_cast<char*>(Mem_AllocFn(size_t(token->nBlockSize), 1));
        }
        token->zText = token->pcBlock;
    }
    std::memmove(token->zText, text, size_t(length));
    token->zText[length] = 0;
    token->nLength = length;
}

// Reads "@" followed by hexadecimal digits; false for any other character.
bool ParseAddress(const QVMParserToken& token, uint32_t* value) {
    // Index 0 is the '@' the pattern requires, so digits start at 1. For example, "@1A" gives
    // 0x1A.
    uint32_t v = 0;
    for (int32_t i = 1; i < token.nLength; ++i) {
        const char c = token.zText[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else return false;
        v = v << 4 | digit;
    }
    *value = v;
    return true;
}

// C decimal integer, held to the 32-bit range.
int32_t ParseInteger(const char* text) {
    // The token pattern allows only an optional minus sign and digits. For example, "3000000000"
    // is held to INT32_MAX.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

void Emit(QVMAsmContext* state, const uint8_t* bytes, int32_t count) {
    // A failed write only sets a flag: the pass goes on, and QVMAsm_Assemble checks the flag
    // before trusting the file.
    if (!File_Write(state->ptFile, bytes, count)) state->isWriteFailed = 1;
}

// A handler that met a token it cannot take: the pass stops with an error.
void BadOperand(QVMAsmContext* state, int32_t opcode) {
    const QVMParser* parser = state->ptParser;
    if (parser->isBadInput) {
        // The reader stopped at text it could not cut; that error says more.
        state->isError = 1;
        return;
    }
    // QVMTOKEN_NONE is what NextOperand leaves at the end of the input.
    if (state->tToken.nKind == QVMTOKEN_NONE)
        QVMAsm_Error("Missing operand for %s at the end of the input.\n", QVMOpCode_GetName(opcode));
    else
        QVMAsm_Error("Wrong operand for %s: '%s'\n", QVMOpCode_GetName(opcode), state->tToken.zText);
    state->isError = 1;
}

// Reads the next operand token; its kind is QVMTOKEN_NONE at the end of the input.
void NextOperand(QVMAsmContext* state) {
    // The text is cleared so that error messages print an empty operand rather than the previous
    // token.
    if (!QVMAsm_GetToken(state)) {
        state->tToken.nKind = QVMTOKEN_NONE;
        SetTokenText(&state->tToken, "", 0);
    }
}

// ---- Assemble handlers: context = int32_t size out, data = the state ----

void AsmBare(void* context, void* data, int32_t opcode, int32_t) {
    // This is the default for every opcode. It writes the opcode byte alone.
    auto* state = static_cast<QVMAsmContext*>(data);
    const uint8_t op = uint8_t(opcode);
    Emit(state, &op, 1);
    *static_cast<int32_t*>(context) = 1;
}

// A real operand is read and narrowed to 32 bits to nearest, as reals are
// written, so a printed value assembles back to the same bits.
float ReadReal32(const char* text) {
    // The scope keeps rounding to nearest while the decimal text becomes a double and the double
    // becomes a float.
    const Real_NearestRoundingScope nearest;
    volatile double wide = std::strtod(text, nullptr);
    volatile float narrow = static_cast<float>(wide);
    return narrow;
}

// The size stays 0 when the operand is refused, so the pass adds nothing to the program counter.
void AsmPush(void* context, void* data, int32_t opcode, int32_t) {
    auto* state = static_cast<QVMAsmContext*>(data);
    auto* size = static_cast<int32_t*>(context);
    *size = 0;
    NextOperand(state);
    const QVMParserToken& t = state->tToken;
    uint8_t bytes[5];
    int32_t n;
    switch (t.nKind) {
    case QVMTOKEN_INTEGER:
        n = QVMOpCode_EncodePushInteger(ParseInteger(t.zText), bytes);
        break;
    case QVMTOKEN_REAL:
        n = QVMOpCode_EncodePushReal(ReadReal32(t.zText), bytes);
        break;
    case QVMTOKEN_STRING:
        // The token still holds its quotes; QVMAsm_GetStringIndex strips them and resolves
        // escapes.
        n = QVMOpCode_EncodePushString(QVMAsm_GetStringIndex(state, t.zText), bytes);
        break;
    case QVMTOKEN_NAME:
        n = QVMOpCode_EncodePushIdentifier(QVMAsm_GetIdentifierIndex(state, t.zText), bytes);
        break;
    default:
        BadOperand(state, opcode);
        return;
    }
    Emit(state, bytes, n);
    *size = n;
}

// Target of a branch or call argument: a label (installing a reference to the
// operand at `offset`) or an address. False for any other token.
bool Target(QVMAsmContext* state, uint32_t offset, uint32_t base, uint32_t* value) {
    const QVMParserToken& t = state->tToken;
    // A label's offset is not known during the pass, so a 0 is written now and Patch fills in the
    // label's address minus the base.
    if (t.nKind == QVMTOKEN_NAME) {
        QVMAsm_InstallLabelReference(QVMAsm_GetLabel(state, t.zText), offset, base);
        *value = 0;
        return true;
    }
    // An address is stored relative to the base. For example, a branch at offset 10 to "@20"
    // stores 0x20 - 15 = 17.
    if (t.nKind == QVMTOKEN_ADDRESS && ParseAddress(t, value)) {
        *value -= base;
        return true;
    }
    return false;
}

void AsmBranch(void* context, void* data, int32_t opcode, int32_t) {
    auto* state = static_cast<QVMAsmContext*>(data);
    auto* size = static_cast<int32_t*>(context);
    *size = 0;
    NextOperand(state);
    uint32_t value = 0;
    // The operand word follows the opcode byte, and the branch is relative to the end of its
    // 5-byte instruction.
    if (!Target(state, state->nPC + 1, state->nPC + 5, &value)) {
        BadOperand(state, opcode);
        return;
    }
    uint8_t bytes[5];
    *size = QVMOpCode_EncodeBranch(opcode, int32_t(value), bytes);
    Emit(state, bytes, *size);
}

void AsmCall(void* context, void* data, int32_t opcode, int32_t) {
    auto* state = static_cast<QVMAsmContext*>(data);
    auto* size = static_cast<int32_t*>(context);
    *size = 0;
    NextOperand(state);
    // The operand must be a parenthesised, comma-separated list of targets; "()" gives a count of
    // 0.
    if (state->tToken.nKind != QVMTOKEN_OPEN) {
        BadOperand(state, opcode);
        return;
    }
    // The count is not known yet: it is patched in after the pass.
    uint8_t bytes[5] = {uint8_t(opcode), 0, 0, 0, 0};
    Emit(state, bytes, 5);
    uint32_t count = 0;
    NextOperand(state);
    if (state->tToken.nKind != QVMTOKEN_CLOSE) {
        // The first target token is pushed back so that the loop reads every target the same way.
        QVMParser_PutToken(state->ptParser, &state->tToken);
        for (;;) {
            NextOperand(state);
            uint32_t value = 0;
            // The offset is the argument's word: 5 header bytes, then 4 per earlier argument. For
            // example, the third argument of a call at 100 sits at 113. Using 64 bits keeps the
            // sum from wrapping before the limit check.
            const uint64_t offset = uint64_t(state->nPC) + 5 + uint64_t(count) * 4;
            if (offset > QVMASM_MAX_CODE_SIZE) {
                QVMAsm_Error("Program too large.\n");
                state->isError = 1;
                return;
            }
            // A base of 0 makes each argument word an absolute code offset.
            if (!Target(state, uint32_t(offset), 0, &value)) {
                BadOperand(state, opcode);
                return;
            }
            QVM_WriteU32(bytes, value);
            Emit(state, bytes, 4);
            ++count;
            NextOperand(state);
            if (state->tToken.nKind == QVMTOKEN_CLOSE) break;
            if (state->tToken.nKind != QVMTOKEN_COMMA) {
                BadOperand(state, opcode);
                return;
            }
        }
    }
    // The argument count goes into the word after the opcode byte once the pass ends.
    QVMAsm_InstallPCInfo(state, state->nPC + 1, count);
    *size = int32_t(5 + 4 * count);
}

// ---- Assembling ----

// "qvmbin.tmp" beside the output: the output's device and directories before
// it. False when the name would not fit a path.
bool TempPath(char* out, size_t size, const char* output) {
    // Each wildcard form tags everything up to the last '/' (with a device prefix first). For
    // example, "out/game.qvm" gives "out/" followed by the temporary name; an output without a
    // directory leaves the prefix empty.
    char prefix[FILE_MAX_PATH] = "";
    int32_t end = 0, tags = 0;
    if (Wildcard_Match(&end, &tags, "{.*:(.*//)*}.*", output, 0) ||
        Wildcard_Match(&end, &tags, "{(.*//)*}.*", output, 0)) {
        Wildcard_GetMatchedTaggedExpression(prefix, sizeof prefix, output, 0);
    }
    const int n = std::snprintf(out, size, "%s%s", prefix, QVMASM_TEMP_NAME);
    // The last check refuses a prefix that filled its buffer, because such a prefix may have been
    // cut short.
    return n > 0 && size_t(n) < size && std::strlen(prefix) + 1 < sizeof prefix;
}

void BuildPatterns(QVMParserPatternList* list) {
    // The table's order is kept, and the reader's choice between equal matches depends on it.
    for (const TokenPattern& p : QVMAsm_atPatterns) QVMParserPatternList_AddToken(list, p.zPattern, p.nKind, p.isFinal);
}

void InitContext(QVMAsmContext* state) {
    std::memset(state, 0, sizeof(*state));
    // The pass raises each opcode's event in this slot to reach the assembler handlers.
    state->nSlot = QVMASM_HANDLER_SLOT;
    QVMParserToken_Init(&state->tToken);
    QVMAsmTables& tables = QVMAsm_tTables;
    // The tables are created on first use and kept across assemblies.
    if (!tables.ptLabels) tables.ptLabels = QHashTable_New(QVMASM_LABEL_BUCKETS, 0, 0);
    if (!tables.ptIdentifiers) tables.ptIdentifiers = QHashTable_New(QVMASM_TABLE_BUCKETS, 0, 1);
    if (!tables.ptStrings) tables.ptStrings = QHashTable_New(QVMASM_TABLE_BUCKETS, 0, 1);
    state->ptLabelTable = tables.ptLabels;
    state->ptIdentifierTable = tables.ptIdentifiers;
    state->ptStringTable = tables.ptStrings;
    List_Init(&state->tLabels);
    List_Init(&state->tIdentifiers);
    List_Init(&state->tStrings);
    List_Init(&state->tPCInfo);
}

void FreeContext(QVMAsmContext* state) {
    // The tables' keys live in the records: the entries go first. Labels are
    // removed one by one (the table's size is no part of the cost); the table
    // rebuilds itself when removed slots come to outnumber the unused ones.
    QHashTable_Empty(state->ptIdentifierTable);
    QHashTable_Empty(state->ptStringTable);
    while (Node* n = List_RemHead(&state->tLabels)) {
        auto* label = reinterpret_cast<QVMAsmLabel*>(n);
        // Only labels actually added are removed; a label refused as too many was never in the
        // table.
        if (label->isInTable) QHashTable_RemoveElement(state->ptLabelTable, label->zName);
        FreeList(&label->tReferences);
        Mem_DeAllocFn(n);
    }
    FreeList(&state->tIdentifiers);
    FreeList(&state->tStrings);
    FreeList(&state->tPCInfo);
    QVMParserToken_DeAlloc(&state->tToken);
}

// The line numbers people count, from 1.
int32_t HumanLine(const QVMParser& parser) { return parser.nBadLine + 1; }

// The one pass over the tokens, writing the code to the temporary file.
void AssemblePass(QVMAsmContext* state, const char (*mnemonics)[QVM_MNEMONIC_SIZE]) {
    // The loop stops at the first error. Tokens that are neither labels nor names are skipped.
    while (!state->isError && QVMAsm_GetToken(state)) {
        QVMParserToken& t = state->tToken;
        if (t.nKind == QVMTOKEN_LABEL) {
            // The colon is cut in place, so the name matches references written without it.
            t.zText[t.nLength - 1] = 0;  // the colon
            QVMAsmLabel* label = QVMAsm_GetLabel(state, t.zText);
            if (label->isDefined) {
                QVMAsm_Error("Duplicate label: '%s'", t.zText);
                state->isError = 1;
            } else {
                label->isDefined = 1;
                // A label's address is the program counter at its definition.
                label->nAddress = state->nPC;
            }
            continue;
        }
        if (t.nKind != QVMTOKEN_NAME) continue;
        char upper[QVM_MNEMONIC_SIZE] = "";
        int32_t opcode = -1;
        // A name of mnemonic size or longer cannot be a mnemonic. The copy runs to i == nLength to
        // include the terminator.
        if (t.nLength < QVM_MNEMONIC_SIZE) {
            for (int32_t i = 0; i <= t.nLength; ++i) {
                const char c = t.zText[i];
                upper[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
            }
            for (int32_t op = 0; op < QVM_NUM_OPCODES && opcode < 0; ++op)
                if (std::strcmp(upper, mnemonics[op]) == 0) opcode = op;
        }
        if (opcode < 0) {
            QVMAsm_Error("Unknown opcode: %s\n", t.nLength < QVM_MNEMONIC_SIZE ? upper : t.zText);
            state->isError = 1;
            continue;
        }
        int32_t size = 0;
        // The handler reads its operands, writes the bytes and stores their count in size.
        QVM_TriggerOpCodeEvent(opcode, state->nSlot, &size, state);
        // Both the program counter and the size fit below the limit, so adding them in 64 bits
        // cannot wrap.
        if (uint64_t(state->nPC) + uint32_t(size) > QVMASM_MAX_CODE_SIZE) {
            QVMAsm_Error("Program too large.\n");
            state->isError = 1;
            continue;
        }
        state->nPC += uint32_t(size);
    }
    // Input that stopped at text no pattern takes is never a whole program.
    const QVMParser& parser = *state->ptParser;
    // A line the reader could not cut ends the token stream like the input's end would, so the
    // error is reported here.
    if (parser.isBadInput) {
        QVMAsm_Error("Syntax error in line %d.\n", HumanLine(parser));
        state->isError = 1;
    }
}

// Patches label references and call counts into the code; false when a label
// was never defined (each one is reported).
bool Patch(QVMAsmContext* state, uint8_t* code, uint32_t size) {
    // Each reference gets the label's address minus its base. For example, a label at 40 with base
    // 15 gives 25. Every reference to an undefined label is reported, and the patching goes on.
    bool ok = true;
    for (Node* n = List_First(&state->tLabels); n; n = Node_Next(n)) {
        const auto* label = reinterpret_cast<const QVMAsmLabel*>(n);
        for (Node* r = List_First(&label->tReferences); r; r = Node_Next(r)) {
            const auto* ref = reinterpret_cast<const QVMAsmLabelReference*>(r);
            if (!label->isDefined) {
                QVMAsm_Error("Unknown label '%s' at PC:%08x\n", label->zName, ref->nOffset);
                ok = false;
                continue;
            }
            // A reference whose word would reach past the loaded code is not written.
            if (uint64_t(ref->nOffset) + 4 <= size) QVM_WriteU32(code + ref->nOffset, label->nAddress - ref->nBase);
        }
    }
    for (Node* n = List_First(&state->tPCInfo); n; n = Node_Next(n)) {
        const auto* info = reinterpret_cast<const QVMAsmPCInfo*>(n);
        if (uint64_t(info->nOffset) + 4 <= size) QVM_WriteU32(code + info->nOffset, info->nValue);
    }
    return ok;
}

// Texts of a table in index order, for the file writer.
const char** TableTexts(const List* list, uint32_t count) {
    if (count == 0) return nullptr;
    auto** texts = static_cast<const char**>(Mem_AllocFn(sizeof(char*) * count, alignof(char*)));
    uint32_t i = 0;
    for (Node* n = List_First(list); n && i < count; n = Node_Next(n))
        texts[i++] = reinterpret_cast<const QVMAsmTableEntry*>(n)->zText;
    return texts;
}

// Writes the finished file to the temporary path and renames it over the output.
void WriteOutput(QVMAsmContext* state, const char* output, const char* tempPath, const uint8_t* code, uint32_t size,
                 const char* trailingText) {
    // The whole image is built in memory, written to the temporary path and synced, then renamed
    // over the output. Failures are only reported, so the caller learns of them through the error
    // count.
    const char** identifiers = TableTexts(&state->tIdentifiers, state->nIdentifiers);
    const char** strings = TableTexts(&state->tStrings, state->nStrings);
    QVMFileSource src{};
    src.tIdentifiers.nCount = int32_t(state->nIdentifiers);
    src.tIdentifiers.azTexts = identifiers;
    src.tStrings.nCount = int32_t(state->nStrings);
    src.tStrings.azTexts = strings;
    src.pbCode = code;
    src.nCodeSize = size;
    src.zTrailingText = trailingText;
    const size_t fileSize = QVMFile_GetSize(src);
    uint8_t* image = nullptr;
    // The counts and the file size must each fit the 32-bit signed sizes used by the file source
    // and by File_Write; a size of 0 is refused as well.
    if (state->nIdentifiers > INT32_MAX || state->nStrings > INT32_MAX || fileSize == 0 || fileSize > INT32_MAX) {
        QVMAsm_Error("Program too large.\n");
    } else {
        image = static_cast<uint8_t*>(Mem_AllocFn(fileSize, 1));
        QVMFile_Write(src, image, fileSize);
        // This overwrites the raw code that was already loaded, reusing the same temporary path.
        File* file = File_New(tempPath, "w");
        if (!file) {
            QVMAsm_Error("Failed to create temporary file '%s'.", tempPath);
        } else {
            const bool written = File_Write(file, image, int32_t(fileSize)) != 0 &&
                                 File_Sync(file, FILE_SYNC_FLUSH) == 0 && File_GetError(file) == 0;
            // The file is closed before the rename.
            File_Delete(file);
            if (!written)
                QVMAsm_Error("Failed to write temporary file '%s'.", tempPath);
            else if (File_Rename(tempPath, output) != 0)
                QVMAsm_Error("Failed to open file '%s' for writing.", output);
        }
    }
    Mem_DeAllocFn(image);
    Mem_DeAllocFn(identifiers);
    Mem_DeAllocFn(strings);
}

// Equal texts share one index, and new texts are numbered 0, 1, 2 in order of first use. For
// example, "a", "b", "a" give 0, 1, 0. The key is the record's own copy, so the caller's text may
// be a temporary buffer.
uint32_t TableIndex(QHashTable* table, List* list, uint32_t* count, const char* text,
                    size_t length) {
    if (void* found = QHashTable_GetElement(table, text))
        return reinterpret_cast<const QVMAsmTableEntry*>(found)->nIndex;
    char* stored = nullptr;
    auto* e = AllocWithText<QVMAsmTableEntry>(text, length, &stored);
    e->zText = stored;
    e->nIndex = (*count)++;
    List_AddTail(list, &e->tNode);
    QHashTable_AddElement(table, e->zText, e);
    return e->nIndex;
}

}  // namespace

// ---- Module ----

void QVMAsm_Open() {
    // Resets the hooks and the error count, then links the handlers.
    QVMAsm_t = QVMAsmModule{};
    QVMOpCode_LinkAsmHandlers();
}

void QVMAsm_Close() {
    // The pointers are reset, so the next InitContext creates fresh tables.
    QHashTable_Delete(QVMAsm_tTables.ptLabels);
    QHashTable_Delete(QVMAsm_tTables.ptIdentifiers);
    QHashTable_Delete(QVMAsm_tTables.ptStrings);
    QVMAsm_tTables = QVMAsmTables{};
}

void QVMOpCode_LinkAsmHandlers() {
    // Order matters: every opcode gets the bare handler first, then the push range (except PUSHA),
    // the branch range and CALL replace it. This relies on those opcodes being numbered
    // contiguously.
    for (int32_t op = 0; op < QVM_NUM_OPCODES; ++op) QVM_LinkOpCodeEventHandler(op, QVMASM_HANDLER_SLOT, AsmBare);
    for (int32_t op = QVM_OP_PUSH; op <= QVM_OP_PUSHIIW; ++op)
        if (op != QVM_OP_PUSHA) QVM_LinkOpCodeEventHandler(op, QVMASM_HANDLER_SLOT, AsmPush);
    for (int32_t op = QVM_OP_BRA; op <= QVM_OP_BT; ++op) QVM_LinkOpCodeEventHandler(op, QVMASM_HANDLER_SLOT, AsmBranch);
    QVM_LinkOpCodeEventHandler(QVM_OP_CALL, QVMASM_HANDLER_SLOT, AsmCall);
}

void QVMAsm_SetErrorCallback(QVMAsm_MessageFn fn, void* context) { QVMAsm_t.tError = {fn, context}; }

// Either out parameter may be null.
void QVMAsm_GetErrorCallback(QVMAsm_MessageFn* fn, void** context) {
    if (fn) *fn = QVMAsm_t.tError.pf;
    if (context) *context = QVMAsm_t.tError.ptContext;
}
void QVMAsm_SetWarningCallback(QVMAsm_MessageFn fn, void* context) { QVMAsm_t.tWarning = {fn, context}; }
void QVMAsm_SetMessageCallback(QVMAsm_MessageFn fn, void* context) { QVMAsm_t.tMessage = {fn, context}; }

void QVMAsm_Error(const char* format, ...) {
    ++QVMAsm_t.nErrors;
    va_list args;
    va_start(args, format);
    Pass(QVMAsm_t.tError, true, format, args);
    va_end(args);
}

void QVMAsm_Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Pass(QVMAsm_t.tWarning, false, format, args);
    va_end(args);
}

void QVMAsm_Message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Pass(QVMAsm_t.tMessage, false, format, args);
    va_end(args);
}

// Returns the number of errors; 0 means the output was written.
int32_t QVMAsm_Assemble(const char* output, const char* source, const char* trailingText) {
    QVMAsm_t.nErrors = 0;
    // A null output is reported with an empty name.
    if (!output || !source) {
        QVMAsm_Error("Failed to open file '%s' for writing.", output ? output : "");
        return QVMAsm_t.nErrors;
    }
    char tempPath[FILE_MAX_PATH];
    if (!TempPath(tempPath, sizeof tempPath, output)) {
        QVMAsm_Error("Failed to open file '%s' for writing.", output);
        return QVMAsm_t.nErrors;
    }
    if (!Resource_Exists(source)) {
        QVMAsm_Error("Failed to load assembler source file: '%s'", source);
        return QVMAsm_t.nErrors;
    }
    int32_t sourceSize = 0;
    void* text = Resource_Load(source, &sourceSize);
    // A failed load or a negative size goes on as an empty source.
    if (!text || sourceSize < 0) sourceSize = 0;

    QVMAsm_Message("Initialising parser.\n");
    QVMParserPatternList* patterns = QVMParserPatternList_Alloc();
    BuildPatterns(patterns);
    InputStream stream;
    InputStream_AllocLine(&stream, static_cast<const char*>(text), uint32_t(sourceSize));
    QVMParser parser;
    QVMParser_Alloc(&parser, patterns, &stream);
    auto* state = static_cast<QVMAsmContext*>(Mem_AllocFn(sizeof(QVMAsmContext), alignof(QVMAsmContext)));
    InitContext(state);
    state->ptParser = &parser;
    // Each opcode's mnemonic is gathered from its name slot once per assembly, for the pass to
    // compare against.
    char mnemonics[QVM_NUM_OPCODES][QVM_MNEMONIC_SIZE] = {};
    for (int32_t op = 0; op < QVM_NUM_OPCODES; ++op)
        QVM_TriggerOpCodeEvent(op, QVM_SLOT_NAME, mnemonics[op], nullptr);

    state->ptFile = File_New(tempPath, "w");
    if (!state->ptFile) {
        QVMAsm_Error("Failed to create temporary file '%s'.", tempPath);
    } else {
        QVMAsm_Message("Assembling\n");
        AssemblePass(state, mnemonics);
        // The code counts as written only if no Emit failed and the flush and the file's error
        // state both succeed.
        const bool written = !state->isWriteFailed && File_Sync(state->ptFile, FILE_SYNC_FLUSH) == 0 &&
                             File_GetError(state->ptFile) == 0;
        // The file is closed before it is loaded back.
        File_Delete(state->ptFile);
        state->ptFile = nullptr;
        if (!state->isError) {
            int32_t size = -1;
            auto* code = static_cast<uint8_t*>(File_Load(tempPath, &size));
            // The handlers' reported sizes must add up to the bytes on disk, because Patch writes
            // at the offsets those sizes gave.
            if (!written || !code || size < 0 || uint32_t(size) != state->nPC) {
                // A short or failed write: the code on disk is not the program.
                QVMAsm_Error("INTERNAL ERROR: QVMAsm bin file size does not match computed program size!!!");
            } else {
                QVMAsm_Message("Patching code\n");
                // When a label is undefined, nothing is written; the errors are already counted.
                if (Patch(state, code, uint32_t(size)))
                    WriteOutput(state, output, tempPath, code, uint32_t(size), trailingText);
            }
            File_Flush(code);
        }
    }

    QVMAsm_Message("Cleaning up\n");
    FreeContext(state);
    Mem_DeAllocFn(state);
    QVMParser_DeAlloc(&parser);
    InputStream_DeAlloc(&stream);
    QVMParserPatternList_DeAlloc(patterns);
    // The temporary file is removed whatever the outcome; after a successful rename nothing is
    // left at that path.
    File_Remove(tempPath);
    Resource_Flush(text);
    return QVMAsm_t.nErrors;
}

// ---- Tables ----

uint32_t QVMAsm_GetStringIndex(QVMAsmContext* state, const char* token) {
    // The token keeps its quotes; escapes resolve to the characters they name.
    size_t length = std::strlen(token);
    // Quotes are stripped only when the text starts and ends with one. Escapes \n, \r and \t
    // become control characters; any other escaped character stands for itself. For example,
    // "a\tb" becomes three characters.
    const char* p = token;
    if (length >= 2 && token[0] == '"' && token[length - 1] == '"') {
        ++p;
        length -= 2;
    }
    char local[QVMPARSER_TOKEN_INLINE_SIZE];
    // The result is never longer than the input, so a buffer of length + 1 always fits it.
    char* text = length < sizeof local ? local : static_cast<char*>(Mem_AllocFn(length + 1, 1));
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = p[i];
        if (c == '\\' && i + 1 < length) {
            c = p[++i];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        text[n++] = c;
    }
    text[n] = 0;
    // The table stores its own copy, so the buffer can be freed right after.
    const uint32_t index = TableIndex(state->ptStringTable, &state->tStrings, &state->nStrings, text, n);
    if (text != local) Mem_DeAllocFn(text);
    return index;
}

uint32_t QVMAsm_GetIdentifierIndex(QVMAsmContext* state, const char* name) {
    return TableIndex(state->ptIdentifierTable, &state->tIdentifiers, &state->nIdentifiers, name,
                      std::strlen(name));
}

QVMAsmLabel* QVMAsm_InstallLabel(QVMAsmContext* state, const char* name) {
    char* stored = nullptr;
    // A label is always added to the list, so FreeContext frees it even when the table refuses it.
    auto* label = AllocWithText<QVMAsmLabel>(name, std::strlen(name), &stored);
    label->zName = stored;
    List_Init(&label->tReferences);
    List_AddTail(&state->tLabels, &label->tNode);
    // The closed table holds a fixed number of labels: one more stops the pass
    // (the label is still returned, so the caller goes on to the end of its line).
    if (uint32_t(QHashTable_GetCount(state->ptLabelTable)) + 1 >= QVMASM_LABEL_BUCKETS) {
        // Only the first error of the pass is reported.
        if (!state->isError) QVMAsm_Error("Too many labels: '%s'", name);
        state->isError = 1;
        return label;
    }
    QHashTable_AddElement(state->ptLabelTable, label->zName, label);
    label->isInTable = 1;
    return label;
}

QVMAsmLabel* QVMAsm_GetLabel(QVMAsmContext* state, const char* name) {
    // The first mention of a label creates it undefined; a later definition sets its address,
    // which is how forward references work.
    if (void* found = QHashTable_GetElement(state->ptLabelTable, name)) return static_cast<QVMAsmLabel*>(found);
    return QVMAsm_InstallLabel(state, name);
}

void QVMAsm_InstallLabelReference(QVMAsmLabel* label, uint32_t offset, uint32_t base) {
    auto* ref = AllocRecord<QVMAsmLabelReference>(0);
    ref->nOffset = offset;
    ref->nBase = base;
    List_AddTail(&label->tReferences, &ref->tNode);
}

void QVMAsm_InstallPCInfo(QVMAsmContext* state, uint32_t offset, uint32_t value) {
    auto* info = AllocRecord<QVMAsmPCInfo>(0);
    info->nOffset = offset;
    info->nValue = value;
    List_AddTail(&state->tPCInfo, &info->tNode);
}

QVMAsmPCInfo* QVMAsm_GetPCInfo(QVMAsmContext* state, uint32_t offset) {
    // This is a linear search; asking for an offset with no entry is fatal.
    for (Node* n = List_First(&state->tPCInfo); n; n = Node_Next(n)) {
        auto* info = reinterpret_cast<QVMAsmPCInfo*>(n);
        if (info->nOffset == offset) return info;
    }
    LDebug_Fatal("No PC info for address %08x.", offset);
}

// ---- Token reader ----

QVMParserPatternList* QVMParserPatternList_Alloc() {
    auto* list = AllocRecord<QVMParserPatternList>(0);
    List_Init(&list->tPatterns);
    return list;
}

void QVMParserPatternList_AddToken(QVMParserPatternList* list, const char* pattern, int32_t kind, int32_t isFinal) {
    // A pattern that is too long or that the NFA builder rejects is dropped without a message.
    if (!list || !pattern || std::strlen(pattern) >= QVMPARSER_PATTERN_SIZE) return;
    auto* nfa = static_cast<WildcardNFA*>(Mem_AllocFn(sizeof(WildcardNFA), alignof(WildcardNFA)));
    if (!Wildcard_CreateNFA(nfa->atNode, nfa->atClass, pattern)) {
        Mem_DeAllocFn(nfa);
        return;
    }
    auto* p = AllocRecord<QVMParserPattern>(0);
    std::strcpy(p->zPattern, pattern);
    p->ptNFA = nfa;
    p->nKind = kind;
    p->isFinal = isFinal;
    List_AddTail(&list->tPatterns, &p->tNode);
}

void QVMParserPatternList_DeAlloc(QVMParserPatternList* list) {
    if (!list) return;
    while (Node* n = List_RemHead(&list->tPatterns)) {
        Mem_DeAllocFn(reinterpret_cast<QVMParserPattern*>(n)->ptNFA);
        Mem_DeAllocFn(n);
    }
    Mem_DeAllocFn(list);
}

// The reader does not own the patterns or the stream; QVMAsm_Assemble frees them separately.
void QVMParser_Alloc(QVMParser* reader, QVMParserPatternList* patterns, InputStream* stream) {
    std::memset(reader, 0, sizeof(*reader));
    reader->ptPatterns = patterns;
    reader->ptStream = stream;
    QVMParserToken_Init(&reader->tPushed);
}

void QVMParser_DeAlloc(QVMParser* reader) {
    QVMParserToken_DeAlloc(&reader->tPushed);
    reader->isPushed = 0;
}

void QVMParserToken_Init(QVMParserToken* token) {
    std::memset(token, 0, sizeof(*token));
    // The text pointer points into the token itself, so tokens are copied through SetTokenText
    // rather than by assignment.
    token->zText = token->acInline;
}

void QVMParserToken_DeAlloc(QVMParserToken* token) {
    // This leaves the token empty and ready for reuse.
    Mem_DeAllocFn(token->pcBlock);
    token->pcBlock = nullptr;
    token->nBlockSize = 0;
    token->zText = token->acInline;
    token->acInline[0] = 0;
    token->nLength = 0;
}

bool QVMParser_GetToken(QVMParserToken* token, QVMParser* reader) {
    // A pushed-back token is returned even after bad input.
    if (reader->isPushed) {
        reader->isPushed = 0;
        token->nKind = reader->tPushed.nKind;
        SetTokenText(token, reader->tPushed.zText, reader->tPushed.nLength);
        return true;
    }
    if (reader->isBadInput) return false;
    InputStream* stream = reader->ptStream;
    for (;;) {
        // The stream reports a line it cannot cut as a script error.
        const int32_t wasError = Script_isError;
        // The global flag is cleared so that only this line's error is seen, then restored with
        // that error added so an earlier error is not lost.
        Script_isError = 0;
        const int32_t more = InputStream_GetInput(stream);
        const int32_t lineError = Script_isError;
        Script_isError = wasError | lineError;
        if (lineError) {
            reader->isBadInput = 1;
            reader->nBadLine = stream->nCurrentLine;
            return false;
        }
        if (!more) return false;
        // An empty rest of line moves on to the next line.
        if (*stream->zCursor) break;
    }
    const char* text = stream->zCursor;
    int32_t best = 0;
    const QVMParserPattern* chosen = nullptr;
    for (Node* n = List_First(&reader->ptPatterns->tPatterns); n; n = Node_Next(n)) {
        const auto* p = reinterpret_cast<const QVMParserPattern*>(n);
        int32_t end = -1;
        // Zero-length matches are ignored, so the cursor always advances.
        if (!Wildcard_MatchNFA(&end, nullptr, text, p->ptNFA->atNode, p->ptNFA->atClass, 0) || end <= 0) continue;
        // With >=, a later pattern wins an equal-length tie unless an earlier final pattern has
        // already stopped the search.
        if (end >= best) {
            best = end;
            chosen = p;
            if (p->isFinal) break;
        }
    }
    // No pattern matched, so the reader stays stopped; the check at the top returns false from now
    // on.
    if (!chosen) {
        reader->isBadInput = 1;
        reader->nBadLine = stream->nCurrentLine;
        return false;
    }
    token->nKind = chosen->nKind;
    SetTokenText(token, text, best);
    stream->zCursor += best;
    return true;
}

void QVMParser_PutToken(QVMParser* reader, const QVMParserToken* token) {
    // Only one token can be pushed back; a second put replaces the first.
    reader->tPushed.nKind = token->nKind;
    SetTokenText(&reader->tPushed, token->zText, token->nLength);
    reader->isPushed = 1;
}

bool QVMAsm_GetToken(QVMAsmContext* state) {
    // Whitespace is skipped. The result is false at the end of the input or after bad input.
    while (QVMParser_GetToken(&state->tToken, state->ptParser)) {
        if (state->tToken.nKind != QVMTOKEN_WHITESPACE) return true;
    }
    return false;
}
