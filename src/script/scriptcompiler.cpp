/*
 * Turns parsed script statements into assembly text for the stack machine and writes it to a file
 * through a buffer. ScriptCompiler_CompileScript parses one top-level statement at a time, keeps
 * each tree in a list and hands it to the recursive converters. The converters walk control blocks
 * and expressions and write instruction lines through the Emit helpers. All output goes through
 * Put into the one Output that ScriptCompiler_t points to while a compilation runs; outside a
 * compilation, Put drops everything. BuildOpCodeFields must run before any instruction is emitted,
 * errors are counted in ScriptCompiler_nErrors, and reports go through installable hooks.
 */
#include "script/scriptcompiler.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cfloat>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/node.h"
#include "script/expression.h"
#include "script/qvmopcode.h"
#include "script/script.h"
#include "script/scriptcontrol.h"
#include "script/token.h"

char ScriptCompiler_azOpCode[SCRIPTCOMPILER_NUM_OPCODES][SCRIPTCOMPILER_OPCODE_FIELD + 1];
char ScriptCompiler_zLeadIn[SCRIPTCOMPILER_LEADIN + 1];
int32_t ScriptCompiler_nErrors = 0;

namespace {

// A message callback and the context pointer passed back to it; a null pf means no hook is
// installed.
struct Hook {
    ScriptCompiler_MessageFn pf = nullptr;
    void* pContext = nullptr;
};

// Size of the gathering buffer; Put flushes it each time it fills.
constexpr int32_t OUTPUT_BUFFER_SIZE = 8192;
// vsnprintf cuts any formatted report longer than this to MESSAGE_SIZE - 1 characters.
constexpr int32_t MESSAGE_SIZE = 1024;

// The assembly file being written, through a buffer of whole lines.
struct Output {
    File* ptFile = nullptr;
    int32_t nUsed = 0;
    // Set by the first failed write. Later flushes then discard their bytes, and CompileScript
    // reports the failure once at the end.
    bool isWriteFailed = false;
    char acBuffer[OUTPUT_BUFFER_SIZE];
};

// Process-wide compiler state. The three hooks persist across compilations, while ptOutput and
// zPath are set only while CompileScript runs.
struct CompilerState {
    Hook tError;
    Hook tWarning;
    Hook tMessage;
    Output* ptOutput = nullptr;
    const char* zPath = nullptr;
};
CompilerState ScriptCompiler_t;

// Writes the gathered bytes as one block and treats a File_Write result other than 1 as failure.
// The buffer is emptied even after a failure, so Put can keep going.
void Flush(Output* out) {
    if (out->nUsed == 0) return;
    if (!out->isWriteFailed && File_Write(out->ptFile, out->acBuffer, out->nUsed) != 1) out->isWriteFailed = true;
    out->nUsed = 0;
}

// Copies bytes into the buffer in chunks and flushes whenever it is full. For example, with 8190
// bytes used and 5 to put, 2 go in, the buffer is flushed and the remaining 3 start it over. When
// no Output is open, the bytes are dropped.
void Put(const char* bytes, size_t length) {
    Output* out = ScriptCompiler_t.ptOutput;
    if (!out) return;
    while (length) {
        size_t room = size_t(OUTPUT_BUFFER_SIZE - out->nUsed);
        if (room == 0) {
            Flush(out);
            room = OUTPUT_BUFFER_SIZE;
        }
        size_t n = length < room ? length : room;
        std::memcpy(out->acBuffer + out->nUsed, bytes, n);
        out->nUsed += int32_t(n);
        bytes += n;
        length -= n;
    }
}

void PutText(const char* text) { Put(text, std::strlen(text)); }
void PutChar(char c) { Put(&c, 1); }

// Formats into a stack buffer and passes the text with the hook's context; callers check that
// hook.pf is set before calling.
void Report(const Hook& hook, const char* format, va_list args) {
    char text[MESSAGE_SIZE];
    std::vsnprintf(text, sizeof text, format, args);
    hook.pf(text, hook.pContext);
}

// Opcode of a binary or unary operator node, or -1.
int32_t OperatorOpCode(int32_t op) {
    // OP_COMMA has no entry here because EmitOperator handles it before this lookup.
    switch (op) {
    case OP_ADD: return QVM_OP_ADD;
    case OP_SUB: return QVM_OP_SUB;
    case OP_MUL: return QVM_OP_MUL;
    case OP_DIV: return QVM_OP_DIV;
    case OP_SHL: return QVM_OP_SHL;
    case OP_SHR: return QVM_OP_SHR;
    case OP_BITAND: return QVM_OP_AND;
    case OP_BITOR: return QVM_OP_OR;
    case OP_BITXOR: return QVM_OP_XOR;
    case OP_AND: return QVM_OP_LAND;
    case OP_OR: return QVM_OP_LOR;
    case OP_EQ: return QVM_OP_EQ;
    case OP_NE: return QVM_OP_NE;
    case OP_LT: return QVM_OP_LT;
    case OP_LE: return QVM_OP_LE;
    case OP_GT: return QVM_OP_GT;
    case OP_GE: return QVM_OP_GE;
    // EmitOperator pushes the name itself as the target when the left side of an assignment is a
    // plain name.
    case OP_ASSIGN: return QVM_OP_ASSIGN;
    case OP_PLUS: return QVM_OP_PLUS;
    case OP_MINUS: return QVM_OP_MINUS;
    case OP_BITNOT: return QVM_OP_INV;
    case OP_NOT: return QVM_OP_NOT;
    default: return -1;
    }
}

// Fills the lead-in with 20 blanks. Each opcode field gets SCRIPTCOMPILER_OPCODE_INDENT blanks,
// then the mnemonic the opcode table reports through QVM_SLOT_NAME, then blanks up to 19
// characters. The name buffer is zeroed and its last byte forced to 0, so strlen stays inside it.
void BuildOpCodeFields() {
    std::memset(ScriptCompiler_zLeadIn, ' ', SCRIPTCOMPILER_LEADIN);
    ScriptCompiler_zLeadIn[SCRIPTCOMPILER_LEADIN] = 0;
    for (int32_t op = 0; op < SCRIPTCOMPILER_NUM_OPCODES; ++op) {
        char name[QVM_MNEMONIC_SIZE] = {};
        QVM_TriggerOpCodeEvent(op, QVM_SLOT_NAME, name, nullptr);
        name[QVM_MNEMONIC_SIZE - 1] = 0;
        char* field = ScriptCompiler_azOpCode[op];
        std::memset(field, ' ', SCRIPTCOMPILER_OPCODE_FIELD);
        std::memcpy(field + SCRIPTCOMPILER_OPCODE_INDENT, name, std::strlen(name));
        field[SCRIPTCOMPILER_OPCODE_FIELD] = 0;
    }
}

// A label definition line: the label and a colon at the start of the line, with no opcode field.
void DefineLabel(const char* prefix, const void* node) {
    char label[SCRIPTCOMPILER_LABEL_SIZE];
    PutText(ScriptCompiler_CreateLabel(label, prefix, node));
    PutChar(':');
    ScriptCompiler_EmitEOL();
}

// An instruction whose operand is a label.
void EmitToLabel(int32_t opcode, const char* prefix, const void* node) {
    char label[SCRIPTCOMPILER_LABEL_SIZE];
    ScriptCompiler_EmitOpCode(opcode);
    ScriptCompiler_EmitWord(ScriptCompiler_CreateLabel(label, prefix, node));
    ScriptCompiler_EmitEOL();
}

// An instruction with no operand.
void EmitBare(int32_t opcode) {
    ScriptCompiler_EmitOpCode(opcode);
    ScriptCompiler_EmitEOL();
}

// A name the assembler reads back as one identifier: a letter, then letters,
// digits, underscores and points, at most 127 characters.
bool IsAssemblerName(const char* name) {
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The first character must be an ASCII letter, so an empty name fails here.
    if (!isLetter(name[0])) return false;
    size_t n = 1;
    for (; name[n]; ++n) {
        char c = name[n];
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.') return false;
    }
    // n counts every character, so a name of exactly 127 characters passes and one of 128 fails.
    return n <= size_t(SCRIPTCOMPILER_MAX_NAME);
}

// Pushes a name as an identifier operand. After reporting an unacceptable name it still writes it,
// but the raised error count makes CompileScript stop after the current statement.
void EmitName(const Expression* name) {
    if (!IsAssemblerName(name->zName)) {
        // The assembler would stop reading at it and drop the rest of the program.
        ++ScriptCompiler_nErrors;
        Script_Error("Name '%.64s' cannot be compiled, line %d", name->zName, name->nLine);
    }
    ScriptCompiler_EmitOpCode(QVM_OP_PUSHI);
    ScriptCompiler_EmitWord(name->zName);
    ScriptCompiler_EmitEOL();
}

// Pushes a text constant in pieces of at most 512 bytes, with an ADD after each piece but the
// first, so the pieces end up joined. For example, 1200 bytes give pushes of 512, 512 and 176,
// with an ADD after the second and third. Because the loop tests at its end, an empty text still
// pushes one empty string.
void EmitText(const char* text) {
    size_t length = std::strlen(text);
    char piece[SCRIPTCOMPILER_TEXT_PIECE + 1];
    size_t done = 0;
    do {
        size_t n = length - done < size_t(SCRIPTCOMPILER_TEXT_PIECE) ? length - done : SCRIPTCOMPILER_TEXT_PIECE;
        std::memcpy(piece, text + done, n);
        piece[n] = 0;
        ScriptCompiler_EmitOpCode(QVM_OP_PUSHS);
        ScriptCompiler_EmitString(piece);
        ScriptCompiler_EmitEOL();
        if (done) EmitBare(QVM_OP_ADD);
        done += n;
    } while (done < length);
}

// Emits a call as follows: push the name, then a CALL whose operand lists one label per argument,
// then a branch over the argument code. Each argument's code then follows under its own label,
// ending in BRK, and the AC label comes after them all. Arguments are thus separate code fragments
// the call refers to by label.
void EmitCall(Expression* name) {
    const ScriptArgs* args = name->ptArgs;
    const int32_t count = args->nArgs;
    char label[SCRIPTCOMPILER_LABEL_SIZE];
    EmitName(name);
    ScriptCompiler_EmitOpCode(QVM_OP_CALL);
    PutChar('(');
    for (int32_t i = 0; i < count; ++i) {
        if (i) {
            PutChar(',');
            // Every fifth label starts a continuation line indented by the lead-in. For example,
            // with 7 arguments, labels 0 to 4 share the CALL line and labels 5 and 6 follow on the
            // next line.
            if (i % SCRIPTCOMPILER_LABELS_PER_LINE == 0) {
                ScriptCompiler_EmitEOL();
                ScriptCompiler_EmitLeadIn();
            } else {
                PutChar(' ');
            }
        }
        PutText(ScriptCompiler_CreateLabel(label, "Arg", args->aptArgs[i]));
    }
    PutChar(')');
    ScriptCompiler_EmitEOL();
    // The AC label is keyed to the call's name node, and the Arg labels to the argument nodes, so
    // labels from different calls do not collide.
    EmitToLabel(QVM_OP_BRA, "AC", name);
    for (int32_t i = 0; i < count; ++i) {
        DefineLabel("Arg", args->aptArgs[i]);
        ScriptCompiler_ConvertExpressionRecursive(args->aptArgs[i]);
        EmitBare(QVM_OP_BRK);
    }
    DefineLabel("AC", name);
}

void EmitOperator(Expression* e) {
    // A comma evaluates the left side, pops its value and leaves the right side's value.
    if (e->nOperator == OP_COMMA) {
        ScriptCompiler_ConvertExpressionRecursive(e->ptLeft);
        EmitBare(QVM_OP_POP);
        ScriptCompiler_ConvertExpressionRecursive(e->ptRight);
        return;
    }
    const int32_t opcode = OperatorOpCode(e->nOperator);
    if (opcode < 0) LDebug_Fatal("Unknown operator in expression.");
    // An assignment to a plain name pushes the name rather than its value, so the assign opcode
    // gets a target; any other left side is evaluated. Unary operators have no left side, so only
    // their operand is pushed.
    if (e->nOperator == OP_ASSIGN && e->ptLeft && e->ptLeft->nType == EXPRESSION_NAME) {
        EmitName(e->ptLeft);
    } else if (e->ptLeft) {
        ScriptCompiler_ConvertExpressionRecursive(e->ptLeft);
    }
    ScriptCompiler_ConvertExpressionRecursive(e->ptRight);
    EmitBare(opcode);
}

// The true value is emitted first, then a branch over the false value, then the false value. The
// false-branch label is keyed to ptRight's node and the join label to the conditional itself.
void EmitConditional(Expression* e) {
    ScriptCompiler_ConvertExpressionRecursive(e->ptCondition);
    EmitToLabel(QVM_OP_BF, "CBF", e->ptRight);
    ScriptCompiler_ConvertExpressionRecursive(e->ptLeft);
    EmitToLabel(QVM_OP_BRA, "CON", e);
    DefineLabel("CBF", e->ptRight);
    ScriptCompiler_ConvertExpressionRecursive(e->ptRight);
    DefineLabel("CON", e);
}

// Each condition falls through to its branch when true and branches with BF to the next EL label
// when false; every branch ends with a jump to the IF label. The first EL label is keyed to the if
// statement and each later one to an else-if clause. For example, with one else-if, EL<if>
// precedes the else-if test, EL<clause> precedes the else part, and IF<if> follows everything.
void EmitIf(ScriptControlIf* statement) {
    ScriptCompiler_ConvertExpressionRecursive(statement->ptCondition);
    EmitToLabel(QVM_OP_BF, "EL", statement);
    ScriptCompiler_ConvertControlBlockRecursive(statement->ptThen);
    EmitToLabel(QVM_OP_BRA, "IF", statement);
    const void* previous = statement;
    for (Node* n = List_First(&statement->tElseIfs); n; n = Node_Next(n)) {
        auto* clause = static_cast<ScriptControlElseIf*>(ScriptControlBlock_FromNode(n));
        DefineLabel("EL", previous);
        ScriptCompiler_ConvertExpressionRecursive(clause->ptCondition);
        EmitToLabel(QVM_OP_BF, "EL", clause);
        ScriptCompiler_ConvertControlBlockRecursive(clause->ptStatement);
        EmitToLabel(QVM_OP_BRA, "IF", statement);
        previous = clause;
    }
    // Defined even when there is no else, because it is the target of the last false test.
    DefineLabel("EL", previous);
    if (statement->ptElse) ScriptCompiler_ConvertControlBlockRecursive(statement->ptElse);
    DefineLabel("IF", statement);
}

// The loop label precedes the condition, so each pass evaluates it again; BF leaves the loop to
// WE.
void EmitWhile(ScriptControlWhile* statement) {
    DefineLabel("WL", statement);
    ScriptCompiler_ConvertExpressionRecursive(statement->ptCondition);
    EmitToLabel(QVM_OP_BF, "WE", statement);
    ScriptCompiler_ConvertControlBlockRecursive(statement->ptBody);
    EmitToLabel(QVM_OP_BRA, "WL", statement);
    DefineLabel("WE", statement);
}

// 1 when the text holds a byte above 127.
// Whether the emitted texts may hold bytes above 127: the source has such
// bytes, or a "\x" escape, which the tokenizer turns into any byte.
bool MayEmitHighBytes(const char* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) > 127) return true;
        // Only the two characters are examined, so the check errs toward writing the signature.
        if (text[i] == '\\' && i + 1 < length && (text[i + 1] == 'x' || text[i + 1] == 'X')) return true;
    }
    return false;
}

}  // namespace

