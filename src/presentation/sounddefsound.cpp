/*
 * Plays a positional sample, once or looped, and can follow the position of the task it is
 * attached to. Create copies a definition's settings, registers live instances and asks the parent
 * for an attachment link. The attachment update then accumulates the parent's motion into
 * vMovement, and each run turns that into the block's velocity before Modify refreshes volume,
 * pitch, falloff and radius. A non-looped sound removes itself once the sound system reports it no
 * longer playing. Save and DefineSound write and read the same 13 arguments.
 */
#include "presentation/sounddefsound.h"

#include "models/attach.h"
#include "presentation/microphone.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefhandlers.h"

namespace {

struct SoundDefSoundModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eCreateType = QTASK_TYPE_UNDEFINED;
};

SoundDefSoundModule SoundDefSound_t;

using sounddef::As;
using Sound = SoundDefSound;

void* SoundDefSound_CreateHandler(QTask* task, void* context) {
    SoundDefBase_CreateHandler(task, context);
    Sound* s = As<Sound>(task);
    const auto* create = static_cast<const SoundDefCreateContext*>(context);
    s->vMovement = s->vWorldPosition = s->vPosition = Real64x3{0.0, 0.0, 0.0};
    s->nVolumeChannel = s->nPitchChannel = s->nSoundChannel = -1;
    s->fVolume = s->fVolumeScale = s->fPitchFactor = 1.0f;
    s->fFalloffBegin = 1.0f;
    s->fFalloffEnd = 10.0f;
    s->fRadius = 1.0f;
    s->isLooped = 0;
    s->zName[0] = s->zSound[0] = 0;
    s->fMinPlayLength = -1.0f;
    // Copies the settings but not position or play state, so each instance starts its own timer.
    if (create && create->ptDefinition) {
        const Sound* d = As<Sound>(create->ptDefinition);
        s->nVolumeChannel = d->nVolumeChannel;
        s->nPitchChannel = d->nPitchChannel;
        s->nSoundChannel = d->nSoundChannel;
        s->fVolume = d->fVolume;
        s->fVolumeScale = d->fVolumeScale;
        s->fPitchFactor = d->fPitchFactor;
        s->fFalloffBegin = d->fFalloffBegin;
        s->fFalloffEnd = d->fFalloffEnd;
        s->fRadius = d->fRadius;
        s->fMinPlayLength = d->fMinPlayLength;
        s->isLooped = d->isLooped;
        SoundDefBase_CopyName(s->zName, d->zName);
        SoundDefBase_CopyName(s->zSound, d->zSound);
    }
    // Without a create context the sound is a definition and is not registered.
    s->isDefinitionOnly = create ? create->isDefinitionOnly : 1;
    s->fPlayTime = 0.0f;
    s->ptSector = nullptr;
    SoundSys_InitRequest(&s->tBase.tRequest, s->zSound, SOUND_FLAG_POSITIONAL);
    if (!s->isDefinitionOnly) SoundSys_RegisterSoundQTask(task);
    // The link is cleared before asking the parent, so a parent that does not answer leaves
    // ptParentPosition null and the sound unattached.
    s->tAttach = AttachLink{};
    QTask_TriggerQTaskEventParent(task, Attach_GetAttachEvent(), &s->tAttach);
    // Snapping to the parent now keeps the first attachment update from counting the whole
    // distance from the origin as movement.
    if (s->tAttach.ptParentPosition) {
        s->vWorldPosition = *s->tAttach.ptParentPosition;
        s->tBase.tRequest.tParameters.vPosition = s->vWorldPosition;
    }
    SoundDefSound_Modify(task);
    return nullptr;
}

void* SoundDefSound_RunHandler(QTask* task) {
    Sound* s = As<Sound>(task);
    // Movement gathered since the last run becomes this run's velocity and is then cleared. For
    // example, moves of (1,0,0) and (2,0,0) between runs give a velocity of (3,0,0).
    s->tBase.tRequest.tParameters.vVelocity = s->vMovement;
    s->vMovement = Real64x3{0.0, 0.0, 0.0};
    // A looped sound only refreshes its parameters; it never advances fPlayTime or deletes itself
    // here.
    if (s->isLooped) {
        SoundDefSound_Modify(task);
        return nullptr;
    }
    // Create sets fPlayTime to 0 and this handler only adds to it. A non-looped sound is therefore
    // deleted on the first run where SoundSys_SoundPlaying reports false.
    if (s->fPlayTime >= 0.0f && !SoundSys_SoundPlaying(&s->tBase.tRequest)) {
        QTask_Delete(task);
        return nullptr;
    }
    SoundDefSound_Modify(task);
    const double frequency = SoundSys_GetFrequency();
    // Adds one tick's duration, for example 1/60 s at a frequency of 60. A zero frequency adds
    // nothing instead of dividing by zero.
    if (frequency > 0.0) s->fPlayTime += static_cast<float>(1.0 / frequency);
    return nullptr;
}

