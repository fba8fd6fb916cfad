/*
 * Defines a level object that plays a named sound and keeps a playing flag that scripts can read
 * and set. While a generator runs, the script functions "SoundGenerator_PlaySound" and
 * "SoundGenerator_StopSound" have that generator as their context, so child scripts act on it. The
 * sound task comes from SoundSys and is held by reference. It is started on the dyn-cube register
 * event when the flag is set, deleted on remove, and stopped by update-internal-data.
 * Serialization saves the name and flag, and loading restarts a sound that was saved as playing.
 */
#include "objects/soundgenerator.h"

#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"
#include "world/dyncubeobj.h"

namespace {

// These names are used both to register the functions and to set their context, so they must
// match.
constexpr char kPlay[] = "SoundGenerator_PlaySound";
constexpr char kStop[] = "SoundGenerator_StopSound";

struct SoundGeneratorModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeList = nullptr;
};

SoundGeneratorModule SoundGenerator_t;

SoundGenerator* AsGenerator(QTask* task) { return reinterpret_cast<SoundGenerator*>(task); }

// Run sets this to the generator before its children run and clears it afterwards, so a call
// outside that window finds no generator.
void SetScriptContext(QTask* generator) {
    Script_SetSymbolContext(kPlay, reinterpret_cast<ScriptContext>(generator));
    Script_SetSymbolContext(kStop, reinterpret_cast<ScriptContext>(generator));
}

// The generator a script function may act on: its context, when that is one.
QTask* ContextGenerator(ScriptContext context) {
    auto* task = reinterpret_cast<QTask*>(context);
    // Null and tasks of other types are rejected, so calls with a wrong context do nothing.
    if (!task || !QTask_IsQTaskTypeDerived(task->nType, SoundGenerator_t.eType)) return nullptr;
    return task;
}

// Starts zSound and keeps the task; false when none was made.
bool Start(SoundGenerator* g) {
    QTask* sound = SoundSys_NewSoundFn(&g->tQTask, g->zSound);
    if (!sound) return false;
    // A fresh reference for each start. PlaySound stops any earlier sound first.
    g->ptSound = QTask_NewQTaskRef(sound);
    return true;
}

void DeleteSound(SoundGenerator* g) {
    // Frees both the sound task and its reference, then clears the field.
    if (g->ptSound) QTask_DeleteQTaskAndQTaskRefSafe(&g->ptSound);
    g->ptSound = nullptr;
}

ScriptValue SoundGenerator_PlaySoundScript(ScriptContext context, ScriptArgs* args) {
    QTask* task = ContextGenerator(context);
    if (task && Script_IsArgumentValid(args, 0)) {
        char name[256];
        Script_EvalArgString(args, 0, name, sizeof name);
        SoundGenerator* g = AsGenerator(task);
        // Copies at most SOUNDGENERATOR_NAME_SIZE - 1 characters and terminates them, so longer
        // names are cut.
        const size_t length = strnlen(name, SOUNDGENERATOR_NAME_SIZE - 1);
        std::memcpy(g->zSound, name, length);
        g->zSound[length] = 0;
        SoundGenerator_PlaySound(task);
    }
    // Returns a zero value whether or not a sound started.
    return ScriptValue{0, 0.0, ""};
}

ScriptValue SoundGenerator_StopSoundScript(ScriptContext context, ScriptArgs*) {
    if (QTask* task = ContextGenerator(context)) SoundGenerator_StopSound(task);
    return ScriptValue{0, 0.0, ""};
}

void* SoundGenerator_CreateHandler(QTask* task, void*) {
    SoundGenerator* g = AsGenerator(task);
    g->zSound[0] = 0;
    g->isPlaying = 0;
    g->ptSound = nullptr;
    g->isSymbolsRegistered = 0;
    return nullptr;
}

void* SoundGenerator_RunHandler(QTask* task) {
    SetScriptContext(task);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    SetScriptContext(nullptr);
    return nullptr;
}

void* SoundGenerator_UpdateInternalDataHandler(QTask* task, void*) {
    SoundGenerator_StopSound(task);
    return nullptr;
}

void* SoundGenerator_RegisterHandler(QTask* task, void*) {
    SoundGenerator* g = AsGenerator(task);
    // Resumes a sound left playing when the generator is registered again. An empty name starts
    // nothing, and the flag is left as it is.
    if (g->isPlaying && g->zSound[0]) Start(g);
    return nullptr;
}

void* SoundGenerator_RemoveHandler(QTask* task, void*) {
    // The flag is kept, so a later register restarts the sound.
    DeleteSound(AsGenerator(task));
    return nullptr;
}

void* SoundGenerator_UpdateAttachmentHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Attach_GetUpdateAttachmentEvent());
    return nullptr;
}

// Unlike remove, this frees only the reference, not the sound task.
void* SoundGenerator_DeleteHandler(QTask* task) {
    SoundGenerator* g = AsGenerator(task);
    if (g->ptSound) QTask_DeleteQTaskRef(g->ptSound);
    g->ptSound = nullptr;
    // Same level-ID guard as other saved types before removing script symbols.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    return nullptr;
}

