/*
 * Plays a positioned sound that starts when its owner's trigger channel becomes set, and keeps it
 * active until it has played long enough and the trigger is released. SoundDefTriggerOnce_Move
 * places the task, reads the owner's channels, sets the radius and switches between inactive and
 * active. Each run calls Move and then advances fPlayTime. A microphone trigger requests the sound
 * only while the task is active and in range. The DefineTriggerOnce script function reads the same
 * fifteen arguments that the save handler writes.
 */
#include "presentation/sounddeftriggeronce.h"

#include <cmath>

#include "presentation/microphone.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefhandlers.h"

namespace {

// eCreateType is the type that script definitions are created as; Open sets it equal to eType.
struct SoundDefTriggerOnceModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eCreateType = QTASK_TYPE_UNDEFINED;
};

SoundDefTriggerOnceModule SoundDefTriggerOnce_t;

using sounddef::As;
using Trigger = SoundDefTriggerOnce;

// A channel value as the trigger: its whole part's low byte.
bool IsSet(float value) {
    // The value is truncated and then its low byte is tested: 2.7 gives 2 and is set, 256.0 and
    // 0.4 are not set, and -1.5 gives 1 after fabs and is set. NaN and infinities never count as
    // set.
    const double whole = std::trunc(static_cast<double>(value));
    return std::isfinite(whole) && std::fmod(std::fabs(whole), 256.0) != 0.0;
}

// Defaults are set first, then the fields of the definition named by the create context are copied
// over them; fVolumeScale and fPitchFactor stay 1 either way. With no context the task is
// definition-only and is not registered with the sound system. The final Move gives the new task
// its placement and radius at once.
void* SoundDefTriggerOnce_CreateHandler(QTask* task, void* context) {
    SoundDefBase_CreateHandler(task, context);
    Trigger* t = As<Trigger>(task);
    const auto* create = static_cast<const SoundDefCreateContext*>(context);
    t->vWorldPosition = t->vPosition = Real64x3{0.0, 0.0, 0.0};
    t->fVolume = t->fVolumeScale = t->fPitchFactor = 1.0f;
    t->fFalloffBegin = 0.0f;
    t->fFalloffEnd = 1.0f;
    t->fRadius = 1.0f;
    t->nTriggerChannel = t->nVolumeChannel = t->nPitchChannel = t->nSoundChannel = -1;
    t->isLooped = t->isReversed = 0;
    t->zName[0] = t->zSound[0] = 0;
    t->fMinPlayLength = -1.0f;
    if (create && create->ptDefinition) {
        const Trigger* d = As<Trigger>(create->ptDefinition);
        t->vPosition = d->vPosition;
        t->vWorldPosition = d->vWorldPosition;
        t->fVolume = d->fVolume;
        t->fFalloffBegin = d->fFalloffBegin;
        t->fFalloffEnd = d->fFalloffEnd;
        t->fRadius = d->fRadius;
        t->fMinPlayLength = d->fMinPlayLength;
        t->nTriggerChannel = d->nTriggerChannel;
        t->nVolumeChannel = d->nVolumeChannel;
        t->nPitchChannel = d->nPitchChannel;
        t->nSoundChannel = d->nSoundChannel;
        t->isLooped = d->isLooped;
        t->isReversed = d->isReversed;
        SoundDefBase_CopyName(t->zName, d->zName);
        SoundDefBase_CopyName(t->zSound, d->zSound);
    }
    t->isDefinitionOnly = create ? create->isDefinitionOnly : 1;
    t->isActive = 0;
    t->fPlayTime = 0.0f;
    SoundSys_InitRequest(&t->tBase.tRequest, t->zSound, SOUND_FLAG_POSITIONAL);
    if (!t->isDefinitionOnly) SoundSys_RegisterSoundQTask(task);
    SoundDefTriggerOnce_Move(task);
    return nullptr;
}