void* SoundDefSound_DeleteHandler(QTask* task) {
    SoundDefBase_DeleteHandler(task);
    SoundSys_RemoveSoundQTask(task);
    return nullptr;
}

void* SoundDefSound_MicrophoneTriggerHandler(QTask* task, void* context) {
    Sound* s = As<Sound>(task);
    const auto* trigger = static_cast<const MicrophoneTriggerContext*>(context);
    // Compares the true distance against the radius in world units, not squared distances.
    if (!sounddef::InRange(s, trigger, Microphone_GetPos(trigger->ptMicrophone), true)) return nullptr;
    SoundRequest& r = s->tBase.tRequest;
    // The looped bit follows isLooped on every request, and nStartWord is reset to 0 first.
    r.nFlags = s->isLooped ? (r.nFlags | SOUND_FLAG_LOOPED) : (r.nFlags & ~SOUND_FLAG_LOOPED);
    r.tParameters.nStartWord = 0;
    SoundSys_RequestSoundFn(&r);
    return nullptr;
}

void* SoundDefSound_SetPositionHandler(QTask* task, void* context) {
    Sound* s = As<Sound>(task);
    s->vWorldPosition = s->tBase.tRequest.tParameters.vPosition = *static_cast<const Real64x3*>(context);
    // A position set this way is a jump, not movement: clearing vMovement keeps the next run from
    // reporting it as velocity.
    s->vMovement = Real64x3{0.0, 0.0, 0.0};
    return nullptr;
}

void* SoundDefSound_SetSectorHandler(QTask* task, void* context) {
    As<Sound>(task)->ptSector = context;
    return nullptr;
}

void* SoundDefSound_SetPitchHandler(QTask* task, void* context) {
    // Sets the factor that Modify multiplies into the pitch, unlike the graph's setter, which
    // writes the block's pitch.
    As<Sound>(task)->fPitchFactor = *static_cast<const float*>(context);
    return nullptr;
}

// Does nothing when unattached. Otherwise it adds the parent's displacement since the last update
// and moves the sound and its block to the parent; for example, going from (0,0,0) to (2,0,1) adds
// (2,0,1).
void* SoundDefSound_UpdateAttachmentHandler(QTask* task) {
    Sound* s = As<Sound>(task);
    const Real64x3* parent = s->tAttach.ptParentPosition;
    if (!parent) return nullptr;
    s->vMovement.x += parent->x - s->vWorldPosition.x;
    s->vMovement.y += parent->y - s->vWorldPosition.y;
    s->vMovement.z += parent->z - s->vWorldPosition.z;
    s->vWorldPosition = s->tBase.tRequest.tParameters.vPosition = *parent;
    return nullptr;
}

}  // namespace

// Refreshes the block from the settings and the parent's channels. The block's position and
// velocity are left to the position, attachment and run handlers.
void SoundDefSound_Modify(QTask* task) {
    Sound* s = As<Sound>(task);
    SoundRequest& r = s->tBase.tRequest;
    SoundParameterBlock& b = r.tParameters;
    SoundParameterRequest parent;
    SoundDefBase_AskParent(task, &parent);
    // The factor applies to the channel's pitch or to 1, not to last tick's
    // result, which would compound it every update.
    float pitch = 1.0f;
    // Pitch stays 1 when the parent offers no channel list.
    if (parent.ptChannels) {
        SoundDefBase_ChannelValue(parent.ptChannels, s->nPitchChannel, &pitch);
        const char* sound = SoundDefBase_ChannelSound(parent.ptChannels, s->nSoundChannel);
        // A different sample name on the sound channel reloads the request, keeping its current
        // flags such as the looped bit.
        if (sound && std::strncmp(sound, s->zSound, SOUNDDEF_NAME_SIZE - 1) != 0) {
            SoundDefBase_CopyName(s->zSound, sound);
            SoundSys_InitRequest(&r, s->zSound, r.nFlags);
        }
    }
    // Clamps the stored settings into 0 to 1 before multiplying them; for example, 1.5 becomes 1
    // and -0.2 becomes 0.
    s->fVolume = s->fVolume < 0.0f ? 0.0f : (s->fVolume > 1.0f ? 1.0f : s->fVolume);
    s->fVolumeScale = s->fVolumeScale < 0.0f ? 0.0f : (s->fVolumeScale > 1.0f ? 1.0f : s->fVolumeScale);
    const float scale = s->tBase.fFalloffScale;
    b.fVolume = s->fVolume * s->fVolumeScale;
    // Falloff distances scale with the base's fFalloffScale; for example, an end of 10 at a scale
    // of 2 becomes 20.
    b.fFalloffBegin = s->fFalloffBegin * scale;
    b.fFalloffEnd = s->fFalloffEnd * scale;
    b.fPitch = pitch * s->fPitchFactor;
    b.fPlayTime = s->fPlayTime;
    s->fRadius = SoundSys_CalculateRadius(&b);
}

