// Compiles arbitrary script text to assembly text and assembles it, in a
// scratch directory. Text that compiles without errors must assemble without
// errors into a file that passes the machine's load checks. The program is
// then run on the machine twice, on its decoded program (argument blocks read
// in place where they are pure) and on the byte interpreter alone (every
// block run nested), which must leave the same variables and the same error;
// and by the interpreter: where both engines are meant to agree (below) and
// both ran without error, the variables they left must be the same. Four C
// functions read their arguments none, one or two times.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fuzz_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "script/expression.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/script.h"
#include "script/scriptcompiler.h"
#include "script/scriptcontrol.h"

namespace {

struct Values {
    int32_t a, b;
    int16_t h;
    int8_t c;
    char s[24];
    bool operator==(const Values& o) const {
        return a == o.a && b == o.b && h == o.h && c == o.c && std::memcmp(s, o.s, sizeof s) == 0;
    }
};
Values g_v;

constexpr int64_t kSteps = 20000;

ScriptValue None(ScriptContext, ScriptArgs*) { return ScriptValue_Int(3); }
ScriptValue One(ScriptContext, ScriptArgs* args) { return ScriptValue_Int(Script_EvalArgInt(args, 0)); }
ScriptValue Two(ScriptContext, ScriptArgs* args) {
    const uint32_t first = uint32_t(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(int32_t(first * 3u + uint32_t(Script_EvalArgInt(args, 0))));
}
ScriptValue Pair(ScriptContext, ScriptArgs* args) {
    const uint32_t x = uint32_t(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(int32_t(x - uint32_t(Script_EvalArgInt(args, 1))));
}

bool IsFuzzFunction(const char* name, size_t n) {
    for (const char* f : {"None", "One", "Two", "Pair"}) {
        if (std::strlen(f) == n && std::memcmp(name, f, n) == 0) return true;
    }
    return false;
}

void Register() {
    Script_RegisterIntFunction("None", None, 0, 1);
    Script_RegisterIntFunction("One", One, 0, 1);
    Script_RegisterIntFunction("Two", Two, 0, 1);
    Script_RegisterIntFunction("Pair", Pair, 0, 2);
    Script_RegisterInt("a", &g_v.a);
    Script_RegisterInt("b", &g_v.b);
    Script_RegisterInt16("h", &g_v.h);
    Script_RegisterInt8("c", &g_v.c);
    Script_RegisterString("s", g_v.s, sizeof g_v.s);
}

bool IsNameChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.'; }

// Whether the engines are meant to leave the same values: integer and text
// programs without reals (the machine keeps 32-bit reals on its stack), calls
// other than of the four functions, && and || (the machine computes both operands), and without an assignment
// used as a value (the interpreter computes an assignment's value twice), and
// without comparisons in programs with texts (the interpreter compares texts
// as numbers, which they give as 0).
bool EnginesAgreeOn(const char* text, size_t size) {
    int32_t assignments = 0;  // in the current statement
    int32_t depth = 0;        // of parentheses
    bool inString = false;
    bool hasText = false, hasComparison = false;
    for (size_t i = 0; i < size; ++i) {
        const char ch = text[i];
        if (inString) {
            if (ch == '\\' && i + 1 < size) ++i;
            else if (ch == '"') inString = false;
            continue;
        }
        switch (ch) {
        case '"': inString = hasText = true; break;
        case 's':
            if ((i == 0 || !IsNameChar(text[i - 1])) && (i + 1 == size || !IsNameChar(text[i + 1]))) hasText = true;
            break;
        case '<': case '>':
            if (i + 1 < size && text[i + 1] == ch) ++i;  // a shift
            else hasComparison = true;
            break;
        case '/':
            if (i + 1 < size && text[i + 1] == '/') {  // a note to the end of the line
                while (i < size && text[i] != '\n' && text[i] != '\r') ++i;
            }
            break;
        case '.': case '&': case '|': return false;
        case ';': case '{': case '}': assignments = 0; break;
        case '=': {
            const char before = i > 0 ? text[i - 1] : 0;
            const char after = i + 1 < size ? text[i + 1] : 0;
            if (after == '=') {
                hasComparison = true;
                ++i;
            } else if (before == '!' || before == '<' || before == '>') {
                hasComparison = true;
            } else if (before != '=' && (depth > 0 || ++assignments > 1)) {
                return false;
            }
            break;
        }
        case '(': {
            size_t j = i;
            while (j > 0 && (text[j - 1] == ' ' || text[j - 1] == '\t')) --j;
            size_t k = j;
            while (k > 0 && IsNameChar(text[k - 1])) --k;
            const size_t n = j - k;
            if (n && !(n == 2 && std::memcmp(text + k, "if", 2) == 0) &&
                !(n == 5 && std::memcmp(text + k, "while", 5) == 0) && !IsFuzzFunction(text + k, n)) {
                return false;  // a call
            }
            ++depth;
            break;
        }
        case ')':
            if (depth > 0) --depth;
            break;
        default:
            // A number with an exponent is a real.
            if (std::isdigit(static_cast<unsigned char>(ch)) && i + 1 < size && (text[i + 1] == 'e' || text[i + 1] == 'E')) {
                size_t k = i;
                while (k > 0 && IsNameChar(text[k - 1])) --k;
                if (std::isdigit(static_cast<unsigned char>(text[k]))) return false;
            }
            break;
        }
        if (ch == 0) return false;
    }
    return !(hasText && hasComparison);
}

// Runs the text statement by statement; false when a statement failed or the
// step budget ran out.
bool Interpret(const char* text, size_t size) {
    InputStream stream{};
    InputStream_AllocLine(&stream, text, uint32_t(size));
    char buffer[TOKEN_TEXT_SIZE];
    ParseContext context{};
    ParseContext_Init(&context, &stream, buffer, sizeof buffer);
    Script_isError = 0;
    Expression_SetStepBudget(kSteps);
    bool ok = true;
    while (ok && Token_GetToken(&context, &context.tToken)) {
        ScriptControlBlock* block = nullptr;
        if (!ScriptControl_ParseStatementBlock(&context, &block)) {
            ok = false;
            break;
        }
        ScriptControlBlock_Execute(block);
        ScriptControlBlock_Delete(block);
        ok = !Script_isError && !Expression_IsStepBudgetSpent();
    }
    Expression_SetStepBudget(0);
    InputStream_DeAlloc(&stream);
    Script_isError = 0;
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzsupport::OpenScriptSystemInScratchDir(), Register(), true);
    (void)ready;
    if (size > 1 << 20) return 0;
    Script script{};
    std::strcpy(script.zName, "fuzz.qsc");
    script.pcSource = static_cast<char*>(Mem_Alloc(size + 1));
    std::memcpy(script.pcSource, data, size);
    script.pcSource[size] = 0;
    script.nSourceSize = uint32_t(size);
    const int32_t errors = ScriptCompiler_CompileScript("fuzz.qas", &script);
    Script_isError = 0;
    if (errors != 0) {
        Mem_DeAlloc(script.pcSource);
        return 0;
    }

    if (QVMAsm_Assemble("fuzz.qvm", "fuzz.qas", "Hello, world!") != 0) std::abort();
    int32_t n = 0;
    void* image = File_Load("fuzz.qvm", &n);
    if (!image || !QVM_IsQVM(image, size_t(n))) std::abort();
    QVM* vm = QVM_CreateFromBuffer(image, size_t(n), 0, 0);
    if (QVM_GetLoadError(vm)[0] != 0) std::abort();

    // The decoded program against the byte interpreter alone.
    g_v = Values{};
    QVM_SetInstructionBudget(vm, uint32_t(kSteps));
    const uint32_t error = QVM_Execute(vm);
    const int32_t position = vm->nErrorPosition, isError = Script_isError;
    const Values compiled = g_v;
    QVMProgram* program = nullptr;
    std::swap(program, vm->ptProgram);
    g_v = Values{};
    Script_isError = 0;
    if (QVM_Execute(vm) != error || (error && vm->nErrorPosition != position) || Script_isError != isError ||
        !(g_v == compiled)) {
        std::abort();
    }
    std::swap(program, vm->ptProgram);
    Script_isError = 0;

    if (EnginesAgreeOn(script.pcSource, size)) {
        const bool compiledOk = error == 0 && !isError;
        g_v = Values{};
        const bool interpretedOk = Interpret(script.pcSource, size);
        if (compiledOk && interpretedOk && !(compiled == g_v)) std::abort();
    }

    vm->pImage = nullptr;  // released below, not through the registry
    QVM_Delete(vm);
    File_Flush(image);
    File_Remove("fuzz.qvm");
    Mem_DeAlloc(script.pcSource);
    return 0;
}
