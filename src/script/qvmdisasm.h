// Disassembler of bytecode.
#pragma once

void QVMDisAsm_Open();
void QVMDisAsm_Close();
