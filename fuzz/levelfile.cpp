// Loads arbitrary text as a task file into the running sample game: its
// Task_New calls really create the placed object types of the sample level
// under a holder among the level's dynamic objects, which then run a few ticks
// and are deleted. Calls a level file may not make are refused by the harness
// so that the rest of the input still runs: a type outside the list below (the
// level-wide ones exist once per level), and a Task_New among another task's
// values (fatal by design).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_game.h"
#include "foundation/ldebug.h"
#include "level/level.h"
#include "script/symbol.h"

extern uint8_t Level_isLegalTask;

namespace {

constexpr char kFile[] = "MISSION:fuzzobjects.qsc";
constexpr const char* kTypes[] = {
    "AlarmControl", "AlarmLight",  "AmbientArea",       "AnimRigidDynCubeObj", "AnimTask", "C4BombArea",
    "Door",         "EditBoneObj", "EditRigidObj",      "ExplodeObject",       "Floor",    "GenericPhysicsObj",
    "GenericTBA",   "GunPickup",   "Idle",              "Ladder",              "LevelTimer", "Lift",
    "MineField",    "SpawnArea",   "SpawnPoint",        "Switch",              "Terminal"};

bool IsAllowedType(const char* name) {
    for (const char* t : kTypes)
        if (std::strcmp(t, name) == 0) return true;
    return false;
}

ScriptValue TaskNewChecked(ScriptContext context, ScriptArgs* args) {
    if (Script_GetNumArguments(args) < 3) return {0, 0.0, ""};
    char type[100] = "";  // as the reader takes a type name
    Script_EvalArgString(args, 1, type, sizeof type);
    // Tested last: the type's own text may hold calls.
    if (!IsAllowedType(type) || !Level_isLegalTask) return {0, 0.0, ""};
    return Level_QTaskNew(context, args);
}

bool isRefusedFile = false;

// A Task_New with fewer values than its type declares stops the server by
// design (a broken level file is fatal, with its line named); that ends the
// run cleanly. Any other fatal error stays a finding.
void Print(const char* text) {
    std::fputs(text, stderr);
    if (std::strstr(text, "Too few parameters in line")) isRefusedFile = true;
}

void Open() {
    fuzzgame::OpenSampleGame();
    LDebug_SetPrint(Print);
    LDebug_SetAbort([] {
        if (isRefusedFile) _exit(0);
        std::abort();
    });
    Symbol* symbol = nullptr;
    if (!Symbol_Find("Task_New", &symbol) || !symbol) std::abort();
    const ScriptContext context = symbol->nContext;
    Script_RemoveSymbol("Task_New");
    Script_RegisterFunction("Task_New", TaskNewChecked, context, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Open();
        opened = true;
    }
    Script* script = fuzzgame::CompileScript(data, size, kFile, 1000000);
    if (script) {
        QTask* holder = QTask_NewFn(Level_GetDynamicQTask(), QTask_GetBaseQTaskType(), nullptr);
        Level_RunNestedTaskFile(script, holder);
        Script_Delete(script);
        for (int32_t tick = 0; tick < 4; ++tick) fuzzgame::TickLevel();
        QTask_Delete(holder);
    }
    Script_Remove(kFile);
    return 0;
}
