// Assembler of bytecode from assembly text.
#pragma once

using QVMAsm_MessageFn = void (*)(const char* text, void* context);

void QVMAsm_Open();
void QVMAsm_Close();
void QVMAsm_SetErrorCallback(QVMAsm_MessageFn fn, void* context);
void QVMAsm_SetWarningCallback(QVMAsm_MessageFn fn, void* context);
void QVMAsm_SetMessageCallback(QVMAsm_MessageFn fn, void* context);