void* SoundDefSound_SaveHandler(QTask* task, void* context) {
    const Sound* s = As<Sound>(task);
    auto* save = static_cast<SoundSaveContext*>(context);
    char name[SOUNDDEF_QUOTED_NAME_SIZE], sound[SOUNDDEF_QUOTED_NAME_SIZE];
    SoundDefBase_AppendIndent(save);
    // The argument order must match ScriptParseCB's indices 0 to 12. The pitch factor and volume
    // scale are not saved.
    SoundDefBase_Append(save,
                        "%s(%s, %s, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %8.08f, %s",
                        "DefineSound", SoundDefBase_QuoteName(name, s->zName),
                        SoundDefBase_QuoteName(sound, s->zSound),
                        s->vPosition.x, s->vPosition.y, s->vPosition.z,
                        static_cast<double>(s->fVolume), static_cast<double>(s->fFalloffBegin),
                        static_cast<double>(s->fFalloffEnd), s->nVolumeChannel, s->nPitchChannel, s->nSoundChannel,
                        static_cast<double>(s->fMinPlayLength), SoundDefBase_Bool(s->isLooped));
    SoundDefBase_AppendTerminator(save, task);
    return nullptr;
}

ScriptValue SoundDefSound_ScriptParseCB(ScriptContext context, ScriptArgs* args) {
    QTask* parent = SoundDefBase_GetDefineParent(context);
    if (!parent || !SoundDefBase_CheckArgs(args, "DefineSound", parent, 13, 2, false))
        return SoundDefBase_DefineResult();
    // Created with no context, so the task is a definition and stays unregistered.
    Sound* s = As<Sound>(QTask_NewFn(parent, SoundDefSound_t.eCreateType, nullptr));
    SoundDefBase_ArgName(args, 0, s->zName);
    SoundDefBase_ArgName(args, 1, s->zSound);
    s->vPosition = Real64x3{Script_EvalArgFloat(args, 2), Script_EvalArgFloat(args, 3), Script_EvalArgFloat(args, 4)};
    s->fVolume = static_cast<float>(Script_EvalArgFloat(args, 5));
    s->fFalloffBegin = static_cast<float>(Script_EvalArgFloat(args, 6));
    s->fFalloffEnd = static_cast<float>(Script_EvalArgFloat(args, 7));
    s->nVolumeChannel = Script_EvalArgInt(args, 8);
    s->nPitchChannel = Script_EvalArgInt(args, 9);
    s->nSoundChannel = Script_EvalArgInt(args, 10);
    s->fMinPlayLength = static_cast<float>(Script_EvalArgFloat(args, 11));
    // Any nonzero value counts as looped.
    s->isLooped = Script_EvalArgInt(args, 12) ? 1 : 0;
    // The request is rebuilt for the parsed sample with only the positional flag; the looped bit
    // is applied at trigger time.
    SoundSys_InitRequest(&s->tBase.tRequest, s->zSound, SOUND_FLAG_POSITIONAL);
    SoundDefSound_Modify(&s->tBase.tQTask);
    return SoundDefBase_DefineResult();
}

void SoundDefSound_Open() {
    SoundDefSoundModule& m = SoundDefSound_t;
    // Must run before DefineSound is parsed. eCreateType starts as this same type.
    m.eType = m.eCreateType =
        QTask_NewQTaskType("SoundDefSound", sizeof(Sound), SoundDefBase_GetQTaskType(), SOUNDDEF_POOL_SIZE);
    const QTaskType t = m.eType;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, SoundDefSound_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, SoundDefSound_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, SoundDefSound_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, Microphone_GetTriggerQTaskEvent(), SoundDefSound_MicrophoneTriggerHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSaveQTaskEvent(), SoundDefSound_SaveHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPositionQTaskEvent(), SoundDefSound_SetPositionHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetSectorQTaskEvent(), SoundDefSound_SetSectorHandler);
    QTask_LinkQTaskEventHandlerFn(t, SoundSys_GetSetPitchQTaskEvent(), SoundDefSound_SetPitchHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Attach_GetUpdateAttachmentEvent(), SoundDefSound_UpdateAttachmentHandler);
    sounddef::LinkShared<Sound>(t);
}

void SoundDefSound_Close() {
    SoundDefSoundModule& m = SoundDefSound_t;
    // Resetting afterwards makes a second Close do nothing.
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = SoundDefSoundModule{};
}

QTaskType SoundDefSound_GetQTaskType() { return SoundDefSound_t.eType; }
QTaskType SoundDefSound_GetCreateQTaskType() { return SoundDefSound_t.eCreateType; }
// Only sounds that DefineSound creates afterwards use the new type; Open resets it.
void SoundDefSound_SetCreateQTaskType(QTaskType type) { SoundDefSound_t.eCreateType = type; }
