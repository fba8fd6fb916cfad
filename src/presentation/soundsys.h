// Sound system: definition files and the search for a named definition, the
// sound tasks and their requests, the play list of voices, sound packs, the
// lip-sync table and the music settings. Sound opens disabled; only an
// attached output (tests, a drawing client) enables it.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct World;
struct QTaskList;
struct SoundSample;  // a ".WAV" or ".MP3" pack member known to the attached output

// Request flags.
constexpr int32_t SOUND_FLAG_ONESHOT = 1 << 0;
constexpr int32_t SOUND_FLAG_POSITIONAL = 1 << 1;
constexpr int32_t SOUND_FLAG_LOOPED = 1 << 4;
constexpr int32_t SOUND_FLAG_AMBIENT = 1 << 5;

constexpr int32_t SOUNDSYS_MAX_SOUND_TASKS = 1024;
constexpr int32_t SOUNDSYS_MAX_DEFINITION_FILES = 8;
constexpr int32_t SOUNDSYS_PATH_SIZE = 260;  // 259 characters and the terminator
constexpr int32_t SOUNDSYS_WORLD_UNITS_PER_METRE = 4096;
constexpr int32_t SOUNDSYS_MUSIC_NAME_SIZE = 64;

// What an output reads of a voice.
struct SoundParameterBlock {
    float fVolume;  // 0..1
    float fPitch;
    uint32_t nReserved;
    double fFalloffBegin;  // metres
    double fFalloffEnd;  // metres, also the audible radius
    uint32_t nStartWord;
    Real64x3 vPosition;
    Real64x3 vVelocity;
    float fPlayTime;  // seconds
};

// The first six fields of a parameter block, given to the one-shot sounds.
struct SoundSimpleParameters {
    float fVolume;
    float fPitch;
    uint32_t nReserved;
    double fFalloffBegin;
    double fFalloffEnd;
    uint32_t nStartWord;
};

// Embedded by every sound user.
struct SoundRequest {
    SoundSample* ptSample;  // none while the name is unknown or no output is attached
    int32_t nID;  // 0: not drawn yet
    int32_t nFlags;
    SoundParameterBlock tParameters;
};

// One play-list entry.
struct SoundVoice {
    SoundVoice* ptPrevious;
    SoundVoice* ptNext;
    SoundSample* ptSample;
    int32_t nFlags;
    int32_t nID;
    int32_t nAge;
    uint32_t nOutputState;  // nonzero while the output holds the voice
    SoundParameterBlock tParameters;
};

// Channel n of an owner: a real, or for a sound channel a sample name.
union SoundChannel {
    float fValue;
    const char* zSound;
};
struct SoundChannelList {
    int32_t nCount;
    SoundChannel atChannel[1];  // nCount entries in the same allocation
};

// "UpdateSoundParameterList": filled by the owner of a sound task.
struct SoundParameterRequest {
    const Real64x3* pvOrigin;
    const Real32x9* ptOrientation;
    SoundChannelList* ptChannels;
};

// "FindSoundDef".
struct SoundFindRequest {
    const char* zName;
    QTask* ptFound;
};

// "SaveSounds": the text so far (zero-terminated) in a buffer of nCapacity
// bytes. A handler whose text would not fit sets isFull and writes nothing
// past the buffer; a writer then refuses the file.
struct SoundSaveContext {
    char* pcBuffer;
    int32_t nDepth;
    int32_t nCapacity;
    int32_t isFull;
};

// Creation context of a definition kind: the definition copied, and whether
// the copy is itself only a definition.
struct SoundDefCreateContext {
    QTask* ptDefinition;
    uint8_t isDefinitionOnly;
};

// A definition file (its "sounds.qsc"), and a definition directory. An
// editing type derived from the file type adds its fields after this record.
struct SoundSysDef {
    QTask tQTask;
    char zPath[SOUNDSYS_PATH_SIZE];
};