// Move sees the play time from before this run's step. At a frequency of 60, each active run adds
// about 0.0167 s; a frequency of 0 or less adds nothing.
void* SoundDefTriggerOnce_RunHandler(QTask* task) {
    Trigger* t = As<Trigger>(task);
    SoundDefTriggerOnce_Move(task);
    const double frequency = SoundSys_GetFrequency();
    if (t->isActive && frequency > 0.0) t->fPlayTime += static_cast<float>(1.0 / frequency);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* SoundDefTriggerOnce_DeleteHandler(QTask* task) {
    SoundDefBase_DeleteHandler(task);
    SoundSys_RemoveSoundQTask(task);
    return nullptr;
}

// The looped flag is copied into the request on every call, so a change to isLooped applies at the
// next request.
void* SoundDefTriggerOnce_MicrophoneTriggerHandler(QTask* task, void* context) {
    Trigger* t = As<Trigger>(task);
    const auto* trigger = static_cast<const MicrophoneTriggerContext*>(context);
    if (!t->isActive || !sounddef::InRange(t, trigger, Microphone_GetPos(trigger->ptMicrophone), false))
        return nullptr;
    SoundRequest& r = t->tBase.tRequest;
    r.nFlags = t->isLooped ? (r.nFlags | SOUND_FLAG_LOOPED) : (r.nFlags & ~SOUND_FLAG_LOOPED);
    SoundSys_RequestSoundFn(&r);
    return nullptr;
}

// Only vPosition is set here; vWorldPosition is left to the next Move.
void* SoundDefTriggerOnce_SetPositionHandler(QTask* task, void* context) {
    As<Trigger>(task)->vPosition = *static_cast<const Real64x3*>(context);
    return nullptr;
}

// The create handler resets this factor to 1, and it holds until the next SetPitch.
void* SoundDefTriggerOnce_SetPitchHandler(QTask* task, void* context) {
    As<Trigger>(task)->fPitchFactor = *static_cast<const float*>(context);
    return nullptr;
}

}  // namespace

// Without parent channels, volume and pitch stay 1 and the trigger counts as released. In reversed
// mode the trigger is held only while its channel reads exactly 0. An active sound is done at
// fMinPlayLength seconds when that value is 0 or more; otherwise a looped sound is done at once
// and a one-shot when it stops playing. It goes inactive only when it is done and the trigger is
// released: with a minimum of 2.0 and the trigger dropped at 0.5 s, it stays active until 2.0 s.
void SoundDefTriggerOnce_Move(QTask* task) {
    Trigger* t = As<Trigger>(task);
    SoundRequest& r = t->tBase.tRequest;
    SoundParameterRequest parent;
    sounddef::PlaceByParent<Trigger>(task, &parent);
    float volume = 1.0f, pitch = 1.0f, value;
    bool isTriggered = false;
    if (parent.ptChannels) {
        SoundDefBase_ChannelValue(parent.ptChannels, t->nVolumeChannel, &volume);
        SoundDefBase_ChannelValue(parent.ptChannels, t->nPitchChannel, &pitch);
        if (SoundDefBase_ChannelValue(parent.ptChannels, t->nTriggerChannel, &value))
            isTriggered = t->isReversed ? value == 0.0f : IsSet(value);
        if (sounddef::TakeSoundChannel(t, parent.ptChannels, r.nFlags)) t->fPlayTime = 0.0f;
    }
    sounddef::ApplyFactors(t, volume, pitch);
    // The request gets the play time from before this call's state switch.
    r.tParameters.fPlayTime = t->fPlayTime;
    t->fRadius = SoundSys_CalculateRadius(&r.tParameters);
    if (t->isActive) {
        bool isDone;
        if (t->fMinPlayLength >= 0.0f) isDone = t->fPlayTime >= t->fMinPlayLength;
        else isDone = t->isLooped || !SoundSys_SoundPlaying(&r);
        if (isDone && !isTriggered) t->isActive = 0;
    } else if (isTriggered) {
        t->fPlayTime = 0.0f;
        t->isActive = 1;
    }
}

