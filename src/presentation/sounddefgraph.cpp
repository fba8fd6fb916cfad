/*
 * Defines a looped, positional sound whose volume and pitch come from two envelope tables indexed
 * by the owner's channel values. Open registers the type and links its event handlers. Creating a
 * task copies a definition's settings when one is given, then runs Move; each later run calls Move
 * again. Move places the sound by its parent's frame and writes the parameter block that the
 * microphone trigger then requests when in range. Save writes a DefineGraph call in exactly the
 * argument order ScriptParseCB reads, so the two must change together.
 */
#include "presentation/sounddefgraph.h"

#include <cstring>

#include "presentation/microphone.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefhandlers.h"

namespace {

// Holds the type registered by Open and the type DefineGraph creates. Both stay
// QTASK_TYPE_UNDEFINED until Open and return to it on Close.
struct SoundDefGraphModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eCreateType = QTASK_TYPE_UNDEFINED;
};

SoundDefGraphModule SoundDefGraph_t;

using sounddef::As;
using Graph = SoundDefGraph;

// Create, parse and TakeSoundChannel all initialise the request with these flags.
// SetRelativeHandler may later clear the positional bit.
constexpr int32_t kFlags = SOUND_FLAG_POSITIONAL | SOUND_FLAG_LOOPED;

// Starts from defaults, then copies every field from the definition when one is given. The request
// is initialised only after the copy, so it names the copied sample. Move runs last so the
// parameter block is filled before the first run or trigger.
void* SoundDefGraph_CreateHandler(QTask* task, void* context) {
    SoundDefBase_CreateHandler(task, context);
    Graph* g = As<Graph>(task);
    const auto* create = static_cast<const SoundDefCreateContext*>(context);
    g->vWorldPosition = g->vPosition = Real64x3{0.0, 0.0, 0.0};
    g->fVolume = g->fVolumeScale = g->fPitchFactor = 1.0f;
    g->fFalloffBegin = 0.0f;
    g->fFalloffEnd = 1.0f;
    g->fRadius = 1.0f;
    g->nVolumeChannel = g->nPitchChannel = g->nPitchOffsetChannel = g->nSoundChannel = -1;
    for (int32_t i = 0; i < SOUNDDEF_ENVELOPE_POINTS; ++i) g->afVolumeEnvelope[i] = g->afPitchEnvelope[i] = 1.0f;
    g->zName[0] = g->zSound[0] = 0;
    if (create && create->ptDefinition) {
        const Graph* d = As<Graph>(create->ptDefinition);
        g->vPosition = g->vWorldPosition = d->vPosition;
        g->fVolume = d->fVolume;
        g->fVolumeScale = d->fVolumeScale;
        g->fPitchFactor = d->fPitchFactor;
        g->fFalloffBegin = d->fFalloffBegin;
        g->fFalloffEnd = d->fFalloffEnd;
        g->fRadius = d->fRadius;
        g->nVolumeChannel = d->nVolumeChannel;
        g->nPitchChannel = d->nPitchChannel;
        g->nPitchOffsetChannel = d->nPitchOffsetChannel;
        g->nSoundChannel = d->nSoundChannel;
        std::memcpy(g->afVolumeEnvelope, d->afVolumeEnvelope, sizeof g->afVolumeEnvelope);
        std::memcpy(g->afPitchEnvelope, d->afPitchEnvelope, sizeof g->afPitchEnvelope);
        SoundDefBase_CopyName(g->zName, d->zName);
        SoundDefBase_CopyName(g->zSound, d->zSound);
    }
    // Without a create context the task counts as a definition. Only non-definitions are
    // registered with the sound system below.
    g->isDefinitionOnly = create ? create->isDefinitionOnly : 1;
    SoundSys_InitRequest(&g->tBase.tRequest, g->zSound, kFlags);
    if (!g->isDefinitionOnly) SoundSys_RegisterSoundQTask(task);
    SoundDefGraph_Move(task);
    return nullptr;
}

void* SoundDefGraph_RunHandler(QTask* task) {
    SoundDefGraph_Move(task);
    return nullptr;
}

void* SoundDefGraph_DeleteHandler(QTask* task) {
    SoundDefBase_DeleteHandler(task);
    SoundSys_RemoveSoundQTask(task);
    return nullptr;
}