// Clears all three hooks, which makes errors fatal until an error hook is installed again.
void ScriptCompiler_Open() {
    ScriptCompiler_t.tError = {};
    ScriptCompiler_t.tWarning = {};
    ScriptCompiler_t.tMessage = {};
}

void ScriptCompiler_Close() {}

// Either out pointer may be null to skip that part.
void ScriptCompiler_GetErrorCallback(ScriptCompiler_MessageFn* fn, void** context) {
    if (fn) *fn = ScriptCompiler_t.tError.pf;
    if (context) *context = ScriptCompiler_t.tError.pContext;
}

void ScriptCompiler_SetErrorCallback(ScriptCompiler_MessageFn fn, void* context) {
    ScriptCompiler_t.tError = {fn, context};
}
void ScriptCompiler_SetWarningCallback(ScriptCompiler_MessageFn fn, void* context) {
    ScriptCompiler_t.tWarning = {fn, context};
}
void ScriptCompiler_SetMessageCallback(ScriptCompiler_MessageFn fn, void* context) {
    ScriptCompiler_t.tMessage = {fn, context};
}

// The error is counted before the hook is checked, so a fatal report also leaves the count raised.
// Without a hook, the text is formatted here and handed to LDebug_Fatal after va_end.
void ScriptCompiler_Error(const char* format, ...) {
    ++ScriptCompiler_nErrors;
    va_list args;
    va_start(args, format);
    if (!ScriptCompiler_t.tError.pf) {
        char text[MESSAGE_SIZE];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        LDebug_Fatal("%s", text);
    }
    Report(ScriptCompiler_t.tError, format, args);
    va_end(args);
}

