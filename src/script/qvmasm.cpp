#include "script/qvmasm.h"

// STAND-IN: the assembler replaces everything in this file.
void QVMAsm_Open() {}
void QVMAsm_Close() {}
void QVMAsm_SetErrorCallback(QVMAsm_MessageFn, void*) {}
void QVMAsm_SetWarningCallback(QVMAsm_MessageFn, void*) {}
void QVMAsm_SetMessageCallback(QVMAsm_MessageFn, void*) {}
