// Conditional sounds: a sound started when the "Condition" expression becomes
// true and stopped when it becomes false again, as a simple sound request or a
// sound object at a position or following the listener; optionally only once.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/real.h"
#include "level/levelexpression.h"
#include "presentation/soundsys.h"

constexpr int32_t CONDITIONALSOUND_NAME_SIZE = 32;

struct ConditionalSound {
    QTask tQTask;
    LevelExpression tCondition;
    char zSoundDef[CONDITIONALSOUND_NAME_SIZE];
    Real64x3 vPosition;
    uint8_t isSimple;
    uint8_t isOneShot;
    int32_t nPlayTick;  // published as "%s.nPlayTick"; always -1
    uint8_t isRun;
    uint8_t isLastRun;
    uint8_t isPlaying;
    uint8_t isRelativeToMicrophone;
    uint8_t isSymbolsRegistered;
    SoundRequest tRequest;
    QReference* ptSound;
    uint8_t isStarted;
};

QTaskType ConditionalSound_GetQTaskType();

void ConditionalSound_Open();
void ConditionalSound_Close();
