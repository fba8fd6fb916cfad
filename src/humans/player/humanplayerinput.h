// Player input, recording and playback.
#pragma once

void HumanPlayerInput_Open();
void HumanPlayerInput_Close();

// Blocks the fire button until it is released.
void HumanPlayerInput_SetFreezeFire();
