// Compiler from script source to assembly text.
#pragma once

using ScriptCompiler_MessageFn = void (*)(const char* text, void* context);

void ScriptCompiler_Open();
void ScriptCompiler_Close();
void ScriptCompiler_SetErrorCallback(ScriptCompiler_MessageFn fn, void* context);
void ScriptCompiler_SetWarningCallback(ScriptCompiler_MessageFn fn, void* context);
void ScriptCompiler_SetMessageCallback(ScriptCompiler_MessageFn fn, void* context);
