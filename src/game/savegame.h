// Save-game files: a header line with version, mission and play time, a break
// line that lets a reader stop after the header, and the task lines; compiled
// into bytecode under the same name.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "script/symbol.h"

constexpr int32_t SAVEGAME_VERSION = 63;

struct SaveGameInfo {
    int32_t nVersion;
    int32_t nMission;
    int32_t nTime;  // ticks played
    int32_t isValid;
};

// Writes the save through a temporary file beside the target, compiled into the
// target with the trailing text. 1 when all of it succeeded; otherwise 0 and
// the previous file is untouched.
int32_t SaveGame_Create(const char* path, QTask* root, const SaveGameInfo* info, const char* trailingText);
// Reads the header only; the valid word.
int32_t SaveGame_Check(SaveGameInfo* info, const char* path);
// Reads the header and restores the task lines under root; the valid word.
int32_t SaveGame_Load(SaveGameInfo* info, const char* path, QTask* root);
int32_t SaveGame_LoadFile(SaveGameInfo* info, const char* path, int32_t isHeaderOnly, QTask* root);
// "SaveGameInfo".
ScriptValue SaveGame_SaveInfoScriptFunction(ScriptContext context, ScriptArgs* args);

void SaveGame_Open();
void SaveGame_Close();
