// Sound definitions: the records of the four kinds (plain sound, graph,
// trigger once, group), the base every kind but the group starts with, and
// what the kinds share: the parent's parameters, channels and the text of
// "sounds.qsc".
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/modelobj.h"
#include "presentation/soundsys.h"
#include "script/symbol.h"

constexpr int32_t SOUNDDEF_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr int32_t SOUNDDEF_ENVELOPE_POINTS = 11;  // channel values 0, 0.1, ..., 1.0
constexpr int32_t SOUNDDEF_POOL_SIZE = 512;

struct SoundDefBase {
    QTask tQTask;
    int32_t isRegistered;  // in the world's registered branch
    float fFalloffScale;
    const char* zReserved;
    uint32_t nReserved;
    SoundRequest tRequest;
};

struct SoundDefSound {
    SoundDefBase tBase;
    Real64x3 vMovement;  // gathered from attachment updates since the last run
    Real64x3 vWorldPosition;
    Real64x3 vPosition;  // the definition's
    int32_t nVolumeChannel, nPitchChannel, nSoundChannel;  // -1 none
    float fVolume, fVolumeScale, fPitchFactor;
    float fFalloffBegin, fFalloffEnd;  // metres
    float fRadius;  // metres
    uint8_t isLooped;
    uint8_t isDefinitionOnly;
    char zName[SOUNDDEF_NAME_SIZE];
    char zSound[SOUNDDEF_NAME_SIZE];
    float fPlayTime;
    float fMinPlayLength;
    AttachLink tAttach;
    void* ptSector;
};

struct SoundDefGraph {
    SoundDefBase tBase;
    Real64x3 vWorldPosition;
    Real64x3 vPosition;  // relative to the owner's origin and orientation
    float fVolume, fVolumeScale, fPitchFactor;
    uint32_t nReserved;
    float fFalloffBegin, fFalloffEnd;
    float fRadius;
    uint8_t isDefinitionOnly;
    int32_t nVolumeChannel, nPitchChannel, nPitchOffsetChannel, nSoundChannel;
    float afVolumeEnvelope[SOUNDDEF_ENVELOPE_POINTS];
    float afPitchEnvelope[SOUNDDEF_ENVELOPE_POINTS];
    char zName[SOUNDDEF_NAME_SIZE];
    char zSound[SOUNDDEF_NAME_SIZE];
};

struct SoundDefTriggerOnce {
    SoundDefBase tBase;
    Real64x3 vWorldPosition;
    Real64x3 vPosition;
    float fVolume, fVolumeScale, fPitchFactor;
    float fFalloffBegin, fFalloffEnd;
    float fRadius;
    int32_t nTriggerChannel, nVolumeChannel, nPitchChannel, nSoundChannel;
    uint8_t isLooped;
    uint8_t isReversed;  // the trigger is set while the channel reads 0
    uint8_t isDefinitionOnly;
    char zName[SOUNDDEF_NAME_SIZE];
    char zSound[SOUNDDEF_NAME_SIZE];
    uint8_t isActive;
    float fPlayTime;
    float fMinPlayLength;  // negative: none
};

struct SoundDefGroup {
    QTask tQTask;
    uint8_t isDefinitionOnly;
    char zName[SOUNDDEF_NAME_SIZE];
    Real64x3 vPosition;
};

void SoundDefBase_Open();
void SoundDefBase_Close();

QTaskType SoundDefBase_GetQTaskType();
// The definition's name, for every kind; null for other tasks.
const char* SoundDefBase_GetName(const QTask* definition);
// The request a definition embeds; null for a group or another task.
SoundRequest* SoundDefBase_GetRequest(QTask* definition);
void SoundDefBase_SetFalloffScale(QTask* definition, float scale);

// The base's own create handler, which each kind's calls first.
void* SoundDefBase_CreateHandler(QTask* task, void* context);
void* SoundDefBase_DeleteHandler(QTask* task);

// ---- Shared by the kinds ----
// Asks the parent (when its type answers) for origin, orientation and channels.
void SoundDefBase_AskParent(QTask* task, SoundParameterRequest* request);
// Channel n of the list as a value; false when there is no such channel.
bool SoundDefBase_ChannelValue(const SoundChannelList* channels, int32_t n, float* value);
// Channel n as a sample name; null when there is none.
const char* SoundDefBase_ChannelSound(const SoundChannelList* channels, int32_t n);
// Copies a text into a name field, cut to 31 characters.
void SoundDefBase_CopyName(char* field, const char* text);

// "SaveSounds" text: appends to the context's buffer. Once a piece does not
// fit, the context is marked full and nothing more is written.
bool SoundDefBase_Append(SoundSaveContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SoundDefBase_AppendIndent(SoundSaveContext* context);
// ");\r\n" at depth 0, ")" for the last child of a parent, else "),\r\n".
void SoundDefBase_AppendTerminator(SoundSaveContext* context, const QTask* task);
const char* SoundDefBase_Bool(int32_t flag);
// A name as the script language reads it back: in double quotes, a double
// quote, backslash, tab, carriage return or line feed escaped.
constexpr int32_t SOUNDDEF_QUOTED_NAME_SIZE = 2 * (SOUNDDEF_NAME_SIZE - 1) + 3;
const char* SoundDefBase_QuoteName(char (&out)[SOUNDDEF_QUOTED_NAME_SIZE], const char* name);

// ---- Reading "sounds.qsc" ----
// The definition-file task or group a "Define*" call creates under (its
// context), and the path of the file being run, for warnings.
QTask* SoundDefBase_GetDefineParent(ScriptContext context);
const char* SoundDefBase_GetDefineFile(QTask* parent);
// Checks a call's arguments: count (exact, or at least `count` when
// `isAtLeast`) and, where the call's form shows it, that arguments below
// `names` are texts and the rest are not. Warns naming the file and answers
// false when the call is to be skipped.
bool SoundDefBase_CheckArgs(ScriptArgs* args, const char* function, QTask* parent, int32_t count, int32_t names,
                            bool isAtLeast);
// Reads argument `index` as a name field.
void SoundDefBase_ArgName(ScriptArgs* args, int32_t index, char* field);
// Points the four "Define*" functions at a parent.
void SoundDefBase_SetDefineContext(QTask* parent);
// What every "Define*" call answers.
ScriptValue SoundDefBase_DefineResult();