// Warnings and messages are dropped silently when no hook is set, and neither changes the error
// count.
void ScriptCompiler_Warning(const char* format, ...) {
    if (!ScriptCompiler_t.tWarning.pf) return;
    va_list args;
    va_start(args, format);
    Report(ScriptCompiler_t.tWarning, format, args);
    va_end(args);
}

void ScriptCompiler_Message(const char* format, ...) {
    if (!ScriptCompiler_t.tMessage.pf) return;
    va_list args;
    va_start(args, format);
    Report(ScriptCompiler_t.tMessage, format, args);
    va_end(args);
}

// An out-of-range opcode writes the ILLEGAL field instead of indexing past the table. Each field
// is written as exactly 19 bytes, without its terminator.
void ScriptCompiler_EmitOpCode(int32_t opcode) {
    if (opcode < 0 || opcode >= SCRIPTCOMPILER_NUM_OPCODES) opcode = QVM_OP_ILLEGAL;
    Put(ScriptCompiler_azOpCode[opcode], SCRIPTCOMPILER_OPCODE_FIELD);
}

// Writes the text between double quotes and escapes line feed, tab, carriage return, quote and
// backslash. Every other byte, high bytes included, passes through unchanged.
void ScriptCompiler_EmitString(const char* text) {
    PutChar('"');
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        // The assembler reads each of these escapes back as the byte it stands for.
        case '\n': PutText("\\n"); break;
        case '\t': PutText("\\t"); break;
        case '\r': PutText("\\r"); break;
        case '"': PutText("\\\""); break;
        case '\\': PutText("\\\\"); break;
        default: PutChar(*p); break;
        }
    }
    PutChar('"');
}

