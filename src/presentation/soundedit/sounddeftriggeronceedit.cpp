/*
 * Registers an editing type derived from the trigger-once definition's type, with the shared
 * definition handlers and a parameter list. While it is open, DefineTriggerOnce creates this type,
 * and each field edit runs SoundDefTriggerOnce_Move, refreshes the note and restarts the voice.
 */
#include "presentation/soundedit/sounddeftriggeronceedit.h"

#include "presentation/sounddeftriggeronce.h"
#include "presentation/soundedit/sounddefedit_internal.h"

namespace {

using sounddefedit::As;
using Trigger = SoundDefTriggerOnce;

sounddefedit::EditModule SoundDefTriggerOnceEdit_t;

// Move recomputes placement, radius and active state from the edited fields; then the note and the
// request's sample follow the new names.
void* SoundDefTriggerOnceEdit_UpdateInternalDataHandler(QTask* task, void*) {
    SoundDefTriggerOnce_Move(task);
    Level_SetQTaskNote(task, As<Trigger>(task)->zName);
    sounddefedit::ClearVoice(As<Trigger>(task));
    return nullptr;
}

}  // namespace

void SoundDefTriggerOnceEdit_Open() {
    sounddefedit::EditModule& m = SoundDefTriggerOnceEdit_t;
    m.eType = sounddefedit::NewType("SoundDefTriggerOnceEdit", sizeof(Trigger), SoundDefTriggerOnce_GetQTaskType());
    sounddefedit::LinkDefinition<Trigger, SoundDefTriggerOnceEdit_t>(
        SoundDefTriggerOnceEdit_UpdateInternalDataHandler);
    const int32_t whole = Level_GetParameterTypeint32();
    const int32_t flag = Level_GetParameterTypebool8();
    // After the common fields come the minimum play length, the trigger, volume, pitch and sound
    // channels, and the Looped and Reversed flags as bool8.
    ParameterList* list = sounddefedit::AddCommon<Trigger>(ParameterList_New(16));
    list = ParameterList_AddParameter(list, offsetof(Trigger, fMinPlayLength), Level_GetParameterTypeReal32(),
                                      "MinPlayLength", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Trigger, nTriggerChannel), whole, "TriggerChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Trigger, nVolumeChannel), whole, "VolumeChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Trigger, nPitchChannel), whole, "PitchChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Trigger, nSoundChannel), whole, "SoundChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Trigger, isLooped), flag, "Looped", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(Trigger, isReversed), flag, "Reversed", 7, nullptr);
    // From here, DefineTriggerOnce creates the editing type.
    SoundDefTriggerOnce_SetCreateQTaskType(m.eType);
}

void SoundDefTriggerOnceEdit_Close() {
    // The plain type is restored before this type is deleted, so the create type never names a
    // deleted type.
    SoundDefTriggerOnce_SetCreateQTaskType(SoundDefTriggerOnce_GetQTaskType());
    sounddefedit::DeleteType(SoundDefTriggerOnceEdit_t);
}

QTaskType SoundDefTriggerOnceEdit_GetQTaskType() { return SoundDefTriggerOnceEdit_t.eType; }
