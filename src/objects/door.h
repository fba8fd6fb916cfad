// Door.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the door's record; the door type's own record replaces it. Only
// what the game-item registry reads and sets is kept.
struct Door {
    QTask tQTask;
    uint16_t nGameItemID;
    uint8_t isLocked;
    uint8_t isOpen;
    float fOpen;  // 0 closed, 1 open; between: moving
};

QTaskType Door_GetQTaskType();

void Door_Open();
void Door_Close();