// Arguments are written in the order ScriptParseCB reads them, indices 0 to 14, so both must
// change together; AppendTerminator ends the line.
void* SoundDefTriggerOnce_SaveHandler(QTask* task, void* context) {
    const Trigger* t = As<Trigger>(task);
    auto* save = static_cast<SoundSaveContext*>(context);
    char name[SOUNDDEF_QUOTED_NAME_SIZE], sound[SOUNDDEF_QUOTED_NAME_SIZE];
    SoundDefBase_AppendIndent(save);
    SoundDefBase_Append(save,
                        "%s(%s, %s, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %d, "
                        "%s, %s",
                        "DefineTriggerOnce", SoundDefBase_QuoteName(name, t->zName),
                        SoundDefBase_QuoteName(sound, t->zSound),
                        t->vPosition.x, t->vPosition.y, t->vPosition.z,
                        static_cast<double>(t->fVolume), static_cast<double>(t->fFalloffBegin),
                        static_cast<double>(t->fFalloffEnd), static_cast<double>(t->fMinPlayLength),
                        t->nTriggerChannel, t->nVolumeChannel, t->nPitchChannel, t->nSoundChannel,
                        SoundDefBase_Bool(t->isLooped), SoundDefBase_Bool(t->isReversed));
    SoundDefBase_AppendTerminator(save, task);
    return nullptr;
}

// The task is created as eCreateType, which an editing type may replace. With no create context
// the new task is definition-only. The request is built again here because the create handler
// built it before zSound was parsed.
ScriptValue SoundDefTriggerOnce_ScriptParseCB(ScriptContext context, ScriptArgs* args) {
    QTask* parent = SoundDefBase_GetDefineParent(context);
    if (!parent || !SoundDefBase_CheckArgs(args, "DefineTriggerOnce", parent, 15, 2, false))
        return SoundDefBase_DefineResult();
    Trigger* t = As<Trigger>(QTask_NewFn(parent, SoundDefTriggerOnce_t.eCreateType, nullptr));
    SoundDefBase_ArgName(args, 0, t->zName);
    SoundDefBase_ArgName(args, 1, t->zSound);
    t->vPosition = Real64x3{Script_EvalArgFloat(args, 2), Script_EvalArgFloat(args, 3), Script_EvalArgFloat(args, 4)};
    t->fVolume = static_cast<float>(Script_EvalArgFloat(args, 5));
    t->fFalloffBegin = static_cast<float>(Script_EvalArgFloat(args, 6));
    t->fFalloffEnd = static_cast<float>(Script_EvalArgFloat(args, 7));
    t->fMinPlayLength = static_cast<float>(Script_EvalArgFloat(args, 8));
    t->nTriggerChannel = Script_EvalArgInt(args, 9);
    t->nVolumeChannel = Script_EvalArgInt(args, 10);
    t->nPitchChannel = Script_EvalArgInt(args, 11);
    t->nSoundChannel = Script_EvalArgInt(args, 12);
    t->isLooped = Script_EvalArgInt(args, 13) ? 1 : 0;
    t->isReversed = Script_EvalArgInt(args, 14) ? 1 : 0;
    SoundSys_InitRequest(&t->tBase.tRequest, t->zSound, SOUND_FLAG_POSITIONAL);
    SoundDefTriggerOnce_Move(&t->tBase.tQTask);
    return SoundDefBase_DefineResult();
}

void SoundDefTriggerOnce_Open() {
    SoundDefTriggerOnceModule& m = SoundDefTriggerOnce_t;
    m.eType = m.eCreateType = QTask_NewQTaskType("SoundDefTriggerOnce", sizeof(Trigger),
                                                 SoundDefBase_GetQTaskType(), SOUNDDEF_POOL_SIZE);
    const QTaskType t = m.eType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SoundDefTriggerOnce_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, SoundDefTriggerOnce_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, SoundDefTriggerOnce_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, Microphone_GetTriggerQTaskEvent(), SoundDefTriggerOnce_MicrophoneTriggerHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSaveQTaskEvent(), SoundDefTriggerOnce_SaveHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPositionQTaskEvent(), SoundDefTriggerOnce_SetPositionHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPitchQTaskEvent(), SoundDefTriggerOnce_SetPitchHandler);
    sounddef::LinkShared<Trigger>(t);
}

// Both getters return QTASK_TYPE_UNDEFINED until Open runs again.
void SoundDefTriggerOnce_Close() {
    SoundDefTriggerOnceModule& m = SoundDefTriggerOnce_t;
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SoundDefTriggerOnceModule{};
}

QTaskType SoundDefTriggerOnce_GetQTaskType() { return SoundDefTriggerOnce_t.eType; }
QTaskType SoundDefTriggerOnce_GetCreateQTaskType() { return SoundDefTriggerOnce_t.eCreateType; }
void SoundDefTriggerOnce_SetCreateQTaskType(QTaskType type) { SoundDefTriggerOnce_t.eCreateType = type; }
