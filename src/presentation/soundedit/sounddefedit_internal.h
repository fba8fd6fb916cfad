// What the editing types of the plain, graph and trigger-once definitions
// share, over their records (each has tBase, zName, zSound, vWorldPosition,
// fRadius and isDefinitionOnly).
#pragma once
#include <cstddef>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/microphone.h"
#include "presentation/sounddefbase.h"
#include "world/qobj.h"

namespace sounddefedit {

template <class T>
T* As(QTask* task) {
    return reinterpret_cast<T*>(task);
}

// The module record of one editing type.
struct EditModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};

template <EditModule& m>
void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = m.ptParameterList;
    return nullptr;
}

// The base kind's create, then the note naming the definition.
template <class T, EditModule& m>
void* Create(QTask* task, void* context) {
    QTask_TriggerBaseHandler(task, m.eType, QTASK_EVENT_CREATE, context);
    Level_SetQTaskNote(task, As<T>(task)->zName);
    return nullptr;
}

// After an edit the definition's next request starts a voice of its own, of
// the sample its name now gives.
template <class T>
void ClearVoice(T* t) {
    SoundRequest& r = t->tBase.tRequest;
    r.ptSample = SoundSys_GetSample(t->zSound);
    r.nID = 0;
}

// An editor camera flies to the definition.
template <class T>
void* CameraTarget(QTask* task, void* context) {
    const T* t = As<T>(task);
    auto* info = static_cast<CameraTargetInfo*>(context);
    info->vPosition = t->vWorldPosition;
    info->vVelocity = Real32x3{0.0f, 0.0f, 0.0f};
    info->mOrientation = Real32x9{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    info->fDistance = t->fRadius;
    return nullptr;
}

// While the level's dynamic tasks are paused an edited sound only records
// that; a definition itself never plays.
template <class T, EditModule& m>
void* MicrophoneTrigger(QTask* task, void* context) {
    auto* trigger = static_cast<MicrophoneTriggerContext*>(context);
    trigger->isDefinitionFilter = Level_DynamicQTaskActive() ? 1 : 0;
    if (trigger->isDefinitionFilter && !As<T>(task)->isDefinitionOnly)
        QTask_TriggerBaseHandler(task, m.eType, Microphone_GetTriggerQTaskEvent(), context);
    return nullptr;
}

// Registers an editing type of a kind: not saved in level files, creatable,
// its definitions from a pool first.
inline QTaskType NewType(const char* name, uint32_t size, QTaskType parent) {
    const QTaskType type = QTask_NewQTaskType(name, size, parent, SOUNDDEF_POOL_SIZE);
    Level_SetQTaskTypeNotSavedCreateable(type);
    return type;
}

// The handlers every definition editing type links.
template <class T, EditModule& m>
void LinkDefinition(QTaskEventFn updateInternalData) {
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, Create<T, m>);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(), updateInternalData);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(), GetParameterList<m>);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_GET_CAMERA_TARGET, CameraTarget<T>);
    QTask_LinkQTaskEventHandlerFn(m.eType, Microphone_GetTriggerQTaskEvent(), MicrophoneTrigger<T, m>);
}

// The fields every definition kind starts its list with: name, sample,
// position, volume and the falloff range.
template <class T>
ParameterList* AddCommon(ParameterList* list) {
    list = ParameterList_AddParameter(list, offsetof(T, zName), Level_GetParameterTypeString32(), "SoundDef", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(T, zSound), Level_GetParameterTypeString32(), "Sound", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(T, vPosition), Level_GetParameterTypeObjectPos(), "Position", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(T, fVolume), Level_GetParameterTypeReal32(), "Volume", 7,
                                      nullptr);
    list = ParameterList_AddParameterMinMax(list, offsetof(T, fFalloffBegin), Level_GetParameterTypeReal32(),
                                            "Falloff Begin", 7, 0.01, 1000.0);
    return ParameterList_AddParameterMinMax(list, offsetof(T, fFalloffEnd), Level_GetParameterTypeReal32(),
                                            "Falloff End", 7, 1.0, 10000.0);
}

// Back to the plain kinds at close.
inline void DeleteType(EditModule& m) {
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    ParameterList_Delete(m.ptParameterList);
    m = EditModule{};
}

}  // namespace sounddefedit
