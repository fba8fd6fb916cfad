// Environment sound: a level object holding a level's ambient sound, and the
// echo test that measures the walls left and right of the game's camera.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QCamera;
struct QReference;

constexpr int32_t ENVIRONMENTSOUND_BANDS = 4;
constexpr int32_t ENVIRONMENTSOUND_NAME_SIZE = 16;  // 15 characters and the terminator
// A side's trace reaches 10 m; every band lost this much a tick (three seconds
// from full to nothing).
constexpr double ENVIRONMENTSOUND_ECHO_REACH = 40960.0;
constexpr float ENVIRONMENTSOUND_ECHO_DECAY = 0.011111111f;

struct EnvironmentSound {
    QTask tQTask;
    uint8_t isEcco;  // "Ecco on": run the echo test every tick
    uint8_t isRainOn;  // the other three switches are kept and saved only
    uint8_t isSeaOn;
    uint8_t isWindOn;
    char szRainSound[ENVIRONMENTSOUND_NAME_SIZE];  // the ambient sound's definition
    float vVolume;  // 0 at every rebuild, changed by nothing else
    QReference* tSound;  // the ambient sound, a child of this object
    float avEccoLeft[ENVIRONMENTSOUND_BANDS];  // 0..1 per distance band
    float avEccoRight[ENVIRONMENTSOUND_BANDS];
};

void EnvironmentSound_Open();
void EnvironmentSound_Close();
QTaskType EnvironmentSound_GetQTaskType();
// The camera the echo test looks from; the running game hands over its own
// when it is created. None: the echo test waits.
void EnvironmentSound_SetCamera(QCamera* camera);
QCamera* EnvironmentSound_GetCamera();
// The band of a wall that many whole metres away.
int32_t EnvironmentSound_GetBand(int32_t metres);