void* SoundGenerator_RegisterSymbolsHandler(QTask* task) {
    SoundGenerator* g = AsGenerator(task);
    if (g->isSymbolsRegistered) return nullptr;
    g->isSymbolsRegistered = 1;
    Level_RegisterLevelScriptVariable(task, "isPlaying", LEVEL_VARIABLE_INT8, &g->isPlaying);
    return nullptr;
}

void* SoundGenerator_RemoveSymbolsHandler(QTask* task) {
    SoundGenerator* g = AsGenerator(task);
    if (!g->isSymbolsRegistered) return nullptr;
    Level_RemoveLevelScriptVariable(task, "isPlaying", &g->isPlaying);
    g->isSymbolsRegistered = 0;
    return nullptr;
}

// A one-shot that has ended is saved as not playing, so a load does not
// start it again; the flag in memory stays.
void* SoundGenerator_SerializeHandler(QTask* task, void* writer) {
    SoundGenerator* g = AsGenerator(task);
    const uint8_t isPlaying = g->isPlaying;
    // A flag of 1 whose reference no longer resolves is written as 0. The real flag is restored
    // right after writing.
    if (isPlaying && !QReference_GetQTask(g->ptSound)) g->isPlaying = 0;
    void* result = Serialize_SerializeHandler(task, writer);
    g->isPlaying = isPlaying;
    return result;
}

void* SoundGenerator_DeSerializeHandler(QTask* task, void* reader) {
    SoundGenerator* g = AsGenerator(task);
    // Drops any current sound before the saved name and flag overwrite the fields.
    DeleteSound(g);
    Serialize_DeSerializeHandler(task, reader);
    // Goes through PlaySound, which clears the flag again if the name is empty or starting fails.
    if (g->isPlaying) SoundGenerator_PlaySound(task);
    return nullptr;
}

const LevelObjectType SoundGenerator_tType = {
    "SoundGenerator", sizeof(SoundGenerator), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED,
    SoundGenerator_CreateHandler, SoundGenerator_RunHandler, SoundGenerator_DeleteHandler,
    SoundGenerator_UpdateInternalDataHandler, SoundGenerator_RegisterSymbolsHandler,
    SoundGenerator_RemoveSymbolsHandler, &SoundGenerator_t.ptParameterList, &SoundGenerator_t.ptSerializeList,
};

}  // namespace

void SoundGenerator_PlaySound(QTask* task) {
    SoundGenerator* g = AsGenerator(task);
    // Stopping first means each play replaces rather than layers. An empty name or a failed start
    // leaves isPlaying at 0.
    SoundGenerator_StopSound(task);
    if (!g->zSound[0]) return;
    if (Start(g)) g->isPlaying = 1;
}

void SoundGenerator_StopSound(QTask* task) {
    SoundGenerator* g = AsGenerator(task);
    DeleteSound(g);
    g->isPlaying = 0;
}

void SoundGenerator_Open() {
    SoundGeneratorModule& m = SoundGenerator_t;
    // Nothing is editable. Only the serialize list, holding the name and the flag, has entries.
    m.ptParameterList = ParameterList_New(1);
    ParameterList* s = ParameterList_New(2);
    s = ParameterList_AddParameter(s, offsetof(SoundGenerator, zSound), Level_GetParameterTypeString32(), "zSound", 7,
                                   nullptr);
    m.ptSerializeList = ParameterList_AddParameter(s, offsetof(SoundGenerator, isPlaying),
                                                   Level_GetParameterTypebool8(), "isPlaying", 7, nullptr);
    const QTaskType t = m.eType = LevelObject_NewType<SoundGenerator_tType>();
    // Sound lifetime follows dyn-cube register and remove events, linked on top of the
    // level-object handlers.
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRegisterQTaskEvent(), SoundGenerator_RegisterHandler);
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), SoundGenerator_RemoveHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(),
                                           SoundGenerator_UpdateAttachmentHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetSerializeQTaskEvent(), SoundGenerator_SerializeHandler);
    QTask_LinkQTaskEventHandlerFn(t, Serialize_GetDeSerializeQTaskEvent(), SoundGenerator_DeSerializeHandler);
    Script_RegisterFunction(kPlay, SoundGenerator_PlaySoundScript, 0, 1);
    Script_RegisterFunction(kStop, SoundGenerator_StopSoundScript, 0, 0);
}

void SoundGenerator_Close() {
    SoundGeneratorModule& m = SoundGenerator_t;
    // Script symbols go first so no function is left bound once the type is gone.
    Script_RemoveSymbol(kPlay);
    Script_RemoveSymbol(kStop);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ptSerializeList) ParameterList_Delete(m.ptSerializeList);
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    m = SoundGeneratorModule{};
}

QTaskType SoundGenerator_GetQTaskType() { return SoundGenerator_t.eType; }
