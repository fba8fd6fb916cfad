#include "script/qvmdisasm.h"

// STAND-IN: the disassembler replaces everything in this file.
void QVMDisAsm_Open() {}
void QVMDisAsm_Close() {}
