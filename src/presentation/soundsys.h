// Sound system.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// STAND-IN: the sound system's request record replaces this one; its users
// only fill and clear it.
struct SoundRequest {
    void* ptSound;
    int32_t nID;
    int32_t nFlags;
};
struct World;

void SoundSys_Open();
void SoundSys_Close();

// Sound is disabled on the server: nothing plays or is found.
void SoundSys_ClearPlayList();
void SoundSys_EditorEnabled(int32_t flag);
QTask* SoundSys_NewSoundDefParentQTask(QTask* parent, const char* directory);
void SoundSys_InitRequest(SoundRequest* request, const char* soundName, int32_t flag);
QTask* SoundSys_NewControlQTask(QTask* parent);
void SoundSys_SetFrequency(double ticksPerSecond);
QTask* SoundSys_NewSoundFn(QTask* parent, const char* soundName);
void SoundSys_RequestSoundFn(SoundRequest* request);
void SoundSys_ScanDirectoryForSoundResourcesToAdd(const char* directory);
void SoundSys_ScanDirectoryForSoundResourcesToRemove(const char* directory);
void SoundSys_SetActiveWorld(World* world);
void SoundSys_SetSoundPosition(QTask* sound, const Real64x3* position);
void SoundSys_SetSoundRelativeToMicrophone(QTask* sound, int32_t flag);
int32_t SoundSys_SoundPlaying(const SoundRequest* request);
// Plays a sample once without a sound definition.
QTask* SoundSys_PlaySimpleSoundFn(const char* sampleName, int32_t flag, QTask* parent);
