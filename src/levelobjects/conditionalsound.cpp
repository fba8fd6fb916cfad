/*
 * Plays a sound while a level expression is true. Run evaluates "Condition" each tick, keeps the
 * previous result in isLastRun, starts the sound through Play on a false-to-true change and stops
 * it through Stop while the result is false. A sound is either a "simple" request, re-sent each
 * tick while it plays, or a sound task held through a reference and placed at vPosition or
 * relative to the microphone. A OneShot object is left alone once it has started. kVariables
 * publishes four fields to scripts, and the world's remove event stops the sound.
 */
#include "levelobjects/conditionalsound.h"

#include <cstddef>
#include <cstring>

#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "world/dyncubeobj.h"

namespace {

struct ConditionalSoundModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ConditionalSoundModule ConditionalSound_t;

ConditionalSound* AsSound(QTask* task) { return reinterpret_cast<ConditionalSound*>(task); }

// RegisterSymbols and RemoveSymbols both walk this table, so they register and remove the same
// names, types and offsets.
struct Variable {
    const char* zField;
    LevelVariableType eType;
    size_t nOffset;
};
const Variable kVariables[] = {
    {"isRun", LEVEL_VARIABLE_INT8, offsetof(ConditionalSound, isRun)},
    {"isLastRun", LEVEL_VARIABLE_INT8, offsetof(ConditionalSound, isLastRun)},
    {"isPlaying", LEVEL_VARIABLE_INT8, offsetof(ConditionalSound, isPlaying)},
    {"nPlayTick", LEVEL_VARIABLE_INT32, offsetof(ConditionalSound, nPlayTick)},
};
// Finds a field by its byte offset from the task. This works because the object starts with its
// QTask.
void* Field(QTask* task, const Variable& v) { return reinterpret_cast<char*>(task) + v.nOffset; }

void Stop(ConditionalSound* s) {
    // A simple sound has no referenced task, so Stop returns here and leaves isPlaying for Run to
    // refresh.
    if (!s->ptSound) return;
    QTask_DeleteQTaskAndQTaskRefSafe(&s->ptSound);
    s->isPlaying = 0;
}

void Play(QTask* task) {
    ConditionalSound* s = AsSound(task);
    // Stops any earlier sound task first, so each object holds at most one.
    Stop(s);
    if (s->isSimple) {
        SoundSys_InitRequest(&s->tRequest, s->zSoundDef, 1);
        SoundSys_RequestSoundFn(&s->tRequest);
    } else {
        QTask* sound = SoundSys_NewSoundFn(task, s->zSoundDef);
        // If no sound task was created, Play returns before isStarted is set, so a OneShot object
        // can still start on a later rising edge.
        if (!sound) return;
        s->ptSound = QTask_NewQTaskRef(sound);
        if (s->isRelativeToMicrophone) SoundSys_SetSoundRelativeToMicrophone(sound, 1);
        else SoundSys_SetSoundPosition(sound, &s->vPosition);
    }
    s->isStarted = 1;
    s->isPlaying = 1;
}

void* Create(QTask* task, void*) {
    ConditionalSound* s = AsSound(task);
    Level_InitLevelExpression(&s->tCondition);
    s->zSoundDef[0] = 0;
    s->vPosition = Real64x3{0.0, 0.0, 0.0};
    s->isSimple = s->isOneShot = 0;
    s->nPlayTick = -1;
    s->isRun = s->isLastRun = s->isPlaying = s->isRelativeToMicrophone = s->isSymbolsRegistered = 0;
    // Zeroes the request; Play initialises it before any use.
    std::memset(&s->tRequest, 0, sizeof s->tRequest);
    s->ptSound = nullptr;
    s->isStarted = 0;
    return nullptr;
}

void* Run(QTask* task) {
    ConditionalSound* s = AsSound(task);
    // isLastRun moves only when a condition exists. Without one, both flags keep their values and
    // no edge ever occurs.
    if (Level_LevelExpressionDefined(&s->tCondition)) {
        s->isLastRun = s->isRun;
        // The result is truncated to int32 and then narrowed to uint8_t. A result of 3.9 gives 3,
        // which counts as true, while 256 narrows to 0.
        s->isRun = static_cast<uint8_t>(Level_TruncateToInt32(Level_RunLevelExpression(&s->tCondition, task)));
    }
    if (s->isSimple) {
        // For a simple sound, the request is sent again on each tick the sound system still
        // reports it playing.
        s->isPlaying = SoundSys_SoundPlaying(&s->tRequest) ? 1 : 0;
        if (s->isPlaying) SoundSys_RequestSoundFn(&s->tRequest);
    } else {
        s->isPlaying = QReference_GetQTask(s->ptSound) ? 1 : 0;
    }
    // Once a OneShot object has started, it stops reacting to the condition and no longer runs its
    // children, so its sound plays out even if the condition turns false.
    if (s->isOneShot && s->isStarted) return nullptr;
    if (!s->isRun) Stop(s);
    else if (!s->isLastRun) Play(task);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Remove(QTask* task, void*) {
    ConditionalSound* s = AsSound(task);
    Stop(s);
    // Clearing both flags lets a true condition count as a rising edge once the object is back in
    // the world.
    s->isRun = s->isLastRun = 0;
    return nullptr;
}

void* Delete(QTask* task) {
    ConditionalSound* s = AsSound(task);
    Stop(s);
    if (s->ptSound) QTask_DeleteQTaskRef(s->ptSound);
    s->ptSound = nullptr;
    // Only a task that has a level ID gets the event that removes its script symbols.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    Level_DeinitLevelExpression(&s->tCondition);
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    Level_CompileLevelExpression(&AsSound(task)->tCondition, task);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ConditionalSound* s = AsSound(task);
    if (s->isSymbolsRegistered) return nullptr;
    // The flag is set before the loop and does not depend on the individual registration calls.
    s->isSymbolsRegistered = 1;
    for (const Variable& v : kVariables) Level_RegisterLevelScriptVariable(task, v.zField, v.eType, Field(task, v));
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    ConditionalSound* s = AsSound(task);
    if (!s->isSymbolsRegistered) return nullptr;
    for (const Variable& v : kVariables) Level_RemoveLevelScriptVariable(task, v.zField, Field(task, v));
    s->isSymbolsRegistered = 0;
    return nullptr;
}

// The level-object type this module registers.
const LevelObjectType ConditionalSound_tType = {
    "ConditionalSound", sizeof(ConditionalSound), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    Create, Run, Delete, UpdateInternalData, RegisterSymbols, RemoveSymbols,
    &ConditionalSound_t.ptParameterList, nullptr,
};

}  // namespace

QTaskType ConditionalSound_GetQTaskType() { return ConditionalSound_t.eQTaskType; }

void ConditionalSound_Open() {
    ConditionalSoundModule& m = ConditionalSound_t;
    const QTaskType type = m.eQTaskType = LevelObject_NewType<ConditionalSound_tType>();
    // The remove handler is linked only when the world module provides that event.
    if (DynCubeObj_GetRemoveQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(type, DynCubeObj_GetRemoveQTaskEvent(), Remove);

    const int32_t flag = Level_GetParameterTypebool8();
    // A fresh list that is not derived from any other, sized for the six entries below.
    ParameterList* list = ParameterList_New(6);
    list = ParameterList_AddParameter(list, offsetof(ConditionalSound, tCondition), Level_GetParameterTypeVarString(),
                                      "Condition", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ConditionalSound, zSoundDef), Level_GetParameterTypeString32(),
                                      "SoundDef", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ConditionalSound, vPosition), Level_GetParameterTypeObjectPos(),
                                      "Position", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ConditionalSound, isSimple), flag, "Simple", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(ConditionalSound, isOneShot), flag, "OneShot", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(ConditionalSound, isRelativeToMicrophone), flag,
                                                   "Relative to microphone", 7, nullptr);
}

void ConditionalSound_Close() {
    ConditionalSoundModule& m = ConditionalSound_t;
    ParameterList_Delete(m.ptParameterList);
    m.ptParameterList = nullptr;
    QTask_DeleteQTaskType(m.eQTaskType);
    m.eQTaskType = QTASK_TYPE_UNDEFINED;
}
