// Bytecode virtual machine.
#pragma once
#include <cstdint>

struct ScriptArgs;

void QVM_Open();
void QVM_Close();
int32_t QVM_EvalArgInt(ScriptArgs* args, int32_t index);
double QVM_EvalArgFloat(ScriptArgs* args, int32_t index);
char* QVM_EvalArgString(ScriptArgs* args, int32_t index, char* buffer, int32_t size);
int32_t QVM_GetArgLinenumber(const ScriptArgs* args, int32_t index);
