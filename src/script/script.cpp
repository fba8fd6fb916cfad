#include "script/script.h"

#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/scriptcompiler.h"

void Script_Open() {
    Script_ClearCallbacks();
    Symbol_Open();
    Script_SetWarningLevel(1);
    Script_RegisterBuiltIns();
    Script_SetInputBufferSize(2048);
    Script_SetMaxFunctionArguments(8192);
    Script_ResetWarningLevelStack();
    QVM_Open();
    ScriptCompiler_Open();
    QVMAsm_Open();
    QVMDisAsm_Open();
}

void Script_Close() {
    QVMDisAsm_Close();
    QVMAsm_Close();
    ScriptCompiler_Close();
    QVM_Close();
    Symbol_Close();
}
