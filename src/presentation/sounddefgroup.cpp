/*
 * Gathers sound definitions under one named task that has no sound of its own. Run passes the run
 * event to its members, and a live group deletes itself once it has none left. Setters and size
 * queries are forwarded to every member with the same context. Members ask it for their frame; it
 * passes that request up first and then offers its own position as the origin. DefineGroup builds
 * it by making the new group the define context while the member calls among its arguments are
 * evaluated, and Save nests the members' lines inside its call.
 */
#include "presentation/sounddefgroup.h"

#include <cstring>

#include "presentation/sounddefbase.h"

namespace {

struct SoundDefGroupModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eCreateType = QTASK_TYPE_UNDEFINED;
};

SoundDefGroupModule SoundDefGroup_t;

SoundDefGroup* AsGroup(QTask* task) { return reinterpret_cast<SoundDefGroup*>(task); }

void* SoundDefGroup_CreateHandler(QTask* task, void* context) {
    SoundDefGroup* g = AsGroup(task);
    const auto* create = static_cast<const SoundDefCreateContext*>(context);
    g->vPosition = Real64x3{0.0, 0.0, 0.0};
    g->zName[0] = 0;
    // Without a create context the group counts as a definition, which RunHandler never deletes.
    // Only the name is copied from a definition; the position starts at zero.
    g->isDefinitionOnly = create ? create->isDefinitionOnly : 1;
    if (create && create->ptDefinition) SoundDefBase_CopyName(g->zName, AsGroup(create->ptDefinition)->zName);
    return nullptr;
}

void* SoundDefGroup_RunHandler(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    // Checked after the members ran, so a live group goes once a run leaves it without children.
    if (!QTask_GetFirstChild(task) && !AsGroup(task)->isDefinitionOnly) QTask_Delete(task);
    return nullptr;
}

void* SoundDefGroup_UpdateParameterListHandler(QTask* task, void* context) {
    auto* request = static_cast<SoundParameterRequest*>(context);
    // The parent is asked first, so an origin set higher up wins. The group's position is used
    // only when nothing above supplied one.
    if (task->ptParent) QTask_TriggerQTaskEvent(task->ptParent, SoundSys_GetUpdateParameterListQTaskEvent(), request);
    if (!request->pvOrigin) request->pvOrigin = &AsGroup(task)->vPosition;
    return nullptr;
}

void* SoundDefGroup_FindHandler(QTask* task, void* context) {
    auto* find = static_cast<SoundFindRequest*>(context);
    // Stops a search that an earlier sibling already satisfied. Otherwise the group matches on its
    // own name before searching its members depth first.
    if (find->ptFound) return nullptr;
    if (find->zName && std::strcmp(find->zName, AsGroup(task)->zName) == 0) {
        find->ptFound = task;
        return nullptr;
    }
    QTask_TriggerQTaskEventChildren(task, SoundSys_GetFindSoundDefQTaskEvent(), context);
    return nullptr;
}

void* SoundDefGroup_RequestDefHandler(QTask* task, void* context) {
    const char* name = AsGroup(task)->zName;
    // An unnamed group leaves the caller's pointer as it was.
    if (name[0]) *static_cast<const char**>(context) = name;
    return nullptr;
}

void* SoundDefGroup_SetPositionHandler(QTask* task, void* context) {
    AsGroup(task)->vPosition = *static_cast<const Real64x3*>(context);
    return nullptr;
}

// Setters and queries go to every member with the same context.
template <QTaskEvent (*Event)()>
void* Forward(QTask* task, void* context) {
    // For radius and length each member raises the shared value to its own, so the caller gets the
    // largest.
    QTask_TriggerQTaskEventChildren(task, Event(), context);
    return nullptr;
}

}  // namespace

