// Sound generators: level tasks through which level scripts start and stop
// one named sound ("SoundGenerator_PlaySound", "SoundGenerator_StopSound")
// and read "%s.isPlaying".
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QReference;

constexpr int32_t SOUNDGENERATOR_NAME_SIZE = 32;

struct SoundGenerator {
    QTask tQTask;
    char zSound[SOUNDGENERATOR_NAME_SIZE];
    uint8_t isPlaying;  // a sound was started and not stopped
    QReference* ptSound;
    uint8_t isSymbolsRegistered;
};

void SoundGenerator_Open();
void SoundGenerator_Close();
QTaskType SoundGenerator_GetQTaskType();

// Stops what plays, then starts zSound under the generator (nothing for an
// empty name); isPlaying tells whether a sound task was made.
void SoundGenerator_PlaySound(QTask* generator);
void SoundGenerator_StopSound(QTask* generator);
