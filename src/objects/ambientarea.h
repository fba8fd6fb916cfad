// Ambient areas: boxes that play background sounds around the listener at
// random intervals, fading in and out, and that give a place a noise level
// for AI hearing.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "level/levelexpression.h"

struct QReference;

constexpr int32_t AMBIENTAREA_MAX_NAMES = 8;
constexpr int32_t AMBIENTAREA_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr int32_t AMBIENTAREA_SOUNDDEF_SIZE = 256;
constexpr int32_t AMBIENTAREA_MAX_NOISY = 200;

struct AmbientArea {
    QTask tQTask;
    Real64x3 vPosition;  // centre of the box
    Real32x9 mOrientation;  // box axes to world directions
    Real64x3 vSize;  // half sizes, metres
    double fFalloff;  // metres beyond the box
    double fMinDelay, fRandomWait;  // seconds
    char zSoundDef[AMBIENTAREA_SOUNDDEF_SIZE];  // names separated by blanks, ";" or ","
    uint8_t isInsideBuildings, isOutsideBuildings;
    LevelExpression tOnExpression;
    double fFadeTime;  // seconds from silence to full volume
    uint8_t isControlledByMusicVolume;
    float fNoiseLevel;  // 0 to 1
    double fVolume, fTargetVolume;
    int32_t nWait;  // ticks
    char azNames[AMBIENTAREA_MAX_NAMES][AMBIENTAREA_NAME_SIZE];
    int32_t nNames;
    QReference* ptSound;
};

void AmbientArea_Open();
void AmbientArea_Close();
QTaskType AmbientArea_GetQTaskType();

// A new area as the last child of the parent.
QTask* AmbientArea_New(QTask* parent);
void AmbientArea_SetParameters(QTask* area, const Real64x3* position, const Real32x9* orientation,
                               const Real64x3* size, double falloff, const char* sounds);
// One tick of the area as the microphone hears it (the run handler passes the
// running game's; without one an area does nothing).
void AmbientArea_Listen(QTask* area, QTask* microphone);
// The largest noise level of the noisy areas around the position, at most 1.
float AmbientArea_GetNoiseLevelAtPosition(const Real64x3* position);