// Requests playback only when InRange passes on squared distances. The looped bit is set again
// before every request.
void* SoundDefGraph_MicrophoneTriggerHandler(QTask* task, void* context) {
    Graph* g = As<Graph>(task);
    const auto* trigger = static_cast<const MicrophoneTriggerContext*>(context);
    if (!sounddef::InRange(g, trigger, Microphone_GetPos(trigger->ptMicrophone), false)) return nullptr;
    g->tBase.tRequest.nFlags |= SOUND_FLAG_LOOPED;
    SoundSys_RequestSoundFn(&g->tBase.tRequest);
    return nullptr;
}

// Changes only the local offset; the world position follows on the next Move through
// PlaceByParent.
void* SoundDefGraph_SetPositionHandler(QTask* task, void* context) {
    As<Graph>(task)->vPosition = *static_cast<const Real64x3*>(context);
    return nullptr;
}

// Writes the block's pitch directly. Move starts its pitch from this value, so it holds until a
// pitch channel replaces it.
void* SoundDefGraph_SetPitchHandler(QTask* task, void* context) {
    As<Graph>(task)->tBase.tRequest.tParameters.fPitch = *static_cast<const float*>(context);
    return nullptr;
}

}  // namespace

// Runs on create, on every run and after parsing. Volume starts at 1 and pitch at the block's
// current pitch. Channels are applied only when the parent supplies a channel list.
void SoundDefGraph_Move(QTask* task) {
    Graph* g = As<Graph>(task);
    SoundParameterBlock& b = g->tBase.tRequest.tParameters;
    SoundParameterRequest parent;
    sounddef::PlaceByParent<Graph>(task, &parent);
    float volume = 1.0f, pitch = b.fPitch, value;
    if (parent.ptChannels) {
        // A volume channel that is present but negative mutes the sound: volume drops to 0 and the
        // envelope is skipped.
        if (SoundDefBase_ChannelValue(parent.ptChannels, g->nVolumeChannel, &value)) {
            volume = 0.0f;
            if (value >= 0.0f) SoundSys_CalculateParameterFromEnvelope(&volume, g->afVolumeEnvelope, value);
        }
        if (SoundDefBase_ChannelValue(parent.ptChannels, g->nPitchChannel, &value))
            SoundSys_CalculateParameterFromEnvelope(&pitch, g->afPitchEnvelope, value);
        // The offset is added after the envelope. For example, an envelope pitch of 1.2 with an
        // offset of 0.1 gives 1.3 before the pitch factor.
        if (SoundDefBase_ChannelValue(parent.ptChannels, g->nPitchOffsetChannel, &value)) pitch += value;
        sounddef::TakeSoundChannel(g, parent.ptChannels, kFlags);
    }
    sounddef::ApplyFactors(g, volume, pitch);
    // Runs after ApplyFactors so the radius reflects this update's volume and falloff.
    g->fRadius = SoundSys_CalculateRadius(&b);
}

void* SoundDefGraph_SaveHandler(QTask* task, void* context) {
    const Graph* g = As<Graph>(task);
    auto* save = static_cast<SoundSaveContext*>(context);
    char name[SOUNDDEF_QUOTED_NAME_SIZE], sound[SOUNDDEF_QUOTED_NAME_SIZE];
    SoundDefBase_AppendIndent(save);
    // The argument order must match ScriptParseCB's indices: name, sound, position, volume,
    // falloff begin and end, then the volume, pitch, sound and pitch-offset channels, then both
    // envelopes. The pitch factor and volume scale are not written.
    SoundDefBase_Append(save, "%s(%s, %s, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %d",
                        "DefineGraph", SoundDefBase_QuoteName(name, g->zName),
                        SoundDefBase_QuoteName(sound, g->zSound),
                        g->vPosition.x, g->vPosition.y, g->vPosition.z,
                        static_cast<double>(g->fVolume), static_cast<double>(g->fFalloffBegin),
                        static_cast<double>(g->fFalloffEnd), g->nVolumeChannel, g->nPitchChannel, g->nSoundChannel,
                        g->nPitchOffsetChannel);
    for (float v : g->afVolumeEnvelope) SoundDefBase_Append(save, ", %8.08f", static_cast<double>(v));
    for (float v : g->afPitchEnvelope) SoundDefBase_Append(save, ", %8.08f", static_cast<double>(v));
    SoundDefBase_AppendTerminator(save, task);
    return nullptr;
}

