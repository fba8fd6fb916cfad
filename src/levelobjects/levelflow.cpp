/*
 * Implements the level flow object, which decides whether a level is complete or failed and keeps
 * the level's tick and time-of-day counters. Create makes the newest flow the global one that the
 * query and script functions read. Run, while the dynamic level runs, runs its children, evaluates
 * the complete and failed expressions, reports either to the game state, advances both counters
 * and samples a block of keys. The symbol handlers publish its fields and the shared key states to
 * scripts. Open registers the type, its lists, a type constant and four script functions, which
 * Close removes by name.
 */
#include "levelobjects/levelflow.h"

#include <cstddef>
#include <cstdio>

#include "foundation/pc_appcontext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "foundation/inputdevice.h"
#include "level/level.h"
#include "levelobjects/editorrigidobj.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/mtp.h"
#include "script/script.h"

namespace {

constexpr int32_t LEVELFLOW_BREAK_KEY = 32;  // entry of the key-state table
// Key-state entry sampled as key 0; sampled key i reads entry 50 + i.
constexpr int32_t LEVELFLOW_FIRST_KEY = 50;
constexpr int32_t LEVELFLOW_COUNTDOWN_FREQUENCY = 30;  // fixed, whatever the logic frequency

// Type id, both lists and a marker model, shared by all level flows.
struct LevelFlowModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
    LODVirModel* ptMarker = nullptr;
};
LevelFlowModule LevelFlow_t;

// Every name Open registers with scripts, so Close can remove each one still present.
const char* const kFunctions[] = {"LevelFlow_GetBreakCutSceneKey", "LevelFlow_LevelFailed", "LevelFlow_IsCountryUSA",
                                  "LevelFlow_SetTimeOfDay", "TASKTYPE_LEVELFLOW"};

LevelFlow* AsFlow(QTask* task) { return reinterpret_cast<LevelFlow*>(task); }

// Script result carrying the value as both integer and real, with an empty string.
ScriptValue Both(int32_t value) { return ScriptValue{value, static_cast<double>(value), ""}; }

// Truncates an expression result and keeps its low byte, so 1.9 gives 1 and 256 gives 0.
uint8_t LowByte(double value) { return static_cast<uint8_t>(Level_TruncateToInt32(value)); }

// Ticks in one hour at the flow clock's frequency; at a frequency of 30 this is 108000.
int32_t TicksPerHour() { return FlowClock_GetFrequency() * 3600; }

}  // namespace

// The flow the query and script functions read: the latest one created, cleared when that flow is
// deleted or when the module opens or closes.
LevelFlow* LevelFlow_ptLevelFlow = nullptr;
// Sampled key states, shared by every level flow and published to scripts.
uint8_t LevelFlow_aisFixmeKey[LEVELFLOW_NUM_KEYS];

namespace {

// Becomes the global flow at once, before the game state is refreshed; the difficulty comes from
// the active player profile, or 0 without one.
void* Create(QTask* task, void*) {
    LevelFlow* f = AsFlow(task);
    LevelFlow_ptLevelFlow = f;
    GameState_RefreshAfterLevelLoad();
    Level_InitLevelExpression(&f->tComplete);
    Level_InitLevelExpression(&f->tFailed);
    f->vPosition = Real64x3{0.0, 0.0, 0.0};
    f->tOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    f->isComplete = f->isFailed = 0;
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    f->eDifficulty = profile ? profile->eDifficulty : 0;
    f->nTimeOfDayTick = 0;
    f->nTick = 0;
    f->fStartTime = 0.0f;
    f->isInterfaceTimerEnabled = 0;
    f->fMaxLevelPlayTime = 0.0f;
    f->isSymbolsRegistered = 0;
    f->isFailedLastTick = 0;
    return nullptr;
}

void* Run(QTask* task) {
    if (!Level_DynamicQTaskActive()) return nullptr;
    LevelFlow* f = AsFlow(task);
    // Saved before this tick's evaluation, so it holds the previous tick's failed state.
    f->isFailedLastTick = f->isFailed;
    // Children run before the expressions, so the expressions see this tick's child state.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    if (Level_LevelExpressionDefined(&f->tComplete)) {
        // While the result stays true, the status is set and the score screen created on every
        // tick.
        f->isComplete = LowByte(Level_RunLevelExpression(&f->tComplete, task));
        if (f->isComplete) {
            GameState_SetGameStatus(GAME_STATUS_LEVEL_COMPLETE);
            GameState_CreateMissionScoreScreen();
        }
    }
    if (Level_LevelExpressionDefined(&f->tFailed)) {
        f->isFailed = LowByte(Level_RunLevelExpression(&f->tFailed, task));
        if (f->isFailed) GameState_SetGameStatus(GAME_STATUS_LEVEL_FAILED);
    }
    // Failure wins over completion in the published flags.
    if (f->isFailed) f->isComplete = 0;
    // Both counters wrap around on overflow.
    f->nTick = static_cast<int32_t>(static_cast<uint32_t>(f->nTick) + 1u);
    f->nTimeOfDayTick = static_cast<int32_t>(static_cast<uint32_t>(f->nTimeOfDayTick) + 1u);
    // Keeps only the high bit, so each entry is 0 or 128.
    for (int32_t i = 0; i < LEVELFLOW_NUM_KEYS; ++i)
        LevelFlow_aisFixmeKey[i] = Keyboard_tKeyboard.abyKey[LEVELFLOW_FIRST_KEY + i] & 0x80;
    return nullptr;
}