// 16 bytes hold any int32_t in decimal; the longest, -2147483648, takes 11 characters plus the
// terminator.
void ScriptCompiler_EmitInteger(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    PutText(text);
}

void ScriptCompiler_EmitReal(double value) {
    // The assembler reads digits only: an overflowing constant is kept as the
    // largest real rather than written as "inf".
    if (std::isnan(value)) value = 0.0;
    if (std::isinf(value)) value = value > 0 ? DBL_MAX : -DBL_MAX;
    // DBL_MAX printed with %f has DBL_MAX_10_EXP + 1 integer digits; the extra room covers the
    // sign, point, six decimals and terminator.
    char text[DBL_MAX_10_EXP + 32];
    // Written to its nearest six decimals (the program's printing rounds reals
    // to nearest whatever the process's arithmetic mode).
    String_sprintf(text, sizeof text, "%f", value);
    PutText(text);
}

void ScriptCompiler_EmitWord(const char* word) { PutText(word); }
void ScriptCompiler_EmitEOL() { PutChar('\n'); }
void ScriptCompiler_EmitLeadIn() { Put(ScriptCompiler_zLeadIn, SCRIPTCOMPILER_LEADIN); }

// Node addresses keep labels unique per node within one compilation, which is why parse trees are
// freed only at the end. The prefix tells apart the several labels one node can own, such as EL
// and IF of one if statement.
char* ScriptCompiler_CreateLabel(char* label, const char* prefix, const void* node) {
    std::snprintf(label, SCRIPTCOMPILER_LABEL_SIZE, "%s%p", prefix, node);
    return label;
}

