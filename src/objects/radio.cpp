/*
 * Runs radios built on explodable objects. A radio is on while its compiled level expression says
 * so, and always off once exploded. While on, it plays one of its four named sounds at random,
 * waits for that sound to end, then counts down a random pause before the next one. Turning off
 * deletes the playing sound and starts the shutdown sound once. A reference to the playing sound
 * is kept so Run can tell when it has ended. The parameter list adds the sound names and the
 * expression to the explode object's list. The isOn byte is exposed to level scripts through the
 * register and remove symbol events.
 */
#include "objects/radio.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "presentation/soundsys.h"

namespace {

// Room for "Radio sound %d" with a one-digit number and its terminator.
constexpr int32_t kLabelSize = 15;

struct RadioModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    // Labels for the sound parameters. They live in module storage until Radio_Close, not on
    // Open's stack.
    char azLabel[RADIO_SOUNDS][kLabelSize] = {};
};
RadioModule Radio_t;

void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, Radio_t.eType, event, context);
}
void* Base(QTask* task, QTaskEvent event) {
    return QTask_TriggerBaseHandlerNoContext(task, Radio_t.eType, event);
}

// Deletes the playing sound task together with its reference, if any, and clears the pointer
// either way.
void DeleteSound(Radio* r) {
    if (r->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&r->ptSound);
    r->ptSound = nullptr;
}

// A sound under the radio, at its place; null while sound is off.
QTask* Play(QTask* task, const char* name) {
    QTask* sound = SoundSys_NewSoundFn(task, name);
    if (sound) SoundSys_SetSoundPosition(sound, &ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition);
    return sound;
}

}  // namespace

void* Radio_CreateHandler(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    Radio* r = Radio_Get(task);
    r->ptSound = nullptr;
    r->nPause = 0;
    r->isOn = r->isSymbolsRegistered = 0;
    Level_InitLevelExpression(&r->tOnExpression);
    std::memset(r->azSound, 0, sizeof r->azSound);
    std::memset(r->zShutdownSound, 0, sizeof r->zShutdownSound);
    return nullptr;
}

// Each tick: the base explode object runs first, then isOn is settled, then at most one sound is
// started.
void* Radio_RunHandler(QTask* task) {
    Radio* r = Radio_Get(task);
    // Saved before the base runs, so an explosion or a change in the expression during this tick
    // still counts as a switch-off.
    const uint8_t wasOn = r->isOn;
    Base(task, QTASK_EVENT_RUN);
    if (r->tExplodeObject.isExploded)
        r->isOn = 0;
    else if (Level_LevelExpressionDefined(&r->tOnExpression))
        r->isOn = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&r->tOnExpression, task)));
    if (!r->isOn) {
        DeleteSound(r);
        // Only on the tick isOn falls from nonzero to zero. No reference is kept, so the shutdown
        // sound is left to end by itself and is not stopped by later ticks.
        if (wasOn) Play(task, r->zShutdownSound);
        return nullptr;
    }
    // A sound is still playing, so nothing else is started.
    if (QReference_GetQTask(r->ptSound)) return nullptr;
    DeleteSound(r);  // the sound has ended: only its reference is left
    // The pause counts only once no sound is left. The first sound after switching on plays at
    // once when the pause is already zero.
    if (r->nPause > 0) {
        --r->nPause;
        return nullptr;
    }
    Random* random = GameState_GetRandomState();
    const uint32_t pick = Random_GetRandomNumberBelowLimit(random, RADIO_SOUNDS);
    QTask* sound = Play(task, r->azSound[pick]);
    // The wait is RADIO_PAUSE_TICKS plus a random number below it: 150 to 299 ticks. The draws
    // come from the game state's random state, the same one other game code reads.
    r->nPause = RADIO_PAUSE_TICKS + static_cast<int32_t>(Random_GetRandomNumberBelowLimit(random, RADIO_PAUSE_TICKS));
    if (sound) r->ptSound = QTask_NewQTaskRef(sound);
    return nullptr;
}

void* Radio_DeleteHandler(QTask* task) {
    Radio* r = Radio_Get(task);
    DeleteSound(r);
    Level_DeinitLevelExpression(&r->tOnExpression);
    Base(task, QTASK_EVENT_DELETE);
    return nullptr;
}

void* Radio_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = Radio_t.ptParameterList;
    return nullptr;
}

// After an edit the radio starts off, with no pause, so the next Run decides afresh. The
// expression is compiled against this radio.
void* Radio_UpdateInternalDataHandler(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    Radio* r = Radio_Get(task);
    r->isOn = 0;
    r->nPause = 0;
    Level_CompileLevelExpression(&r->tOnExpression, task);
    return nullptr;
}

// The flag stops a second registration of "isOn" when the event arrives twice; the remove handler
// below clears it.
void* Radio_RegisterScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRegisterLevelScriptSymbolsEvent());
    Radio* r = Radio_Get(task);
    if (r->isSymbolsRegistered) return nullptr;
    r->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "isOn", LEVEL_VARIABLE_INT8, &r->isOn);
    return nullptr;
}

void* Radio_RemoveScriptSymbolsHandler(QTask* task) {
    Base(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Radio* r = Radio_Get(task);
    if (!r->isSymbolsRegistered) return nullptr;
    r->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isOn", &r->isOn);
    return nullptr;
}

QTaskType Radio_GetQTaskType() { return Radio_t.eType; }

// Builds the parameter list by deriving the explode object's list with six more entries: four
// sounds, the shutdown sound and the expression. Then it makes the type, derived from the explode
// object type, and marks it as saved with the level.
void Radio_Open() {
    RadioModule& m = Radio_t;
    const int32_t name = Level_GetParameterTypeString16();
    ParameterList* l = ParameterList_Derive(ExplodeObject_GetParameterList(), RADIO_SOUNDS + 2);
    for (int32_t i = 0; i < RADIO_SOUNDS; ++i) {
        std::snprintf(m.azLabel[i], kLabelSize, "Radio sound %d", static_cast<int>(i));
        // Sound i sits i rows into azSound, each row EXPLODEOBJECT_NAME_SIZE bytes long.
        l = ParameterList_AddParameter(l, offsetof(Radio, azSound) + static_cast<size_t>(i) * EXPLODEOBJECT_NAME_SIZE,
                                       name, m.azLabel[i], 7, nullptr);
    }
    l = ParameterList_AddParameter(l, offsetof(Radio, zShutdownSound), name, "Shutdown sound", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(Radio, tOnExpression),
                                                   Level_GetParameterTypeVarString(), "On expression", 7, nullptr);
    const QTaskType t = m.eType = QTask_NewQTaskType("Radio", sizeof(Radio), ExplodeObject_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Radio_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Radio_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Radio_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), Radio_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), Radio_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRegisterLevelScriptSymbolsEvent(),
                                           Radio_RegisterScriptSymbolsHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Level_GetRemoveLevelScriptSymbolsEvent(),
                                           Radio_RemoveScriptSymbolsHandler);
    Level_SetQTaskTypeSaved(t);
}

// Deletes the list, deletes the type if Open made one, and resets the module, labels included.
void Radio_Close() {
    RadioModule& m = Radio_t;
    ParameterList_Delete(m.ptParameterList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = RadioModule{};
}