void* Delete(QTask* task) {
    LevelFlow* f = AsFlow(task);
    // Clears the global pointer only if it still names this flow, so deleting an older flow leaves
    // a newer one in place.
    if (LevelFlow_ptLevelFlow == f) LevelFlow_ptLevelFlow = nullptr;
    GameState_RefreshAfterLevelDelete();
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&f->tComplete);
    Level_DeinitLevelExpression(&f->tFailed);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    Level_CompileLevelExpression(&AsFlow(task)->tComplete, task);
    Level_CompileLevelExpression(&AsFlow(task)->tFailed, task);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    LevelFlow* f = AsFlow(task);
    // The key symbols are registered only where no symbol of that name exists, so a second flow
    // shares the first one's, which all point into the global array.
    if (f->isSymbolsRegistered) return nullptr;
    f->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "isComplete", LEVEL_VARIABLE_INT8, &f->isComplete);
    Level_RegisterLevelScriptVariable(task, "isFailed", LEVEL_VARIABLE_INT8, &f->isFailed);
    Level_RegisterLevelScriptVariable(task, "nTick", LEVEL_VARIABLE_INT32, &f->nTick);
    Level_RegisterLevelScriptVariable(task, "nTimeOfDayTick", LEVEL_VARIABLE_INT32, &f->nTimeOfDayTick);
    Level_RegisterLevelScriptVariable(task, "eDifficulty", LEVEL_VARIABLE_INT32, &f->eDifficulty);
    for (int32_t i = 0; i < LEVELFLOW_NUM_KEYS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Key%d.isPressed", i);
        Symbol* symbol = nullptr;
        if (!Symbol_Find(name, &symbol))
            Script_RegisterDynamicInt8(name, reinterpret_cast<int8_t*>(&LevelFlow_aisFixmeKey[i]));
    }
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    LevelFlow* f = AsFlow(task);
    if (!f->isSymbolsRegistered) return nullptr;
    f->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isComplete", &f->isComplete);
    Level_RemoveLevelScriptVariable(task, "isFailed", &f->isFailed);
    Level_RemoveLevelScriptVariable(task, "nTick", &f->nTick);
    Level_RemoveLevelScriptVariable(task, "nTimeOfDayTick", &f->nTimeOfDayTick);
    Level_RemoveLevelScriptVariable(task, "eDifficulty", &f->eDifficulty);
    // The key variables are shared: they go with the last level flow that published them.
    if (LevelFlow_ptLevelFlow && LevelFlow_ptLevelFlow != f && LevelFlow_ptLevelFlow->isSymbolsRegistered)
        return nullptr;
    for (int32_t i = 0; i < LEVELFLOW_NUM_KEYS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Key%d.isPressed", i);
        Symbol* symbol = nullptr;
        if (Symbol_Find(name, &symbol)) Script_RemoveDynamicSymbol(name);
    }
    return nullptr;
}

ScriptValue GetBreakCutSceneKey(ScriptContext, ScriptArgs*) {
    // Returns 128 while the high bit of the break key's state is set, otherwise 0.
    return Both(Keyboard_tKeyboard.abyKey[LEVELFLOW_BREAK_KEY] & 0x80 ? 128 : 0);
}
ScriptValue LevelFailedFunction(ScriptContext, ScriptArgs*) { return Both(LevelFlow_LevelFailed()); }
ScriptValue IsCountryUSA(ScriptContext, ScriptArgs*) { return Both(AppContext_IsCountryUSA()); }

// The level-object type this module registers.
const LevelObjectType LevelFlow_tType = {
    "LevelFlow", sizeof(LevelFlow), EditorRigidObj_GetQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &LevelFlow_t.ptParameterList, &LevelFlow_t.ptSerializeList,
};

}  // namespace

QTaskType LevelFlow_GetQTaskType() { return LevelFlow_t.eQTaskType; }