void ScriptCompiler_ConvertExpressionRecursive(Expression* e) {
    // A null expression emits nothing. A group emits only its inner expression, and a name with an
    // argument list is compiled as a call.
    if (!e) return;
    switch (e->nType) {
    case EXPRESSION_INTEGER:
        ScriptCompiler_EmitOpCode(QVM_OP_PUSH);
        ScriptCompiler_EmitInteger(e->nValue);
        ScriptCompiler_EmitEOL();
        return;
    case EXPRESSION_REAL:
        ScriptCompiler_EmitOpCode(QVM_OP_PUSHF);
        ScriptCompiler_EmitReal(e->fValue);
        ScriptCompiler_EmitEOL();
        return;
    case EXPRESSION_TEXT: EmitText(e->zText); return;
    case EXPRESSION_GROUP: ScriptCompiler_ConvertExpressionRecursive(e->ptInner); return;
    case EXPRESSION_NAME:
        if (e->ptArgs) EmitCall(e);
        else EmitName(e);
        return;
    case EXPRESSION_OPERATOR: EmitOperator(e); return;
    case EXPRESSION_CONDITIONAL: EmitConditional(e); return;
    default: LDebug_Fatal("Unknown expression type");
    }
}

// A braced block emits its statements in order. An expression statement pops its value afterwards,
// since no later code reads it.
void ScriptCompiler_ConvertControlBlockRecursive(ScriptControlBlock* block) {
    if (!block) return;
    switch (block->nType) {
    case SCRIPTCONTROL_BLOCK: {
        auto* list = static_cast<ScriptControlList*>(block);
        for (Node* n = List_First(&list->tStatements); n; n = Node_Next(n))
            ScriptCompiler_ConvertControlBlockRecursive(ScriptControlBlock_FromNode(n));
        return;
    }
    case SCRIPTCONTROL_EXPRESSION:
        ScriptCompiler_ConvertExpressionRecursive(static_cast<ScriptControlExpression*>(block)->ptExpression);
        EmitBare(QVM_OP_POP);
        return;
    case SCRIPTCONTROL_IF: EmitIf(static_cast<ScriptControlIf*>(block)); return;
    case SCRIPTCONTROL_WHILE: EmitWhile(static_cast<ScriptControlWhile*>(block)); return;
    default: LDebug_Fatal("Internal error: Unknown statement block type.");
    }
}

