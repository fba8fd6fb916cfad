/*
 * Loads, compiles and runs script files, and parses single expression lines, on top of the symbol
 * table, machine, compiler, assembler and disassembler modules that Script_Open opens and
 * Script_Close closes. Script_New picks bytecode or source for a path. When the bytecode file is
 * missing or stale, it compiles the source through assembly text into fresh bytecode. The Script
 * record it returns owns either a machine over a bytecode image or source text for the statement
 * interpreter. Script_Execute and Script_Delete share a fixed stack of runs under way, so a script
 * deleted during its own run is freed only when its outermost run ends.
 */
#include "script/script.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "script/expression.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/scriptcompiler.h"
#include "script/scriptcontrol.h"
#include "script/token.h"

// Clears the callbacks and opens the symbol table before the built-ins are registered. It then
// sets the interpreter defaults (warning level 1, a 2048 input buffer, at most 8192 function
// arguments) before the machine and tool modules are opened.
void Script_Open() {
    Script_ClearCallbacks();
    Symbol_Open();
    Script_SetWarningLevel(1);
    Script_RegisterBuiltIns();
    Script_SetInputBufferSize(2048);
    Script_SetMaxFunctionArguments(8192);
    Script_ResetWarningLevelStack();
    // A break left set by an earlier run would stop the first run of this one.
    Script_isBreak = 0;
    Script_EnableBreak(0);
    QVM_Open();
    ScriptCompiler_Open();
    QVMAsm_Open();
    QVMDisAsm_Open();
}

// Closes the modules in the reverse of Script_Open's order; the symbol table goes last.
void Script_Close() {
    QVMDisAsm_Close();
    QVMAsm_Close();
    ScriptCompiler_Close();
    QVM_Close();
    Symbol_Close();
}

// ---------------------------------------------------------------------------
// Script files.