void SoundSys_Open();
void SoundSys_Close();
QTask* SoundSys_NewControlQTask(QTask* parent);

// ---- Definition files ----
QTask* SoundSys_NewSoundDefParentQTask(QTask* parent, const char* directory);
QTask* SoundSys_NewSoundDefQTask(QTask* parent, const char* path);
void SoundSys_SetSoundDefCreateQTask(QTaskType type);
void SoundSys_SetSoundDefParentCreateQTask(QTaskType type);
QTaskType SoundSys_GetSoundDefQTaskType();
QTaskType SoundSys_GetSoundDefParentQTaskType();
// The path of a definition-file task, the directory of a directory task.
const char* SoundSys_GetSoundDefPath(const QTask* task);
QTaskList* SoundSys_GetSoundDefList();
// The first definition of that exact name, files in list order and each
// file depth first; none when nothing matches.
QTask* SoundSys_GetSoundDef(const char* name);

// ---- Sound tasks ----
QTask* SoundSys_NewSoundFn(QTask* parent, const char* name);
void SoundSys_SetSoundPosition(QTask* sound, const Real64x3* position);
void SoundSys_SetSoundSector(QTask* sound, void* sector);
// A negative value leaves its factor unchanged.
void SoundSys_SetSoundVolumes(QTask* sound, float volume, float volumeScale);
void SoundSys_SetSoundPitch(QTask* sound, float pitch);
void SoundSys_SetSoundRelativeToMicrophone(QTask* sound, int32_t flag);
// World units; -4096 when the task's kind gives no radius.
double SoundSys_GetSoundRadius(QTask* sound);
int32_t SoundSys_GetSoundLength(QTask* sound);
// A full list leaves the task off it with one warning.
void SoundSys_RegisterSoundQTask(QTask* sound);
void SoundSys_RemoveSoundQTask(QTask* sound);
QTaskList* SoundSys_GetSoundQTaskList();

QTaskEvent SoundSys_GetSaveQTaskEvent();
QTaskEvent SoundSys_GetUpdateParameterListQTaskEvent();
QTaskEvent SoundSys_GetFindSoundDefQTaskEvent();
QTaskEvent SoundSys_GetRequestSoundDefQTaskEvent();
QTaskEvent SoundSys_GetSetPositionQTaskEvent();
QTaskEvent SoundSys_GetSetSectorQTaskEvent();
QTaskEvent SoundSys_GetSetVolumeQTaskEvent();
QTaskEvent SoundSys_GetSetPitchQTaskEvent();
QTaskEvent SoundSys_GetSetRelativeToMicrophoneQTaskEvent();
QTaskEvent SoundSys_GetGetSoundRadiusQTaskEvent();
QTaskEvent SoundSys_GetGetSoundLengthQTaskEvent();

// ---- Requests and voices ----
// Draws an id; the parameters start at volume 1 and pitch 1.
void SoundSys_InitRequest(SoundRequest* request, const char* soundName, int32_t flags);
void SoundSys_RequestSoundFn(SoundRequest* request);
void SoundSys_AddSoundToRequestlist(int32_t id, SoundSample* sample, int32_t flags,
                                    const SoundParameterBlock* parameters);
void SoundSys_UpdatePlaylist();
int32_t SoundSys_SoundPlaying(const SoundRequest* request);
void SoundSys_SoundStop(const SoundRequest* request);
void SoundSys_ClearPlayList();
void SoundSys_PlaySimpleSoundFn(const char* sampleName, int32_t flags, const SoundSimpleParameters* parameters);
void SoundSys_PlaySimpleSoundDefFn(const char* definitionName, int32_t flags,
                                   const SoundSimpleParameters* parameters);
void SoundSys_SetDontAddSoundToPlayListStatus(int32_t flag);
int32_t SoundSys_GetDontAddSoundToPlayListStatus();
// The play list, head first (new voices go to the head).
const SoundVoice* SoundSys_GetPlayList();
int32_t SoundSys_GetPlayListCount();
float SoundSys_CalculateRadius(SoundParameterBlock* block);
void SoundSys_CalculateParameterFromEnvelope(float* out, const float* envelope, float x);

