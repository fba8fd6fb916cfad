// Player input, recording and playback: the player's child task that turns
// input port 0 (or a recorded file) into one frame of input channels a tick,
// hands it to the player and, on a client, sends the player update.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void HumanPlayerInput_Open();
void HumanPlayerInput_Close();
QTaskType HumanPlayerInput_GetQTaskType();

// Blocks the fire button until it is released.
void HumanPlayerInput_SetFreezeFire();
// The updates sent because the interval ran out and because the velocity
// changed or a send was forced; both 0 for no task.
void HumanPlayerInput_GetSendCounts(const QTask* input, int32_t* timeSends, int32_t* diffSends);
