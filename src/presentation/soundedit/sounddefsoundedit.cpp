/*
 * Registers an editing type derived from the plain sound definition's type, with the shared
 * definition handlers and a parameter list. While it is open, new plain sound definitions are
 * created as this type. Each field edit repairs a zero falloff begin, reapplies the channels and
 * factors, and restarts the voice.
 */
#include "presentation/soundedit/sounddefsoundedit.h"

#include "presentation/sounddefsound.h"
#include "presentation/soundedit/sounddefedit_internal.h"

namespace {

using sounddefedit::As;
using Sound = SoundDefSound;

sounddefedit::EditModule SoundDefSoundEdit_t;

// A falloff that begins at 0 would be full volume nowhere: it begins at a
// fiftieth of its end instead. Divided, not multiplied by 0.02 (which no float
// holds exactly): rounding toward zero, 50 x 0.02 would give 0.99999994.
constexpr float kFalloffEndsPerBegin = 50.0f;

void* SoundDefSoundEdit_UpdateInternalDataHandler(QTask* task, void*) {
    Sound* s = As<Sound>(task);
    // A falloff end of 100 gives a begin of 2. Only exactly 0 is replaced.
    if (s->fFalloffBegin == 0.0f) s->fFalloffBegin = s->fFalloffEnd / kFalloffEndsPerBegin;
    // Modify runs after the falloff repair, so the request sees the repaired begin.
    SoundDefSound_Modify(task);
    Level_SetQTaskNote(task, s->zName);
    sounddefedit::ClearVoice(s);
    return nullptr;
}

}  // namespace

void SoundDefSoundEdit_Open() {
    sounddefedit::EditModule& m = SoundDefSoundEdit_t;
    m.eType = sounddefedit::NewType("SoundDefSoundEdit", sizeof(Sound), SoundDefSound_GetQTaskType());
    sounddefedit::LinkDefinition<Sound, SoundDefSoundEdit_t>(SoundDefSoundEdit_UpdateInternalDataHandler);
    const int32_t whole = Level_GetParameterTypeint32();
    // After the common fields come three channels, the minimum play length and the looped flag.
    ParameterList* list = sounddefedit::AddCommon<Sound>(ParameterList_New(14));
    list = ParameterList_AddParameter(list, offsetof(Sound, nVolumeChannel), whole, "VolumeChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Sound, nPitchChannel), whole, "PitchChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Sound, nSoundChannel), whole, "SoundChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Sound, fMinPlayLength), Level_GetParameterTypeReal32(),
                                      "MinPlayLength", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(Sound, isLooped), Level_GetParameterTypebool8(),
                                                   "Looped", 7, nullptr);
    SoundDefSound_SetCreateQTaskType(m.eType);
}

void SoundDefSoundEdit_Close() {
    // The plain type is restored before this type is deleted, so the create type never names a
    // deleted type.
    SoundDefSound_SetCreateQTaskType(SoundDefSound_GetQTaskType());
    sounddefedit::DeleteType(SoundDefSoundEdit_t);
}

QTaskType SoundDefSoundEdit_GetQTaskType() { return SoundDefSoundEdit_t.eType; }
