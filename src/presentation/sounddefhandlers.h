// Handlers the plain, graph and trigger-once kinds share, over their records
// (each has tBase, zName, fVolume, fVolumeScale, fRadius and vPosition).
#pragma once
#include <cmath>
#include <cstring>

#include "presentation/sounddefbase.h"
#include "presentation/microphone.h"
#include "presentation/sounddefgroup.h"

namespace sounddef {

template <class T>
T* As(QTask* task) {
    return reinterpret_cast<T*>(task);
}

template <class T>
void* FindHandler(QTask* task, void* context) {
    auto* find = static_cast<SoundFindRequest*>(context);
    if (!find->ptFound && find->zName && std::strcmp(find->zName, As<T>(task)->zName) == 0) find->ptFound = task;
    return nullptr;
}

template <class T>
void* RequestDefHandler(QTask* task, void* context) {
    const char* name = As<T>(task)->zName;
    if (name[0]) *static_cast<const char**>(context) = name;
    return nullptr;
}

template <class T>
void* SetVolumeHandler(QTask* task, void* context) {
    const auto* volumes = static_cast<const float*>(context);
    T* t = As<T>(task);
    if (volumes[0] >= 0.0f) t->fVolume = volumes[0];
    if (volumes[1] >= 0.0f) t->fVolumeScale = volumes[1];
    return nullptr;
}

template <class T>
void* SetRelativeHandler(QTask* task, void* context) {
    int32_t& flags = As<T>(task)->tBase.tRequest.nFlags;
    if (*static_cast<const uint8_t*>(context)) flags &= ~SOUND_FLAG_POSITIONAL;
    else flags |= SOUND_FLAG_POSITIONAL;
    return nullptr;
}

template <class T>
void* GetRadiusHandler(QTask* task, void* context) {
    const T* t = As<T>(task);
    float answer = t->fRadius;
    if (task->ptParent && task->ptParent->nType == SoundDefGroup_GetCreateQTaskType()) {
        const Real64x3& p = t->vPosition;
        answer += static_cast<float>(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    auto* radius = static_cast<float*>(context);
    if (answer > *radius) *radius = answer;
    return nullptr;
}

template <class T>
void* GetLengthHandler(QTask* task, void* context) {
    const int32_t ticks = SoundSys_GetRequestLength(&As<T>(task)->tBase.tRequest);
    auto* length = static_cast<int32_t*>(context);
    if (ticks > *length) *length = ticks;
    return nullptr;
}

// Links the handlers above for a kind.
template <class T>
void LinkShared(QTaskType type) {
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetFindSoundDefQTaskEvent(), FindHandler<T>);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetRequestSoundDefQTaskEvent(), RequestDefHandler<T>);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetSetVolumeQTaskEvent(), SetVolumeHandler<T>);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetSetRelativeToMicrophoneQTaskEvent(), SetRelativeHandler<T>);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetGetSoundRadiusQTaskEvent(), GetRadiusHandler<T>);
    QTask_LinkQTaskEventHandlerFn(type, SoundSys_GetGetSoundLengthQTaskEvent(), GetLengthHandler<T>);
}

// The start of the graph's and trigger-once's update: asks the parent for its
// frame and places the sound by the owner's orientation and origin.
template <class T>
void PlaceByParent(QTask* task, SoundParameterRequest* parent) {
    T* t = As<T>(task);
    SoundDefBase_AskParent(task, parent);
    t->vWorldPosition = t->vPosition;
    if (parent->ptOrientation) {
        const Real64x3 p = t->vWorldPosition;
        Real32x9_MulReal64x3(&t->vWorldPosition, parent->ptOrientation, &p);
    }
    if (parent->pvOrigin) {
        t->vWorldPosition.x += parent->pvOrigin->x;
        t->vWorldPosition.y += parent->pvOrigin->y;
        t->vWorldPosition.z += parent->pvOrigin->z;
    }
}

// Replaces the sample when the owner's sound channel names another one.
template <class T>
bool TakeSoundChannel(T* t, const SoundChannelList* channels, int32_t flags) {
    const char* sound = SoundDefBase_ChannelSound(channels, t->nSoundChannel);
    if (!sound || std::strncmp(sound, t->zSound, SOUNDDEF_NAME_SIZE - 1) == 0) return false;
    SoundDefBase_CopyName(t->zSound, sound);
    SoundSys_InitRequest(&t->tBase.tRequest, t->zSound, flags);
    return true;
}

// Applies the volume and pitch factors to the parameter block. `volume` and
// `pitch` are what the channels gave: applied to last tick's block values
// instead, the factors would compound every update.
template <class T>
void ApplyFactors(T* t, float volume, float pitch) {
    SoundParameterBlock& b = t->tBase.tRequest.tParameters;
    t->fVolume = t->fVolume < 0.0f ? 0.0f : (t->fVolume > 1.0f ? 1.0f : t->fVolume);
    t->fVolumeScale = t->fVolumeScale < 0.0f ? 0.0f : (t->fVolumeScale > 1.0f ? 1.0f : t->fVolumeScale);
    const float scale = t->tBase.fFalloffScale;
    b.fVolume = t->fVolume * t->fVolumeScale * volume;
    b.fFalloffBegin = t->fFalloffBegin * scale;
    b.fFalloffEnd = t->fFalloffEnd * scale;
    b.fPitch = pitch * t->fPitchFactor;
    b.vPosition = t->vWorldPosition;
    b.vVelocity = Real64x3{0.0, 0.0, 0.0};
}

// Whether a microphone trigger reaches the sound: a definition ignores the
// microphone's filtered trigger, and a positional sound must be within its
// radius (squared distances unless `isPlain`).
template <class T>
bool InRange(const T* t, const MicrophoneTriggerContext* context, const Real64x3* microphone, bool isPlain) {
    if (t->isDefinitionOnly && context->isDefinitionFilter) return false;
    if (!(t->tBase.tRequest.nFlags & SOUND_FLAG_POSITIONAL)) return true;
    if (!microphone) return false;
    const float reach = t->fRadius * static_cast<float>(SOUNDSYS_WORLD_UNITS_PER_METRE);
    const float dx = static_cast<float>(microphone->x - t->vWorldPosition.x);
    const float dy = static_cast<float>(microphone->y - t->vWorldPosition.y);
    const float dz = static_cast<float>(microphone->z - t->vWorldPosition.z);
    if (isPlain) return std::sqrt(dx * dx + dy * dy + dz * dz) <= reach;
    return dx * dx + dy * dy + dz * dz <= reach * reach;
}

}  // namespace sounddef
