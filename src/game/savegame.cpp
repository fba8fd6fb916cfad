/*
 * Writes and reads save games as script text: a SaveGameInfo(version, mission, time) call, a
 * BreakScript() line, then the serialised task tree, compiled into the target path. Loading binds
 * the SaveGameInfo symbol's context to the caller's info record, so the header call fills it while
 * the script runs. A header-only load turns breaking on so that execution can stop at the break
 * line; a full load hands the script to the deserialiser. SaveGame_Open must register the
 * SaveGameInfo function before any load can fill a record.
 */
#include "game/savegame.h"

#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/lstring.h"
#include "level/serialize.h"
#include "script/script.h"

namespace {
bool SaveGame_isOpen = false;
}

// The context is whatever SaveGame_LoadFile bound, so outside a load it is 0 and the call does
// nothing. With fewer than three arguments isValid stays 0, and a version of 62 or lower is also
// marked invalid; the header's 63 passes.
ScriptValue SaveGame_SaveInfoScriptFunction(ScriptContext context, ScriptArgs* args) {
    auto* info = reinterpret_cast<SaveGameInfo*>(context);
    const ScriptValue none{0, 0.0, ""};
    if (!info) return none;
    info->isValid = 0;
    if (Script_GetNumArguments(args) > 2) {
        info->nVersion = Script_EvalArgInt(args, 0);
        info->nMission = Script_EvalArgInt(args, 1);
        info->nTime = Script_EvalArgInt(args, 2);
        info->isValid = info->nVersion > 62 ? 1 : 0;
    }
    return none;
}

int32_t SaveGame_Create(const char* path, QTask* root, const SaveGameInfo* info, const char* trailingText) {
    if (!path || !info || !info->isValid) return 0;
    // The text goes beside the target first: a failed write or compile leaves
    // the previous save as it was.
    char text[FILE_MAX_PATH];
    // snprintf returns the untruncated length, so a path too long to take the ".new" suffix is
    // refused instead of writing to a cut name.
    if (std::snprintf(text, sizeof text, "%s.new", path) >= static_cast<int32_t>(sizeof text)) return 0;
    File* file = File_New(text, "w");
    if (!file) return 0;
    bool ok = File_printf(file, "%s(%d, %d, %d);\r\nBreakScript();\r\n", "SaveGameInfo", info->nVersion,
                          info->nMission, info->nTime) > 0;
    ok = ok && Serialize_SerializeToFile(file, root);
    ok = ok && File_Sync(file, FILE_SYNC_FLUSH) == 0 && File_GetError(file) == 0;
    // The file is closed before compiling, and a failed step short-circuits every later one.
    File_Delete(file);
    ok = ok && Script_CompileEx(text, path, trailingText) == 1;
    // The temporary text is removed whether or not the compile succeeded.
    File_Remove(text);
    return ok ? 1 : 0;
}

int32_t SaveGame_LoadFile(SaveGameInfo* info, const char* path, int32_t isHeaderOnly, QTask* root) {
    // Zeroing first means a missing or unparseable file returns isValid 0.
    std::memset(info, 0, sizeof *info);
    Script_SetSymbolContext("SaveGameInfo", reinterpret_cast<ScriptContext>(info));
    if (Script* script = Script_New(path)) {
        if (isHeaderOnly) {
            Script_EnableBreak(1);
            Script_Execute(script);
        } else {
            Serialize_DeSerializeScript(script, root);
        }
        Script_EnableBreak(0);
        Script_Delete(script);
    }
    // Unbinding the context makes later SaveGameInfo calls return without writing to this record.
    Script_SetSymbolContext("SaveGameInfo", 0);
    return info->isValid;
}

int32_t SaveGame_Check(SaveGameInfo* info, const char* path) { return SaveGame_LoadFile(info, path, 1, nullptr); }

int32_t SaveGame_Load(SaveGameInfo* info, const char* path, QTask* root) {
    return SaveGame_LoadFile(info, path, 0, root);
}

void SaveGame_Open() {
    Script_RegisterFunction("SaveGameInfo", SaveGame_SaveInfoScriptFunction, 0, -1);
    SaveGame_isOpen = true;
}

void SaveGame_Close() {
    if (!SaveGame_isOpen) return;
    Symbol* symbol = nullptr;
    if (Symbol_Find("SaveGameInfo", &symbol)) Script_RemoveSymbol("SaveGameInfo");
    SaveGame_isOpen = false;
}
