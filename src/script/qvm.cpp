#include "script/qvm.h"

// STAND-IN: the bytecode machine replaces everything in this file.
void QVM_Open() {}
void QVM_Close() {}
int32_t QVM_EvalArgInt(ScriptArgs*, int32_t) { return 0; }
double QVM_EvalArgFloat(ScriptArgs*, int32_t) { return 0.0; }
char* QVM_EvalArgString(ScriptArgs*, int32_t, char* buffer, int32_t size) {
    if (buffer && size > 0) buffer[0] = 0;
    return buffer;
}
int32_t QVM_GetArgLinenumber(const ScriptArgs*, int32_t) { return 0; }