namespace {

// Extensions of the three companion files; directory listings match them case-insensitively.
constexpr const char* SCRIPT_SOURCE_EXTENSION = ".qsc";
constexpr const char* SCRIPT_BYTECODE_EXTENSION = ".qvm";
constexpr const char* SCRIPT_ASSEMBLY_EXTENSION = ".qas";

// Longer paths are truncated to zName, which snprintf always NUL-terminates.
void CopyName(Script* script, const char* path) {
    std::snprintf(script->zName, sizeof script->zName, "%s", path);
}

// The record is zeroed, so its pointers are null, its sizes are zero and isByteCode is 0 until a
// caller fills them; break handling is switched off as well.
Script* NewRecord() {
    auto* script = static_cast<Script*>(Mem_Alloc(sizeof(Script)));
    std::memset(script, 0, sizeof(Script));
    Script_EnableBreak(0);
    return script;
}

// Loads the file into a NUL-terminated copy the caller owns, so that no two
// scripts share a buffer the resource registry may free; a registration made
// only for this load is released again. Null when the file does not exist.
uint8_t* LoadCopy(const char* path, uint32_t* size) {
    if (!Resource_Exists(path)) return nullptr;
    const bool wasRegistered = Resource_IsLoaded(path) != 0;
    int32_t length = 0;
    void* data = Resource_Load(path, &length);
    if (!data) return nullptr;
    // A negative length from the loader is treated as an empty file, so the copy is a single NUL.
    if (length < 0) length = 0;
    auto* copy = static_cast<uint8_t*>(Mem_Alloc(size_t(length) + 1));
    std::memcpy(copy, data, size_t(length));
    copy[length] = 0;
    // Only a registration made here is flushed; a file that was already loaded stays loaded.
    if (!wasRegistered) Resource_Flush(data);
    *size = uint32_t(length);
    return copy;
}

// A bytecode file, or null when it is missing or holds no bytecode.
uint8_t* LoadByteCode(const char* path, uint32_t* size) {
    uint8_t* data = LoadCopy(path, size);
    // The copy is freed here, so callers get null both for a missing file and for one without
    // bytecode; only the latter is reported.
    if (data && !QVM_IsQVM(data, *size)) {
        Script_Error("Invalid QVM format in file: \"%s\"", path);
        Mem_DeAlloc(data);
        return nullptr;
    }
    return data;
}

// The bytecode file is at least as new as its source.
bool IsNotOlder(const char* bytecode, const char* source) {
    FileTime bytecodeTime = 0, sourceTime = 0;
    // When either time cannot be read, the bytecode counts as older, so the source is used and
    // recompiled.
    if (Resource_GetFileTime(&bytecodeTime, bytecode) != 0 || Resource_GetFileTime(&sourceTime, source) != 0)
        return false;
    return Resource_CompareFileTime(bytecodeTime, sourceTime) >= 0;
}

Script* NewByteCodeScript(Script* script, uint8_t* image, uint32_t size, const char* name) {
    script->pbImage = image;
    // Takes ownership of image; the machine runs over this same buffer, which FreeScript releases
    // after deleting the machine.
    script->ptVM = QVM_CreateFromBuffer(image, size, 0, 0);
    script->isByteCode = 1;
    CopyName(script, name);
    return script;
}

// Tokenizes the source and runs it one statement block at a time, parsing, executing and deleting
// each before reading the next, so every statement sees the effects of the ones before it.
void RunInterpreted(Script* script) {
    InputStream stream{};
    InputStream_AllocLine(&stream, script->pcSource, script->nSourceSize);
    ParseContext context{};
    char tokenText[TOKEN_TEXT_SIZE];
    ParseContext_Init(&context, &stream, tokenText, TOKEN_TEXT_SIZE);
    for (;;) {
        // A break stops the loop only while break handling is enabled, and it is checked between
        // statements, not inside one.
        if (Script_isBreakEnabled && Script_isBreak) break;
        if (!Token_GetToken(&context, &context.tToken)) break;
        ScriptControlBlock* statement = nullptr;
        const int32_t isParsed = ScriptControl_ParseStatementBlock(&context, &statement);
        if (isParsed) {
            ScriptControlBlock_Execute(statement);
            ScriptControlBlock_Delete(statement);
        }
        // A parse failure or an error raised during execution ends the whole run; the flag is
        // cleared after the report, so the error is reported once.
        if (!isParsed || Script_isError) {
            Script_Error("An error occured in script file: %s", script->zName);
            Script_isError = 0;
            break;
        }
    }
    InputStream_DeAlloc(&stream);
}

bool EndsWith(const char* name, const char* suffix) {
    const size_t n = std::strlen(name), m = std::strlen(suffix);
    // Case-insensitive, so "INTRO.QSC" matches ".qsc"; a name shorter than the suffix never
    // matches.
    return n >= m && strcasecmp(name + n - m, suffix) == 0;
}

// Carries the caller's callback and user pointer through File_DirList into FilterEntry.
struct DirListFilter {
    FileDirListFn pfFn;
    void* pUser;
};

void FilterEntry(FileDirEntry* entry, void* user) {
    const auto* filter = static_cast<const DirListFilter*>(user);
    bool isListed;
    if (EndsWith(entry->zName, SCRIPT_SOURCE_EXTENSION)) {
        isListed = !AppContext_IsQVMOnly();
    } else if (EndsWith(entry->zName, SCRIPT_BYTECODE_EXTENSION)) {
        // Without bytecode-only mode a script with a source is listed by its source.
        char source[FILE_MAX_PATH];
        isListed = AppContext_IsQVMOnly() || !Script_MakeCompanionPath(source, entry->zName, SCRIPT_SOURCE_EXTENSION) ||
                   !File_Exists(source);
    } else {
        // Any other file is hidden; directories pass so the caller can descend into them.
        isListed = entry->isDirectory != 0;
    }
    if (isListed) filter->pfFn(entry, filter->pUser);
}

// Parses one expression from a text; null when it does not parse.
Expression* ParseLine(const char* text) {
    // Uses the same reader and parser setup as interpreted runs, but builds only one expression
    // tree.
    if (!text) return nullptr;
    InputStream stream{};
    InputStream_AllocLine(&stream, text, uint32_t(std::strlen(text)));
    ParseContext context{};
    char tokenText[TOKEN_TEXT_SIZE];
    ParseContext_Init(&context, &stream, tokenText, TOKEN_TEXT_SIZE);
    Expression* tree = nullptr;
    // Any failed build yields null, whatever the parser left in tree.
    if (!Expression_Build(&context, &tree)) tree = nullptr;
    InputStream_DeAlloc(&stream);
    return tree;
}

}  // namespace