ScriptValue SoundDefGraph_ScriptParseCB(ScriptContext context, ScriptArgs* args) {
    // Twelve fixed arguments plus both envelopes; for example, 4 envelope points would give 20
    // arguments.
    constexpr int32_t kArgs = 12 + 2 * SOUNDDEF_ENVELOPE_POINTS;
    QTask* parent = SoundDefBase_GetDefineParent(context);
    if (!parent || !SoundDefBase_CheckArgs(args, "DefineGraph", parent, kArgs, 2, false))
        return SoundDefBase_DefineResult();
    // A null create context makes the new task a definition, so it is not registered with the
    // sound system.
    Graph* g = As<Graph>(QTask_NewFn(parent, SoundDefGraph_t.eCreateType, nullptr));
    SoundDefBase_ArgName(args, 0, g->zName);
    SoundDefBase_ArgName(args, 1, g->zSound);
    g->vPosition = Real64x3{Script_EvalArgFloat(args, 2), Script_EvalArgFloat(args, 3), Script_EvalArgFloat(args, 4)};
    g->fVolume = static_cast<float>(Script_EvalArgFloat(args, 5));
    g->fFalloffBegin = static_cast<float>(Script_EvalArgFloat(args, 6));
    g->fFalloffEnd = static_cast<float>(Script_EvalArgFloat(args, 7));
    g->nVolumeChannel = Script_EvalArgInt(args, 8);
    g->nPitchChannel = Script_EvalArgInt(args, 9);
    g->nSoundChannel = Script_EvalArgInt(args, 10);
    g->nPitchOffsetChannel = Script_EvalArgInt(args, 11);
    for (int32_t i = 0; i < SOUNDDEF_ENVELOPE_POINTS; ++i) {
        g->afVolumeEnvelope[i] = static_cast<float>(Script_EvalArgFloat(args, 12 + i));
        g->afPitchEnvelope[i] = static_cast<float>(Script_EvalArgFloat(args, 12 + SOUNDDEF_ENVELOPE_POINTS + i));
    }
    // The request and block are rebuilt because the create handler initialised them before zSound
    // and the other fields were parsed.
    SoundSys_InitRequest(&g->tBase.tRequest, g->zSound, kFlags);
    SoundDefGraph_Move(&g->tBase.tQTask);
    return SoundDefBase_DefineResult();
}

// Must run before any DefineGraph parse, which creates eCreateType. Both types start as the same
// new type, made with the base kind's type.
void SoundDefGraph_Open() {
    SoundDefGraphModule& m = SoundDefGraph_t;
    m.eType = m.eCreateType =
        QTask_NewQTaskType("SoundDefGraph", sizeof(Graph), SoundDefBase_GetQTaskType(), SOUNDDEF_POOL_SIZE);
    const QTaskType t = m.eType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SoundDefGraph_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, SoundDefGraph_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, SoundDefGraph_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, Microphone_GetTriggerQTaskEvent(), SoundDefGraph_MicrophoneTriggerHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSaveQTaskEvent(), SoundDefGraph_SaveHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPositionQTaskEvent(), SoundDefGraph_SetPositionHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPitchQTaskEvent(), SoundDefGraph_SetPitchHandler);
    sounddef::LinkShared<Graph>(t);
}

// Resetting the module makes a second Close do nothing and returns the getters to
// QTASK_TYPE_UNDEFINED.
void SoundDefGraph_Close() {
    SoundDefGraphModule& m = SoundDefGraph_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SoundDefGraphModule{};
}

QTaskType SoundDefGraph_GetQTaskType() { return SoundDefGraph_t.eType; }
QTaskType SoundDefGraph_GetCreateQTaskType() { return SoundDefGraph_t.eCreateType; }
// Only tasks that DefineGraph creates afterwards use the new type; Open resets it.
void SoundDefGraph_SetCreateQTaskType(QTaskType type) { SoundDefGraph_t.eCreateType = type; }