int32_t ScriptCompiler_CompileScript(const char* assemblyPath, Script* script) {
    // Removes any old assembly file first, so a failed open leaves none behind. The opcode fields
    // are then rebuilt and both error indicators reset before parsing starts.
    File_Remove(assemblyPath);
    ScriptCompiler_nErrors = 0;
    BuildOpCodeFields();
    Script_isError = 0;

    InputStream stream{};
    InputStream_AllocLine(&stream, script->pcSource, script->nSourceSize);
    ParseContext context{};
    char tokenText[TOKEN_TEXT_SIZE];
    ParseContext_Init(&context, &stream, tokenText, TOKEN_TEXT_SIZE);

    // On a failed open, ScriptCompiler_Error counts the error and reports it through the hook or
    // ends the process; only the input stream is freed here.
    File* file = File_New(assemblyPath, "w");
    if (!file) {
        ScriptCompiler_Error("Failed to open file '%s' for writing.", assemblyPath);
        InputStream_DeAlloc(&stream);
        return ScriptCompiler_nErrors;
    }
    // The buffer lives on this function's stack, and ptOutput points to it only until it is
    // cleared before the return.
    Output output;
    output.ptFile = file;
    ScriptCompiler_t.ptOutput = &output;
    ScriptCompiler_t.zPath = assemblyPath;

    // The assembler reads text without a signature as Latin-1 and converts it;
    // with the signature it takes the bytes as they are, so texts reach the
    // bytecode holding the bytes the interpreter sees.
    if (MayEmitHighBytes(stream.zText, stream.nLength)) PutText("\xEF\xBB\xBF");

    ScriptCompiler_Message("Parsing script and generating assembly code.\n");
    // Parsed trees are kept here rather than freed after conversion, because labels come from node
    // addresses. A freed node's address could be reused by a later statement's node and repeat a
    // label.
    List kept;
    List_Init(&kept);
    // Each pass reads the first token of the next top-level statement; the loop ends when the
    // tokenizer reports no further token.
    while (Token_GetToken(&context, &context.tToken)) {
        ScriptControlBlock* statement = nullptr;
        const int32_t isParsed = ScriptControl_ParseStatementBlock(&context, &statement);
        // A statement with a reported fault (an argument that did not parse)
        // would compile to different code than the text says.
        if (!isParsed || Script_isError) {
            ++ScriptCompiler_nErrors;
            ScriptControlBlock_Delete(statement);
            break;
        }
        List_AddTail(&kept, &statement->tNode);
        ScriptCompiler_ConvertControlBlockRecursive(statement);
        // Stops at the first statement whose conversion counted an error, such as a name the
        // assembler cannot read.
        if (ScriptCompiler_nErrors) break;
    }
    // The reader ends the input on a line it cannot cut ("Token too big"):
    // the program it read is not the whole file.
    if (Script_isError && !ScriptCompiler_nErrors) ++ScriptCompiler_nErrors;
    // A final BRK ends the program and is written even after an error.
    EmitBare(QVM_OP_BRK);

    // The last partial buffer is written before the sync. A failed buffered write or a file error
    // counts as one error.
    Flush(&output);
    File_Sync(file, FILE_SYNC_FLUSH);
    if (output.isWriteFailed || File_GetError(file)) {
        ++ScriptCompiler_nErrors;
        Script_Error("Failed to write file '%s'.", assemblyPath);
    }
    // The file is closed before the trees are freed; clearing ptOutput makes any later emit a
    // no-op.
    File_Delete(file);
    ScriptCompiler_t.ptOutput = nullptr;
    ScriptCompiler_t.zPath = nullptr;
    while (Node* n = List_RemHead(&kept)) ScriptControlBlock_Delete(ScriptControlBlock_FromNode(n));
    InputStream_DeAlloc(&stream);
    return ScriptCompiler_nErrors;
}
