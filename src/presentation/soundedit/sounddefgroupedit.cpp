/*
 * Registers an editing type for definition groups whose only parameter is the name. It links its
 * create, update and parameter-list handlers one by one rather than through LinkDefinition, gives
 * no camera target, and links no microphone handler.
 */
#include "presentation/soundedit/sounddefgroupedit.h"

#include "presentation/sounddefgroup.h"
#include "presentation/soundedit/sounddefedit_internal.h"

namespace {

using sounddefedit::As;
using Group = SoundDefGroup;

sounddefedit::EditModule SoundDefGroupEdit_t;

// The name is the only editable field, so refreshing the note is all an update needs.
void* SoundDefGroupEdit_UpdateInternalDataHandler(QTask* task, void*) {
    Level_SetQTaskNote(task, As<Group>(task)->zName);
    return nullptr;
}

}  // namespace

void SoundDefGroupEdit_Open() {
    sounddefedit::EditModule& m = SoundDefGroupEdit_t;
    const QTaskType t = m.eType =
        sounddefedit::NewType("SoundDefGroupEdit", sizeof(Group), SoundDefGroup_GetQTaskType());
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, sounddefedit::Create<Group, SoundDefGroupEdit_t>);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SoundDefGroupEdit_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  sounddefedit::GetParameterList<SoundDefGroupEdit_t>);
    // A group has no place of its own to fly to.
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_GET_CAMERA_TARGET, QTask_NullHandler);
    // The list has a single entry, the group's name.
    m.ptParameterList = ParameterList_AddParameter(ParameterList_New(1), offsetof(Group, zName),
                                                   Level_GetParameterTypeString32(), "SoundDef", 7, nullptr);
    // From here, new groups are created with the editing type.
    SoundDefGroup_SetCreateQTaskType(m.eType);
}

void SoundDefGroupEdit_Close() {
    // The plain type is restored before this type is deleted, so the create type never names a
    // deleted type.
    SoundDefGroup_SetCreateQTaskType(SoundDefGroup_GetQTaskType());
    sounddefedit::DeleteType(SoundDefGroupEdit_t);
}

QTaskType SoundDefGroupEdit_GetQTaskType() { return SoundDefGroupEdit_t.eType; }
