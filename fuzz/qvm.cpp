// Loads and runs arbitrary bytes as a bytecode program with an instruction
// budget. Input starting with the file magic is taken as a whole file; any
// other input is taken as code and wrapped in a file whose tables name the
// symbols registered here, so that runs get past identifier binding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/resource.h"
#include "script/qvm.h"
#include "script/script.h"

namespace {

int32_t g_int;
int16_t g_short;
int8_t g_byte;
double g_real;
char g_text[16];

ScriptValue ReadArgs(ScriptContext context, ScriptArgs* args) {
    char text[8];
    uint32_t n = 0;
    for (int32_t i = 0; i < Script_GetNumArguments(args); ++i) {
        n += uint32_t(Script_EvalArgInt(args, i));
        n += uint32_t(Script_RealToInt(Script_EvalArgFloat(args, i)));
        n += uint32_t(std::strlen(Script_EvalArgString(args, i, text, sizeof text)));
        if (context) n += uint32_t(Script_EvalArgInt(args, i));
    }
    return ScriptValue_Int(int32_t(n));
}

ScriptValue Text(ScriptContext, ScriptArgs*) { return ScriptValue_Text("result"); }

const char* const kIdentifiers[] = {"i", "h", "b", "x", "s", "Read", "Twice", "Text", "BreakScript", "Missing",
                                    "TRUE", "Dyn.v"};
const char* const kStrings[] = {"", "a", "hello world", "0123456789abcdef0123"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Resource_Open();
    Script_Open();
    Script_RegisterInt("i", &g_int);
    Script_RegisterInt16("h", &g_short);
    Script_RegisterInt8("b", &g_byte);
    Script_RegisterFloat("x", &g_real);
    Script_RegisterString("s", g_text, sizeof g_text);
    Script_RegisterIntFunction("Read", ReadArgs, 0, -1);
    Script_RegisterIntFunction("Twice", ReadArgs, 1, -1);
    Script_RegisterStringFunction("Text", Text, 0, 0);
    Script_RegisterDynamicInt("Dyn.v", &g_int);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    if (size >= 4 && std::memcmp(data, "VANE", 4) == 0) {
        file.assign(data, data + size);
    } else {
        QVMFileSource src{};
        src.tIdentifiers.nCount = int32_t(sizeof kIdentifiers / sizeof kIdentifiers[0]);
        src.tIdentifiers.azTexts = kIdentifiers;
        src.tStrings.nCount = int32_t(sizeof kStrings / sizeof kStrings[0]);
        src.tStrings.azTexts = kStrings;
        src.pbCode = data;
        src.nCodeSize = uint32_t(size);
        src.nDataStackSize = 256;
        src.nValueEntries = 32;
        file.resize(QVMFile_GetSize(src));
        QVMFile_Write(src, file.data(), file.size());
    }
    QVM* vm = QVM_CreateFromBuffer(file.data(), file.size(), 0, 0);
    QVM_SetInstructionBudget(vm, 20000);
    Script_EnableBreak(int32_t(size & 1));
    for (int run = 0; run < 2; ++run) {
        Script_isBreak = 0;
        QVM_Execute(vm);
        char dump[256];
        QVM_DumpStack(vm, dump, sizeof dump);
    }
    std::vector<uint8_t> saved(QVM_GetSaveSize(vm, "Yohoo!"));
    QVM_SaveToBuffer(vm, saved.data(), saved.size(), 0, 0, "Yohoo!");
    QVM_Delete(vm);
    Script_isError = 0;
    Script_isBreak = 0;
    return 0;
}
