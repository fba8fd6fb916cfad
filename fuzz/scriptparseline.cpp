// Parses arbitrary text as one script expression, as level-data expressions,
// menu conditions and console input are read: Script_ParseLine and its typed
// forms, with the tree evaluated in all three modes. A step budget ends
// repeated argument reads; the symbols include a function that removes and
// registers a variable again while expressions that name it run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/expression.h"
#include "script/script.h"

namespace {

int32_t g_i = 0;
int8_t g_c = 0;
double g_r = 0.0;
char g_s[8] = {};
int32_t g_d = 0;

ScriptValue ReadAll(intptr_t, ScriptArgs* args) {
    int32_t sum = 0;
    char text[16];
    for (int32_t i = 0; i < Script_GetNumArguments(args); ++i) {
        sum += Script_EvalArgInt(args, i);
        sum += int32_t(Script_EvalArgFloat(args, i) != 0.0);
        Script_EvalArgString(args, i, text, sizeof text);
    }
    return ScriptValue_Int(sum);
}

ScriptValue Drop(intptr_t, ScriptArgs*) {
    Script_RemoveSymbol("d");
    Script_RegisterInt("d", &g_d);
    return ScriptValue_None();
}

ScriptValue Text(intptr_t, ScriptArgs*) { return ScriptValue_Text("text"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Script_Open();
    Script_RegisterInt("i", &g_i);
    Script_RegisterInt8("c", &g_c);
    Script_RegisterFloat("r", &g_r);
    Script_RegisterString("s", g_s, sizeof g_s);
    Script_RegisterInt("d", &g_d);
    Script_RegisterConst("K", 3);
    Script_RegisterFunction("F", ReadAll, 0, -1);
    Script_RegisterRealFunction("Drop", Drop, 0, 0);
    Script_RegisterStringFunction("T", Text, 0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Expression_SetStepBudget(20000);
    if (Expression* tree = Script_ParseLine(text.c_str())) {
        char buffer[16];
        Expression_EvalInt(tree);
        Expression_EvalFloat(tree);
        Expression_EvalString(tree, buffer, sizeof buffer);
        Expression_Delete(tree);
    }
    Expression_SetStepBudget(20000);
    Script_ParseLineInt32(text.c_str());
    Expression_SetStepBudget(20000);
    Script_ParseLineFloat(text.c_str());
    Expression_SetStepBudget(20000);
    char buffer[5];
    Script_ParseLineString(buffer, sizeof buffer, text.c_str());
    Expression_SetStepBudget(0);
    Script_isError = 0;
    return 0;
}
