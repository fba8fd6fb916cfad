/*
 * The Generator task type extends the explodable object with a power flag, isOn, that each Run
 * recomputes. The flag is forced off once the object has exploded; otherwise it is taken from a
 * compiled level expression when one is defined. An optional backup timer starts the first time
 * the power is seen off, counts Run ticks down, and then keeps setting isOn to 1. Sounds follow
 * the flag: a run sound is kept by reference while on and dropped when off, and a one-shot
 * shutdown sound plays when the flag goes from on to off. Generator_Open builds the parameter list
 * and links the handlers; UpdateInternalData compiles the expression that Run evaluates, and isOn
 * and nBackupTimer are exposed to level scripts.
 */
#include "objects/generator.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/soundsys.h"

namespace {

// Converts fBackupSeconds into Run ticks: the default 10 seconds becomes 10 × 30 = 300 ticks.
constexpr float kTicksPerSecond = 30.0f;

// Shared by every generator: the registered type, undefined outside Open/Close, and the one
// parameter list GetList hands out.
struct GeneratorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
GeneratorModule Generator_t;

// The explodable object's handler for the event (the parent of our type).
void* Base(QTask* task, QTaskEvent event, void* context) {
    // Generator_t.eType must already be registered by Generator_Open for the parent's handler to
    // be found.
    return QTask_TriggerBaseHandler(task, Generator_t.eType, event, context);
}
void* Base(QTask* task, QTaskEvent event) {
    return QTask_TriggerBaseHandlerNoContext(task, Generator_t.eType, event);
}

void DropRunSound(Generator* g) {
    // The pointer is cleared after deletion, so Run and Delete may call this on every tick or more
    // than once.
    if (g->ptRunSound) QTask_DeleteQTaskAndQTaskRefSafe(&g->ptRunSound);
    g->ptRunSound = nullptr;
}

// A level value as a flag: truncated, its low byte; nonsense reads as 0.
uint8_t AsFlag(double value) {
    // Worked values: 1.7 gives 1, 256.0 gives 0 (only the low byte is kept), -1.0 gives 255, and
    // NaN or 3e9 gives 0.
    const int32_t whole = std::isfinite(value) && std::fabs(value) < 2.0e9 ? static_cast<int32_t>(value) : 0;
    return static_cast<uint8_t>(whole & 0xFF);
}

void* Create(QTask* task, void* context) {
    // The parent's create runs first, so the explodable part is set up before the generator's own
    // defaults.
    Base(task, QTASK_EVENT_CREATE, context);
    Generator* g = Generator_Get(task);
    g->ptRunSound = nullptr;
    g->isOn = g->isSymbolsRegistered = 0;
    // Initialized here so that Run's defined check and Delete's deinit act on a valid value even
    // before any compile.
    Level_InitLevelExpression(&g->tOnExpression);
    std::memset(g->zRunSound, 0, sizeof g->zRunSound);
    std::memset(g->zShutdownSound, 0, sizeof g->zShutdownSound);
    // Defaults: backup enabled after 10 seconds, with -1 marking a timer not yet started.
    g->fBackupSeconds = 10.0f;
    g->isBackupTimer = 1;
    g->nBackupTimer = -1;
    return nullptr;
}

void* Run(QTask* task) {
    Generator* g = Generator_Get(task);
    // Taken before anything this tick changes isOn, so the shutdown sound plays only on the tick
    // the power goes from on to off.
    const uint8_t wasOn = g->isOn;
    Base(task, QTASK_EVENT_RUN);
    // An explosion overrides the expression; with neither, isOn keeps its last value, for example
    // one written by a script.
    if (g->tExplodeObject.isExploded)
        g->isOn = 0;
    else if (Level_LevelExpressionDefined(&g->tOnExpression))
        g->isOn = AsFlag(Level_RunLevelExpression(&g->tOnExpression, task));
    if (g->isBackupTimer) {
        // Started once, never re-armed: after it the power stays.
        if (!g->isOn && g->nBackupTimer == -1) {
            const float ticks = g->fBackupSeconds * kTicksPerSecond;
            // Zero, negative or NaN seconds give 0 ticks, so the backup applies on the same tick;
            // very large values are capped at 2,000,000,000 ticks.
            g->nBackupTimer = ticks > 0.0f ? (ticks < 2.0e9f ? static_cast<int32_t>(ticks) : 2000000000) : 0;
        }
        // With 300 ticks, the tick that starts the timer already decrements it to 299, so isOn is
        // forced to 1 on the 301st Run after the power fails.
        if (g->nBackupTimer > 0)
            --g->nBackupTimer;
        else
            g->isOn = 1;
    }
    if (g->isOn) {
        // A new run sound starts only when no live sound task is referenced and a name is set; the
        // stale reference is released first.
        if (!QReference_GetQTask(g->ptRunSound) && g->zRunSound[0]) {
            DropRunSound(g);
            // If the sound cannot be created, ptRunSound stays null and the next tick tries again.
            if (QTask* sound = SoundSys_NewSoundFn(task, g->zRunSound)) g->ptRunSound = QTask_NewQTaskRef(sound);
        }
    } else {
        DropRunSound(g);
        // The shutdown sound task is not kept, so nothing later stops or deletes it here.
        if (wasOn && g->zShutdownSound[0]) SoundSys_NewSoundFn(task, g->zShutdownSound);
    }
    return nullptr;
}

void* Delete(QTask* task) {
    Generator* g = Generator_Get(task);
    // The run sound is released before the parent's delete handler, and the compiled expression
    // after it.
    DropRunSound(g);
    Base(task, QTASK_EVENT_DELETE);
    Level_DeinitLevelExpression(&g->tOnExpression);
    return nullptr;
}

// The context is a ParameterList** out-parameter that receives the list built in Generator_Open.
void* GetList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Generator_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    // The parent applies the edited parameters first; recompiling afterwards makes Run evaluate
    // the current expression text.
    Level_CompileLevelExpression(&Generator_Get(task)->tOnExpression, task);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    Base(task, Level_GetRegisterLevelScriptSymbolsEvent());
    Generator* g = Generator_Get(task);
    // The flag makes repeated register events harmless, and RemoveSymbols clears it so a later
    // register works again.
    if (g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 1;
    // The variables point into the record, so scripts read and write isOn and nBackupTimer in
    // place.
    Level_RegisterLevelScriptVariable(task, "isOn", LEVEL_VARIABLE_INT8, &g->isOn);
    Level_RegisterLevelScriptVariable(task, "nBackupTimer", LEVEL_VARIABLE_INT32, &g->nBackupTimer);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    Base(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Generator* g = Generator_Get(task);
    if (!g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isOn", &g->isOn);
    Level_RemoveLevelScriptVariable(task, "nBackupTimer", &g->nBackupTimer);
    return nullptr;
}

}  // namespace

QTaskType Generator_GetQTaskType() { return Generator_t.eType; }

void Generator_Open() {
    GeneratorModule& m = Generator_t;
    const int32_t name = Level_GetParameterTypeString16();
    // Derived from the explodable object's list, so the parent's parameters come first and the
    // generator's fields follow, located by their offsets in Generator.
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetParameterList(), 5);
    l = ParameterList_AddParameter(l, offsetof(Generator, zRunSound), name, "Run sound", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Generator, zShutdownSound), name, "Shutdown sound", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Generator, tOnExpression), Level_GetParameterTypeVarString(),
                                   "On expression", 7, nullptr);
    l = ParameterList_AddParameter(l, offsetof(Generator, isBackupTimer), Level_GetParameterTypebool8(),
                                   "Use backup timer", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(Generator, fBackupSeconds),
                                                   Level_GetParameterTypeReal32(), "Seconds until power backup", 7,
                                                   nullptr);
    // The parent type set here is the one the Base helpers call into; the size covers the whole
    // Generator record.
    const QTaskType t = m.eType =
        QTask_NewQTaskType("Generator", sizeof(Generator), ExplodeObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetList);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(), RegisterSymbols);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(), RemoveSymbols);
    Level_SetQTaskTypeSaved(t);
}

void Generator_Close() {
    GeneratorModule& m = Generator_t;
    ParameterList_Delete(m.ptParameterList);
    m.ptParameterList = nullptr;
    // The type is deleted only if registered, and both fields are reset so a later Open starts
    // fresh.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m.eType = QTASK_TYPE_UNDEFINED;
}
