// Mines.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the proximity mine's record; the mine type's own record replaces
// it. Only what the game-item registry reads and sets is kept.
struct Mine {
    QTask tQTask;
    uint16_t nGameItemID;
    double avPosition[3];
    float afDirection[3];
};

void Mine_Open();
void Mine_Close();

void Mine_DeleteAll();
QTaskType Mine_GetQTaskType();
// Creates a proximity mine from 36 bytes of item data (position as three
// 64-bit reals, direction as three 32-bit reals) under the game-item id, in
// the level's dynamic task; none without one.
QTask* Mine_CreateFromItem(const uint8_t* data, uint16_t id);
