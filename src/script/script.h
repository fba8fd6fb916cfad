// The script language's module: opens the symbol table, then the machine, the
// compiler, the assembler and the disassembler.
#pragma once
#include "script/symbol.h"

void Script_Open();
void Script_Close();
