/*
 * Registers an editing type derived from the graph definition's type and gives it the shared
 * definition handlers and a parameter list. New graph definitions are created as this type until
 * Close restores the plain type.
 */
#include "presentation/soundedit/sounddefgraphedit.h"

#include "presentation/sounddefgraph.h"
#include "presentation/soundedit/sounddefedit_internal.h"

namespace {

using sounddefedit::As;
using Graph = SoundDefGraph;

sounddefedit::EditModule SoundDefGraphEdit_t;

// After a field edit, Move recomputes the derived values, the note shows the possibly renamed
// definition, and ClearVoice points the request at the current sample with a fresh voice.
void* SoundDefGraphEdit_UpdateInternalDataHandler(QTask* task, void*) {
    SoundDefGraph_Move(task);
    Level_SetQTaskNote(task, As<Graph>(task)->zName);
    sounddefedit::ClearVoice(As<Graph>(task));
    return nullptr;
}

}  // namespace

void SoundDefGraphEdit_Open() {
    sounddefedit::EditModule& m = SoundDefGraphEdit_t;
    m.eType = sounddefedit::NewType("SoundDefGraphEdit", sizeof(Graph), SoundDefGraph_GetQTaskType());
    sounddefedit::LinkDefinition<Graph, SoundDefGraphEdit_t>(SoundDefGraphEdit_UpdateInternalDataHandler);
    const int32_t whole = Level_GetParameterTypeint32();
    // AddCommon supplies name, sample, position, volume and falloff first, so the channels and
    // envelopes follow them in the editor.
    ParameterList* list = sounddefedit::AddCommon<Graph>(ParameterList_New(15));
    list = ParameterList_AddParameter(list, offsetof(Graph, nVolumeChannel), whole, "VolumeChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Graph, nPitchChannel), whole, "PitchChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Graph, nSoundChannel), whole, "SoundChannel", 7, nullptr);
    list = ParameterList_AddParameter(list, offsetof(Graph, nPitchOffsetChannel), whole, "PitchOffsetChannel", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(Graph, afVolumeEnvelope), Level_GetParameterTypeGraphEnvelope(),
                                      "Volume Envelope", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(Graph, afPitchEnvelope),
                                                   Level_GetParameterTypePitchGraph(), "Pitch Envelope", 7, nullptr);
    // From here, new graph definitions are created with the editing type.
    SoundDefGraph_SetCreateQTaskType(m.eType);
}

void SoundDefGraphEdit_Close() {
    // The plain type is restored before this type is deleted, so the create type never names a
    // deleted type.
    SoundDefGraph_SetCreateQTaskType(SoundDefGraph_GetQTaskType());
    sounddefedit::DeleteType(SoundDefGraphEdit_t);
}

QTaskType SoundDefGraphEdit_GetQTaskType() { return SoundDefGraphEdit_t.eType; }
