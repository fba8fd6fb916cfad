// Radios: explodable sets that, while their "On expression" holds, play one of
// four sounds at random with a pause of 5 to 10 s after each, and play their
// shutdown sound when switched off or destroyed. Level expressions read
// "%s.isOn".
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "objects/explodeobject.h"

struct QReference;

constexpr int32_t RADIO_SOUNDS = 4;
constexpr int32_t RADIO_PAUSE_TICKS = 150;  // and a random number of ticks below as many

struct Radio {
    ExplodeObject tExplodeObject;
    QReference* ptSound;  // playing
    int32_t nPause;  // ticks before the next sound, counted once a sound has ended
    uint8_t isOn;  // "%s.isOn"
    uint8_t isSymbolsRegistered;
    LevelExpression tOnExpression;  // "On expression"
    char azSound[RADIO_SOUNDS][EXPLODEOBJECT_NAME_SIZE];  // "Radio sound %d"
    char zShutdownSound[EXPLODEOBJECT_NAME_SIZE];
};

inline Radio* Radio_Get(QTask* task) { return reinterpret_cast<Radio*>(task); }

void Radio_Open();
void Radio_Close();
QTaskType Radio_GetQTaskType();