// Example: "scripts/intro.qsc" with ".qvm" gives "scripts/intro.qvm". "dir.v2/intro" has no point
// after its last separator, so it gives "dir.v2/intro.qvm". On failure output is left empty.
bool Script_MakeCompanionPath(char* output, const char* path, const char* extension) {
    output[0] = 0;
    if (!path) return false;
    // The extension starts at the last point of the file name, not of a directory.
    size_t stem = std::strlen(path);
    for (size_t i = stem; i > 0; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\' || c == ':') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    const size_t extensionLength = std::strlen(extension);
    // Room is needed for the terminating NUL, so a result of exactly FILE_MAX_PATH characters is
    // rejected.
    if (stem + extensionLength >= size_t(FILE_MAX_PATH)) return false;
    std::memcpy(output, path, stem);
    std::memcpy(output + stem, extension, extensionLength + 1);
    return true;
}

// With bytecode use on, a source with bytecode at least as new is loaded as bytecode, and a
// missing source falls back to bytecode alone; otherwise the source is loaded. A loaded source is
// then compiled and assembled, and the new bytecode file is reloaded in its place.
Script* Script_New(const char* path) {
    if (!path) return nullptr;
    const bool isQVMUsed = AppContext_IsQVMUsed() != 0;
    char bytecode[FILE_MAX_PATH];
    const bool hasByteCodePath = isQVMUsed && Script_MakeCompanionPath(bytecode, path, SCRIPT_BYTECODE_EXTENSION);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const char* loadedFrom = path;

    const bool hasSource = Resource_Exists(path) != 0;
    if (isQVMUsed) {
        if (hasSource) {
            if (hasByteCodePath && Resource_Exists(bytecode) && IsNotOlder(bytecode, path))
                data = LoadByteCode(bytecode, &size);
        } else {
            if (hasByteCodePath) data = LoadByteCode(bytecode, &size);
            // Without a source there is nothing left to fall back to.
            if (!data) return nullptr;
        }
        // The zName of a bytecode script records the bytecode path it came from.
        if (data) loadedFrom = bytecode;
    }
    if (!data) {
        if (!hasSource) return nullptr;
        data = LoadCopy(path, &size);
        if (!data) return nullptr;
    }

    Script* script = NewRecord();
    // A file holding bytecode under its own name (a save game) runs as bytecode.
    if (QVM_IsQVM(data, size)) return NewByteCodeScript(script, data, size, loadedFrom);

    // In bytecode-only mode a source may not run; both buffers are released because nothing owns
    // them yet.
    if (AppContext_IsQVMOnly()) {
        Mem_DeAlloc(data);
        Mem_DeAlloc(script);
        return nullptr;
    }
    script->pcSource = reinterpret_cast<char*>(data);
    script->nSourceSize = size;
    CopyName(script, path);

    char assembly[FILE_MAX_PATH];
    // A source named like its own companions is interpreted: compiling would
    // remove it.
    if (!hasByteCodePath || !Script_MakeCompanionPath(assembly, path, SCRIPT_ASSEMBLY_EXTENSION) ||
        std::strcmp(bytecode, path) == 0 || std::strcmp(assembly, path) == 0)
        return script;

    // Stale companions are removed first, so a failed step never leaves an older bytecode file
    // behind for a later load to pick up.
    File_Remove(bytecode);
    File_Remove(assembly);
    // On a compile failure the record and its source copy are freed, and nothing is returned.
    if (ScriptCompiler_CompileScript(assembly, script) != 0) {
        Script_Delete(script);
        Script_Error("An error occured when compiling file: %s", path);
        return nullptr;
    }
    if (QVMAsm_Assemble(bytecode, assembly, nullptr) != 0) {
        // A file with unresolved labels must never run.
        File_Remove(bytecode);
        Script_Error("An error occured when compiling file: %s", path);
        // After a failed assembly the record still holds its source, so the script is interpreted
        // instead.
        return script;
    }
    File_Remove(assembly);
    // The source record is freed only after assembly succeeded; what runs is the freshly written
    // bytecode.
    Script_Delete(script);

    data = LoadByteCode(bytecode, &size);
    if (!data) {
        Script_Error("Failed to load QVM file: %s", bytecode);
        return nullptr;
    }
    // A new record is needed because the source record was freed; its name is the bytecode path.
    return NewByteCodeScript(NewRecord(), data, size, bytecode);
}

namespace {
// The machine is deleted before the image it runs over is freed.
void FreeScript(Script* script) {
    if (script->ptVM) QVM_Delete(script->ptVM);
    Mem_DeAlloc(script->pbImage);
    Mem_DeAlloc(script->pcSource);
    Mem_DeAlloc(script);
}

// The runs under way, innermost last. A script deleted while one of its runs
// is under way (a program removing its own owner) is freed when the outermost
// of them ends, so the machine is never freed under itself.
struct RunningScript {
    Script* ptScript;
    uint8_t isDeletePending;
};
// Runs nested deeper than this get no slot and are not tracked.
constexpr int32_t kMaxRunning = 64;
RunningScript g_atRunning[kMaxRunning];
int32_t g_nRunning = 0;

// Returns the outermost entry for the script, since the search starts at the bottom of the stack.
RunningScript* FindRunning(const Script* script) {
    for (int32_t i = 0; i < g_nRunning; ++i)
        if (g_atRunning[i].ptScript == script) return &g_atRunning[i];
    return nullptr;
}
}  // namespace

void Script_Execute(Script* script) {
    if (!script) return;
    // A script already marked for deletion is not started again inside its own run.
    if (const RunningScript* outer = FindRunning(script); outer && outer->isDeletePending) return;
    // The run is pushed here and popped by setting g_nRunning back to this slot.
    const int32_t slot = g_nRunning < kMaxRunning ? g_nRunning++ : -1;
    if (slot >= 0) g_atRunning[slot] = RunningScript{script, 0};
    // Break and error flags are cleared before and after each run, so neither carries into or out
    // of it.
    Script_isBreak = 0;
    Script_isError = 0;
    if (script->isByteCode) {
        if (QVM_Execute(script->ptVM) != 0)
            Script_Error("Error in QVM program: %s\r\n%s", script->zName, script->ptVM->zMessage);
    } else {
        RunInterpreted(script);
    }
    Script_isBreak = 0;
    Script_isError = 0;
    // An untracked run cannot have been marked for deletion, so there is nothing to free.
    if (slot < 0) return;
    const bool isPending = g_atRunning[slot].isDeletePending != 0;
    g_nRunning = slot;
    if (!isPending) return;
    // An outer run of the same script frees it when it ends.
    if (RunningScript* outer = FindRunning(script))
        outer->isDeletePending = 1;
    else
        FreeScript(script);
}

// A script with a run under way is never freed here; every entry of it is marked instead, and
// Script_Execute frees it when the outermost of those runs ends.
void Script_Delete(Script* script) {
    if (!script) return;
    bool isRunning = false;
    for (int32_t i = 0; i < g_nRunning; ++i)
        if (g_atRunning[i].ptScript == script) {
            g_atRunning[i].isDeletePending = 1;
            isRunning = true;
        }
    if (!isRunning) FreeScript(script);
}

// Returns 0 when the bytecode path does not fit.
int32_t Script_Compile(const char* path) {
    char bytecode[FILE_MAX_PATH];
    if (!Script_MakeCompanionPath(bytecode, path, SCRIPT_BYTECODE_EXTENSION)) return 0;
    return Script_CompileEx(path, bytecode, SCRIPT_COMPILE_TRAILING_TEXT);
}

int32_t Script_CompileEx(const char* source, const char* output, const char* trailingText) {
    if (!source || !output) return 0;
    uint32_t size = 0;
    uint8_t* data = LoadCopy(source, &size);
    if (!data) return 0;
    // The source already holds bytecode, so nothing is compiled and output is left as it is.
    if (QVM_IsQVM(data, size)) {
        Mem_DeAlloc(data);
        return 1;
    }

    // The new file is written beside the output and renamed over it only once
    // it is complete: a save game compiled in place is its own only copy.
    char assembly[FILE_MAX_PATH];
    char temporary[FILE_MAX_PATH];
    bool isNamed = Script_MakeCompanionPath(assembly, source, SCRIPT_ASSEMBLY_EXTENSION);
    // Example: compiling "save.qas" in place would name the assembly "save.qas", the source
    // itself, so "save.qas.qas" is used instead.
    if (isNamed && (std::strcmp(assembly, source) == 0 || std::strcmp(assembly, output) == 0))
        isNamed = std::snprintf(assembly, sizeof assembly, "%s%s", output, SCRIPT_ASSEMBLY_EXTENSION) <
                  int32_t(sizeof assembly);
    // The temporary is the output path plus ".tmp"; if either name overflows FILE_MAX_PATH,
    // nothing is written.
    isNamed = isNamed && std::snprintf(temporary, sizeof temporary, "%s.tmp", output) < int32_t(sizeof temporary);
    if (!isNamed) {
        Mem_DeAlloc(data);
        Script_Error("An error occured when compiling file: %s", source);
        return 0;
    }

    // A stack record that is never passed to Script_Delete; its source buffer is freed by hand
    // once the compiler is done.
    Script script{};
    CopyName(&script, source);
    script.pcSource = reinterpret_cast<char*>(data);
    script.nSourceSize = size;
    File_Remove(assembly);
    File_Remove(temporary);
    int32_t isDone = ScriptCompiler_CompileScript(assembly, &script) == 0;
    Mem_DeAlloc(data);
    if (isDone) {
        isDone = QVMAsm_Assemble(temporary, assembly, trailingText) == 0;
        if (isDone) File_Remove(assembly);
    }
    // Only this rename touches output, so any earlier failure leaves it intact. After an assembler
    // failure the assembly text stays on disk.
    if (isDone) isDone = File_Rename(temporary, output) == 0;
    if (!isDone) {
        File_Remove(temporary);
        Script_Error("An error occured when compiling file: %s", source);
    }
    return isDone;
}

// The file itself is removed even when the companion names do not fit.
void Script_Remove(const char* path) {
    if (!path) return;
    char companion[FILE_MAX_PATH];
    File_Remove(path);
    if (Script_MakeCompanionPath(companion, path, SCRIPT_BYTECODE_EXTENSION)) File_Remove(companion);
    if (Script_MakeCompanionPath(companion, path, SCRIPT_ASSEMBLY_EXTENSION)) File_Remove(companion);
}

// The bytecode alone counts, matching Script_New's fallback when the source is missing.
int32_t Script_Exists(const char* path) {
    if (!path) return 0;
    char bytecode[FILE_MAX_PATH];
    if (AppContext_IsQVMUsed() && Script_MakeCompanionPath(bytecode, path, SCRIPT_BYTECODE_EXTENSION) &&
        Resource_Exists(bytecode))
        return 1;
    return Resource_Exists(path) != 0;
}

int32_t Script_DirList(const char* directory, FileDirListFn fn, void* user) {
    if (!fn) return 0;
    DirListFilter filter{fn, user};
    return File_DirList(directory, FilterEntry, &filter);
}

// Clears the error flag that a failed parse may have set, so it does not carry into the next parse
// or run.
Expression* Script_ParseLine(const char* text) {
    Expression* tree = ParseLine(text);
    if (!tree) Script_isError = 0;
    return tree;
}

int32_t Script_ParseLineInt32(const char* text) {
    Expression* tree = ParseLine(text);
    // Evaluating may assign to symbols; the error flag is cleared afterwards whatever the result.
    const int32_t value = tree ? Expression_EvalInt(tree) : 0;
    Expression_Delete(tree);
    Script_isError = 0;
    return value;
}

double Script_ParseLineFloat(const char* text) {
    Expression* tree = ParseLine(text);
    const double value = tree ? Expression_EvalFloat(tree) : 0.0;
    Expression_Delete(tree);
    Script_isError = 0;
    return value;
}

// Returns buffer unchanged when the text does not parse, the buffer is null or size is not
// positive.
char* Script_ParseLineString(char* buffer, int32_t size, const char* text) {
    Expression* tree = ParseLine(text);
    if (tree && buffer && size > 0) Expression_EvalString(tree, buffer, size);
    Expression_Delete(tree);
    Script_isError = 0;
    return buffer;
}

// Only a bytecode script with a machine has trailing text.
const char* Script_GetFileInfo(const Script* script) {
    if (!script || !script->isByteCode || !script->ptVM) return "";
    return QVM_GetTrailingText(script->ptVM);
}