int32_t LevelFlow_LevelComplete() { return LevelFlow_ptLevelFlow ? LevelFlow_ptLevelFlow->isComplete : 0; }
int32_t LevelFlow_LevelFailed() { return LevelFlow_ptLevelFlow ? LevelFlow_ptLevelFlow->isFailed : 0; }

// Hours: time-of-day ticks divided by ticks per hour, plus the start time. With 108000 ticks per
// hour, 54000 ticks and a start time of 6 give 6.5. Returns 0 without a flow or when ticks per
// hour is not positive.
float LevelFlow_GetTime() {
    const LevelFlow* f = LevelFlow_ptLevelFlow;
    const int32_t perHour = TicksPerHour();
    if (!f || perHour <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(f->nTimeOfDayTick) / perHour + static_cast<double>(f->fStartTime));
}

int32_t LevelFlow_GetInterfaceCountDownTimeTicks() {
    const LevelFlow* f = LevelFlow_ptLevelFlow;
    if (!f) return 0;
    // Example: a max play time of 120 gives 3600 ticks, and after 600 ticks 3000 remain; the
    // difference is taken in 64 bits and clamped at 0 once time runs out.
    const int32_t total =
        Level_TruncateToInt32(static_cast<double>(f->fMaxLevelPlayTime) * LEVELFLOW_COUNTDOWN_FREQUENCY);
    const int64_t left = static_cast<int64_t>(total) - f->nTick;
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

ScriptValue LevelFlow_SetTimeOfDay(ScriptContext, ScriptArgs* args) {
    // Converts the first argument, in hours, to time-of-day ticks at the same rate GetTime divides
    // by; without a flow or an argument nothing changes. Always returns 0.
    if (LevelFlow_ptLevelFlow && Script_GetNumArguments(args) >= 1)
        LevelFlow_ptLevelFlow->nTimeOfDayTick =
            Level_TruncateToInt32(Script_EvalArgFloat(args, 0) * static_cast<double>(TicksPerHour()));
    return Both(0);
}

void LevelFlow_Open() {
    LevelFlowModule& m = LevelFlow_t;
    // The marker model is looked up by name once, at open.
    m.ptMarker = MTP_GetLODVirModel("306_01_1");
    const QTaskType type = m.eQTaskType = LevelObject_NewType<LevelFlow_tType>();

    ParameterList* list = ParameterList_New(7);
    list = ParameterList_AddParameter(list, offsetof(LevelFlow, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelFlow, tOrientation), Level_GetParameterTypeReal32x9(),
                                      "Orientation", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelFlow, fStartTime), Level_GetParameterTypeReal32(),
                                      "Start time", 7, ParameterList_Real32ZeroToOneHundredContext());
    list = ParameterList_AddParameter(list, offsetof(LevelFlow, tComplete), Level_GetParameterTypeVarString(),
                                      "Complete", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelFlow, tFailed), Level_GetParameterTypeVarString(), "Failed",
                                      7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(LevelFlow, isInterfaceTimerEnabled),
                                      Level_GetParameterTypebool8(), "Interface timer enabled", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(LevelFlow, fMaxLevelPlayTime),
                                                   Level_GetParameterTypeReal32(), "Max level play time", 7, nullptr);
    // Only the two counters go into a save game.
    ParameterList* save = ParameterList_New(2);
    save = ParameterList_AddParameter(save, offsetof(LevelFlow, nTick), Level_GetParameterTypeint32(), "Tick", 7,
                                      nullptr);
    m.ptSerializeList = ParameterList_AddParameter(save, offsetof(LevelFlow, nTimeOfDayTick),
                                                   Level_GetParameterTypeint32(), "nTimeOfDayTick", 7, nullptr);

    Script_RegisterConst("TASKTYPE_LEVELFLOW", type);
    Script_RegisterIntFunction("LevelFlow_GetBreakCutSceneKey", GetBreakCutSceneKey, 0, 0);
    Script_RegisterIntFunction("LevelFlow_LevelFailed", LevelFailedFunction, 0, 0);
    Script_RegisterIntFunction("LevelFlow_IsCountryUSA", IsCountryUSA, 0, 0);
    Script_RegisterIntFunction("LevelFlow_SetTimeOfDay", LevelFlow_SetTimeOfDay, 0, 1);
    // No flow is current until one is created.
    LevelFlow_ptLevelFlow = nullptr;
}

void LevelFlow_Close() {
    LevelFlowModule& m = LevelFlow_t;
    // Removes each registered name still present, the type constant included.
    for (const char* name : kFunctions) {
        Symbol* symbol = nullptr;
        if (Symbol_Find(name, &symbol)) Script_RemoveSymbol(name);
    }
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSerializeList);
    m.ptParameterList = m.ptSerializeList = nullptr;
    QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
    m.ptMarker = nullptr;
    LevelFlow_ptLevelFlow = nullptr;
}
