// Door.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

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

// Activation: a picked lock, a toggle (from a position: the side it opens
// away from) and the sound of opening.
void Door_SetPicked(QTask* door, int32_t isPicked);
void Door_ToggleOpenDoor(QTask* door);
void Door_ToggleOpenDoorEx(QTask* door, const Real64x3* position);
const char* Door_GetActivateSound(QTask* door);

void Door_Open();
void Door_Close();
