// C4 bombs and bomb areas.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the planted C4 bomb's record; the bomb type's own record replaces
// it. Only what the game-item registry reads and sets is kept.
struct C4BombItem {
    QTask tQTask;
    uint16_t nGameItemID;
    double avPosition[3];
    float afDirection[3];
    float afSeconds[2];  // two tick counters / 30
};

void Bomb_Open();
void Bomb_Close();

QTaskType Bomb_GetC4QTaskType();
// Creates a planted C4 bomb from 44 bytes of item data (position as three
// 64-bit reals, direction as three 32-bit reals, two times in seconds) under
// the game-item id, in the level's dynamic task; none without one.
QTask* Bomb_CreateC4FromItem(const uint8_t* data, uint16_t id);
