/*
 * A level object that plays one sound definition chosen by name. When its SoundDef field changes,
 * the update handler keeps, replaces or deletes the sound task it holds through a reference. Each
 * run forwards to its children, deleting the manager deletes the held sound, and parameter-list
 * updates are passed up to the parent.
 */
#include "presentation/soundedit/soundmanager.h"

#include <cstddef>
#include <cstring>

#include "foundation/qreference.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "presentation/soundsys.h"

namespace {

struct SoundManagerModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
SoundManagerModule SoundManager_t;

SoundManager* AsManager(QTask* task) { return reinterpret_cast<SoundManager*>(task); }

const LevelObjectType SoundManager_tType = {
    "SoundManager", sizeof(SoundManager), QTask_GetBaseQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    SoundManager_CreateHandler, SoundManager_RunHandler, SoundManager_DeleteHandler,
    SoundManager_UpdateInternalDataHandler, nullptr, nullptr,
    &SoundManager_t.ptParameterList, nullptr,
};

}  // namespace

// A new manager holds no definition name and no sound.
void* SoundManager_CreateHandler(QTask* task, void*) {
    SoundManager* m = AsManager(task);
    m->zSoundDef[0] = 0;
    m->ptSound = nullptr;
    return nullptr;
}

void* SoundManager_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

// The reference is cleared so that a later update does not reach a deleted sound.
void* SoundManager_DeleteHandler(QTask* task) {
    SoundManager* m = AsManager(task);
    if (m->ptSound) QTask_DeleteQTaskRef(m->ptSound);
    m->ptSound = nullptr;
    return nullptr;
}

// A manager without a parent ignores the event.
void* SoundManager_UpdateParameterListHandler(QTask* task, void* context) {
    if (task->ptParent) QTask_TriggerQTaskEvent(task->ptParent, SoundSys_GetUpdateParameterListQTaskEvent(), context);
    return nullptr;
}

// An empty name deletes the held sound and stops there. Outside a load, the children are updated
// first. A held sound that reports the same definition name is kept. Otherwise it is deleted and
// the sound returned by SoundSys_NewSoundFn is held, or none if that is null.
void* SoundManager_UpdateInternalDataHandler(QTask* task, void* context) {
    SoundManager* m = AsManager(task);
    m->zSoundDef[SOUNDMANAGER_NAME_SIZE - 1] = 0;  // a full field read from a file
    if (!m->zSoundDef[0]) {
        QTask_DeleteQTaskAndQTaskRefSafe(&m->ptSound);
        return nullptr;
    }
    // The context is the loader's int32 flag (null or 0 outside a load).
    if (!context || !*static_cast<const int32_t*>(context))
        QTask_TriggerQTaskEventChildren(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    // The same definition keeps its running sound.
    if (QTask* sound = QReference_GetQTask(m->ptSound)) {
        const char* name = nullptr;
        // name stays null if the sound does not answer the event, and that counts as a different
        // definition.
        QTask_TriggerQTaskEvent(sound, SoundSys_GetRequestSoundDefQTaskEvent(), &name);
        if (name && std::strcmp(name, m->zSoundDef) == 0) return nullptr;
    }
    QTask_DeleteQTaskAndQTaskRefSafe(&m->ptSound);
    if (QTask* sound = SoundSys_NewSoundFn(task, m->zSoundDef)) m->ptSound = QTask_NewQTaskRef(sound);
    return nullptr;
}

void SoundManager_Open() {
    SoundManagerModule& m = SoundManager_t;
    m.eQTaskType = LevelObject_NewType<SoundManager_tType>();
    QTask_LinkQTaskEventHandlerFn(m.eQTaskType, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  SoundManager_UpdateParameterListHandler);
    ParameterList* list = ParameterList_New(1);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(SoundManager, zSoundDef),
                                                   Level_GetParameterTypeString32(), "SoundDef", 7, nullptr);
}

void SoundManager_Close() {
    SoundManagerModule& m = SoundManager_t;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
}

QTaskType SoundManager_GetQTaskType() { return SoundManager_t.eQTaskType; }