void* SoundDefGroup_SaveHandler(QTask* task, void* context) {
    auto* save = static_cast<SoundSaveContext*>(context);
    char name[SOUNDDEF_QUOTED_NAME_SIZE];
    SoundDefBase_AppendIndent(save);
    SoundDefBase_Append(save, "%s(%s", "DefineGroup", SoundDefBase_QuoteName(name, AsGroup(task)->zName));
    // The depth is raised only while the members write their lines, which follow on new lines one
    // level deeper.
    if (QTask_GetFirstChild(task)) {
        SoundDefBase_Append(save, ",\r\n");
        ++save->nDepth;
        QTask_TriggerQTaskEventChildren(task, SoundSys_GetSaveQTaskEvent(), context);
        --save->nDepth;
    }
    SoundDefBase_AppendTerminator(save, task);
    return nullptr;
}

ScriptValue SoundDefGroup_ScriptParseCB(ScriptContext context, ScriptArgs* args) {
    QTask* parent = SoundDefBase_GetDefineParent(context);
    if (!parent || !SoundDefBase_CheckArgs(args, "DefineGroup", parent, 1, 1, true))
        return SoundDefBase_DefineResult();
    // Created with no context, so the group is a definition.
    QTask* group = QTask_NewFn(parent, SoundDefGroup_t.eCreateType, nullptr);
    SoundDefBase_ArgName(args, 0, AsGroup(group)->zName);
    // The members are calls among the arguments: run them with the group as
    // their parent.
    SoundDefBase_SetDefineContext(group);
    // The arguments are evaluated only for their side effect of creating members under the group;
    // the returned values are discarded. Restoring the parent afterwards makes later sibling
    // definitions attach to the outer level.
    for (int32_t i = 1; i < Script_GetNumArguments(args); ++i) Script_EvalArgInt(args, i);
    SoundDefBase_SetDefineContext(parent);
    return SoundDefBase_DefineResult();
}

void SoundDefGroup_Open() {
    SoundDefGroupModule& m = SoundDefGroup_t;
    // The group is made with the plain task type rather than the sound-def base, and its delete
    // handler does nothing.
    m.eType = m.eCreateType =
        QTask_NewQTaskType("SoundDefGroup", sizeof(SoundDefGroup), QTask_GetBaseQTaskType(), SOUNDDEF_POOL_SIZE);
    const QTaskType t = m.eType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SoundDefGroup_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, SoundDefGroup_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSaveQTaskEvent(), SoundDefGroup_SaveHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetUpdateParameterListQTaskEvent(),
                                  SoundDefGroup_UpdateParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetFindSoundDefQTaskEvent(), SoundDefGroup_FindHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetRequestSoundDefQTaskEvent(), SoundDefGroup_RequestDefHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPositionQTaskEvent(), SoundDefGroup_SetPositionHandler);
    // Volume, pitch, relative-to-microphone, radius and length are forwarded to the members.
    // Position and find are handled by the group itself.
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetVolumeQTaskEvent(), Forward<SoundSys_GetSetVolumeQTaskEvent>);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPitchQTaskEvent(), Forward<SoundSys_GetSetPitchQTaskEvent>);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetRelativeToMicrophoneQTaskEvent(),
                                  Forward<SoundSys_GetSetRelativeToMicrophoneQTaskEvent>);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetGetSoundRadiusQTaskEvent(),
                                  Forward<SoundSys_GetGetSoundRadiusQTaskEvent>);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetGetSoundLengthQTaskEvent(),
                                  Forward<SoundSys_GetGetSoundLengthQTaskEvent>);
}

void SoundDefGroup_Close() {
    SoundDefGroupModule& m = SoundDefGroup_t;
    // Resetting afterwards makes a second Close do nothing.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SoundDefGroupModule{};
}

QTaskType SoundDefGroup_GetQTaskType() { return SoundDefGroup_t.eType; }
QTaskType SoundDefGroup_GetCreateQTaskType() { return SoundDefGroup_t.eCreateType; }
void SoundDefGroup_SetCreateQTaskType(QTaskType type) { SoundDefGroup_t.eCreateType = type; }
