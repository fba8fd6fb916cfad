// Loads and runs arbitrary bytes as a bytecode program with an instruction
// budget. Input starting with the file magic is taken as a whole file; any
// other input is taken as code and wrapped in a file whose tables name the
// symbols registered here, so that runs get past identifier binding. The
// loaded program is listed by the disassembler, saved, loaded again from the
// saved file and run with the server's own instruction budget: a program that
// ended within the small budget must end the same way from its saved copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "foundation/resource.h"
#include "script/qvm.h"
#include "script/qvmdisasm.h"
#include "script/qvmopcode.h"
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

// The registered variables, to run a program twice from the same state.
struct Variables {
    int32_t nInt;
    int16_t nShort;
    int8_t nByte;
    double fReal;
    char acText[sizeof g_text];
    static Variables Take() {
        Variables v{g_int, g_short, g_byte, g_real, {}};
        std::memcpy(v.acText, g_text, sizeof g_text);
        return v;
    }
    bool operator==(const Variables& o) const {
        return nInt == o.nInt && nShort == o.nShort && nByte == o.nByte &&
               std::memcmp(&fReal, &o.fReal, sizeof fReal) == 0 && std::memcmp(acText, o.acText, sizeof acText) == 0;
    }
    void Restore() const {
        g_int = nInt;
        g_short = nShort;
        g_byte = nByte;
        g_real = fReal;
        std::memcpy(g_text, acText, sizeof g_text);
    }
};

const char* const kIdentifiers[] = {"i", "h", "b", "x", "s", "Read", "Twice", "Text", "BreakScript", "Missing",
                                    "TRUE", "Dyn.v"};
const char* const kStrings[] = {"", "a", "hello world", "0123456789abcdef0123"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::OpenScriptSystemInScratchDir();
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
    vm->pImage = nullptr;  // the vector owns the bytes
    QVMDisAsm_Disassemble("fuzz.lst", vm, 0, INT32_MAX);
    QVM_SetInstructionBudget(vm, 20000);
    Script_EnableBreak(int32_t(size & 1));
    uint32_t error = 0;
    char dump[256] = "";
    Variables before{};
    for (int run = 0; run < 2; ++run) {
        before = Variables::Take();
        Script_isBreak = 0;
        error = QVM_Execute(vm);
        QVM_DumpStack(vm, dump, sizeof dump);
    }
    // The last run again, one instruction at a time through the opcode
    // table's execute slots: the decoded run loop must give the same.
    if (QVM_GetLoadError(vm)[0] == 0) {
        const Variables after = Variables::Take();
        before.Restore();
        Script_isBreak = 0;
        vm->nPC = 0;
        vm->nDSP = vm->nDataCapacity;
        vm->nTSP = vm->nTypeCapacity;
        vm->nTypeBase = vm->nTypeCapacity;
        vm->isBreak = 0;
        vm->nErrorCode = 0;
        QVM_SetInstructionBudget(vm, 20000);
        bool isFinished = false;
        for (int32_t steps = 0; steps < 1000000 && !isFinished; ++steps) {
            const uint8_t op = uint32_t(vm->nPC) < vm->nCodeSize ? vm->pbCode[vm->nPC] : uint8_t(QVM_OP_ILLEGAL);
            QVM_TriggerOpCodeEvent(op < QVM_NUM_OPCODES ? op : uint8_t(QVM_OP_ILLEGAL), QVM_SLOT_EXECUTE, vm, nullptr);
            isFinished = vm->isBreak || vm->nErrorCode || (op == QVM_OP_CALL && Script_isBreak && Script_isBreakEnabled);
        }
        char steppedDump[256] = "";
        QVM_DumpStack(vm, steppedDump, sizeof steppedDump);
        if (isFinished && (vm->nErrorCode != error || std::strcmp(steppedDump, dump) != 0 || !(Variables::Take() == after))) {
            std::abort();
        }
    }
    const bool isBudgetSpent = error == QVM_ERROR_UNDEFINED;
    const bool isLoaded = QVM_GetLoadError(vm)[0] == 0;
    std::vector<uint8_t> saved(QVM_GetSaveSize(vm, "Yohoo!"));
    QVM_SaveToBuffer(vm, saved.data(), saved.size(), uint32_t(vm->nDataCapacity) * 4, uint32_t(vm->nTypeCapacity),
                     "Yohoo!");
    QVM_Delete(vm);

    if (isLoaded) {
        QVM* again = QVM_CreateFromBuffer(saved.data(), saved.size(), 0, 0);
        again->pImage = nullptr;
        if (QVM_GetLoadError(again)[0] != 0) std::abort();
        if (!isBudgetSpent) {
            // The last run again, from the same variables, on the saved copy.
            before.Restore();
            Script_isBreak = 0;
            const uint32_t againError = QVM_Execute(again);
            char againDump[256] = "";
            QVM_DumpStack(again, againDump, sizeof againDump);
            if (againError != error || std::strcmp(againDump, dump) != 0) std::abort();
        }
        QVM_Delete(again);
    }
    Script_isError = 0;
    Script_isBreak = 0;
    return 0;
}