SoundChannelList* SoundSys_CreateChannelList(int32_t count);
void SoundSys_DeleteChannelList(SoundChannelList* list);

// ---- Settings ----
void SoundSys_SetFrequency(double ticksPerSecond);
double SoundSys_GetFrequency();
void SoundSys_EditorEnabled(int32_t flag);
int32_t SoundSys_IsEditorEnabled();
int32_t SoundSys_DisplaySpheres();
void SoundSys_DisableSound();
void SoundSys_EnableSound();
int32_t SoundSys_IsSoundDisabled();
// Kept for the running game's readers; nothing of the sound system reads it.
void SoundSys_SetActiveWorld(World* world);
World* SoundSys_GetActiveWorld();
QTaskType SoundSys_GetRealType(QTaskType type);

// ---- The attached output ----
// A voice of the output: a started play-list voice played to its end (or
// stopped), advanced each update by its pitch.
struct SoundOutputVoice {
    uint32_t nHandle;  // the play-list voice's output state; 0: slot free
    const SoundSample* ptSample;
    int32_t nFlags;
    float fPitch;
    double fPosition;  // seconds played
    int32_t nTicks;  // updates played
};
// Attaches the null output with that many voices (at least 1) and enables
// sound; samples of packs loaded from now on become known. Never on a
// dedicated server.
void SoundSys_AttachOutput(int32_t voiceCount);
// Stops every voice, forgets every sample and disables sound again.
void SoundSys_DetachOutput();
int32_t SoundSys_IsOutputAttached();
// The output's voice slots (free ones have handle 0) and their count.
const SoundOutputVoice* SoundSys_GetOutputVoices(int32_t* count);
// The sample of a name (no path, no extension, any case); none when unknown.
SoundSample* SoundSys_GetSample(const char* name);
// A sample's upper-case name and its length in seconds (0 when unknown).
const char* SoundSys_GetSampleName(const SoundSample* sample);
double SoundSys_GetSampleLength(const SoundSample* sample);
// trunc(frequency x the length of the request's sample); 0 without a sample.
int32_t SoundSys_GetRequestLength(const SoundRequest* request);

// ---- Sound packs, lip-sync and music ----
int32_t SoundSys_ScanDirectoryForSoundResourcesToAdd(const char* directory);
int32_t SoundSys_ScanDirectoryForSoundResourcesToRemove(const char* directory);
void SoundSys_LoadSoundResource(const char* packName);
void SoundSys_UnloadSoundResource(const char* packName);
// The entry's count, with its values; 0 and none when the key is unknown.
int32_t SoundSys_GetLipsync(const char* key, const int32_t** values);
void SoundSys_RegisterLipsync(const char* name, int32_t size);
void SoundSys_RemoveLipsync(const char* name);
// Loaded packs, in load order.
int32_t SoundSys_GetSoundResourceCount();
const char* SoundSys_GetSoundResourceName(int32_t index);

// The track record the music player reads: a word, then the track's name.
struct SoundMusicTrack {
    int32_t nID;
    const char* zName;
};
void SoundSys_MusicSetType(int32_t mode);
int32_t SoundSys_MusicIsFileBased();
void SoundSys_MusicSetPath(const char* path);
void SoundSys_MusicPlay(const SoundMusicTrack* track);
// The file name the last play formed.
const char* SoundSys_MusicGetFileName();
void SoundSys_MusicPause();
void SoundSys_MusicUnPause();
void SoundSys_MusicStop();
void SoundSys_MusicSetVolumeCurrent(float volume);
void SoundSys_MusicSetVolumeMaster(float volume);
float SoundSys_MusicGetVolumeCurrent();
float SoundSys_MusicGetVolumeMaster();
