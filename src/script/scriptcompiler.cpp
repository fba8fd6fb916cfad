#include "script/scriptcompiler.h"

// STAND-IN: the script compiler replaces everything in this file.
void ScriptCompiler_Open() {}
void ScriptCompiler_Close() {}
void ScriptCompiler_SetErrorCallback(ScriptCompiler_MessageFn, void*) {}
void ScriptCompiler_SetWarningCallback(ScriptCompiler_MessageFn, void*) {}
void ScriptCompiler_SetMessageCallback(ScriptCompiler_MessageFn, void*) {}
