// Tokenizes, parses and runs arbitrary script text statement by statement,
// with a step budget so that loops and repeated argument reads end.
#include <cstddef>
#include <cstdint>

#include "script/scriptcontrol.h"
#include "script/script.h"

namespace {

// One variable per registered value type. g_s holds 8 bytes and is registered with that size.
int32_t g_i = 0;
int8_t g_c = 0;
int16_t g_h = 0;
int32_t g_d = 0;
double g_r = 0.0;
char g_s[8] = {};

// Reads every argument in every mode.
ScriptValue ReadAll(intptr_t, ScriptArgs* args) {
    int32_t sum = 0;
    char text[16];
    for (int32_t i = 0; args && i < Script_GetNumArguments(args); ++i) {
        sum += Script_EvalArgInt(args, i);
        sum += int32_t(Script_EvalArgFloat(args, i) != 0.0);
        Script_EvalArgString(args, i, text, sizeof(text));
    }
    return {sum, double(sum), ""};
}

// Removes and registers "d" again while expressions that name it run.
ScriptValue Drop(intptr_t, ScriptArgs*) {
    // Removing and re-registering d in the middle of an expression tests symbols that disappear
    // while a tree still refers to them.
    Script_RemoveSymbol("d");
    Script_RegisterInt("d", &g_d);
    return {0, 0.0, ""};
}

// Gives the tree a function whose result is text.
ScriptValue Text(intptr_t, ScriptArgs*) { return {0, 0.0, "text"}; }

void Open() {
    Script_Open();
    Script_RegisterInt("i", &g_i);
    Script_RegisterInt8("c", &g_c);
    Script_RegisterInt16("h", &g_h);
    Script_RegisterInt("d", &g_d);
    Script_RegisterFloat("r", &g_r);
    Script_RegisterString("s", g_s, sizeof(g_s));
    Script_RegisterConst("K", 3);
    Script_RegisterFunction("F", ReadAll, 0, -1);
    Script_RegisterFunction("Drop", Drop, 0, 0);
    Script_RegisterFunction("T", Text, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Open runs only on the first call.
    static bool isOpen = (Open(), true);
    (void)isOpen;
    if (size > 1 << 20) return 0;

    InputStream stream;
    InputStream_AllocLine(&stream, reinterpret_cast<const char*>(data), uint32_t(size));
    char buffer[TOKEN_TEXT_SIZE];
    ParseContext context;
    ParseContext_Init(&context, &stream, buffer, sizeof(buffer));
    Script_isError = 0;
    // Limits the steps across the whole input; once the budget is spent, the loop stops.
    Expression_SetStepBudget(20000);
    while (Token_GetToken(&context, &context.tToken)) {
        ScriptControlBlock* block = nullptr;
        // Text that does not parse as a statement ends the run.
        if (!ScriptControl_ParseStatementBlock(&context, &block)) break;
        ScriptControlBlock_Execute(block);
        ScriptControlBlock_Delete(block);
        if (Expression_IsStepBudgetSpent()) break;
        // The error is cleared so a failing statement does not affect the ones after it.
        Script_isError = 0;
    }
    Expression_SetStepBudget(0);
    InputStream_DeAlloc(&stream);
    return 0;
}
