// The script language's module: opens the symbol table, then the machine, the
// compiler, the assembler and the disassembler; and loads, compiles and runs
// script files.
//
// A script lives in up to three files side by side: its source (".qsc" or any
// other extension), the transient assembly text (".qas") and the bytecode
// (".qvm"). A bytecode file at least as new as its source is run on the
// machine; otherwise the source is compiled to a fresh bytecode file, or, with
// bytecode use off, interpreted. In bytecode-only mode sources are never run.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "script/symbol.h"

struct Expression;
struct QVM;

// Trailing text of bytecode files written by Script_Compile.
constexpr const char* SCRIPT_COMPILE_TRAILING_TEXT = "Hello, world!";

// One loaded script, ready to run.
struct Script {
    char zName[FILE_MAX_PATH];  // the path it was loaded from
    char* pcSource;             // own copy of an interpreted script's text, NUL-terminated
    uint32_t nSourceSize;       // its length in bytes
    QVM* ptVM;                  // the machine of a bytecode script, else null
    uint8_t* pbImage;           // own copy of a bytecode script's file, run by ptVM
    uint8_t isByteCode;
};

void Script_Open();
void Script_Close();

// Loads the script at path (running the source through the compiler when its
// bytecode is missing or older); null when there is nothing that may run.
Script* Script_New(const char* path);
void Script_Execute(Script* script);
void Script_Delete(Script* script);

// Compiles the source beside path's bytecode file, with SCRIPT_COMPILE_TRAILING_TEXT.
// 1 on success, 0 on failure.
int32_t Script_Compile(const char* path);
// Compiles source into output (which may be the source itself) with the
// trailing text (null: none). The output is replaced only when the whole
// compilation succeeded; a failure leaves it as it was. 1 on success (also
// when the source already holds bytecode), 0 on failure.
int32_t Script_CompileEx(const char* source, const char* output, const char* trailingText);
// Removes the file, its ".qvm" and its ".qas".
void Script_Remove(const char* path);
// With bytecode use on: whether the ".qvm" exists; otherwise whether the path does.
int32_t Script_Exists(const char* path);
// Lists a directory, passing each script once (its source, or its bytecode
// when there is no source or sources are not allowed) and every sub-directory.
int32_t Script_DirList(const char* directory, FileDirListFn fn, void* user);

// One expression parsed from a text, or null; the caller deletes the tree.
Expression* Script_ParseLine(const char* text);
// Parse, evaluate and delete one expression (assignments take effect); 0, 0.0
// or the untouched buffer when the text does not parse.
int32_t Script_ParseLineInt32(const char* text);
double Script_ParseLineFloat(const char* text);
char* Script_ParseLineString(char* buffer, int32_t size, const char* text);

// The trailing text of a bytecode script; "" otherwise.
const char* Script_GetFileInfo(const Script* script);

// Companion path: path with its extension (from the last "." of its file
// name on) replaced by extension; false when it does not fit FILE_MAX_PATH.
bool Script_MakeCompanionPath(char* output, const char* path, const char* extension);
