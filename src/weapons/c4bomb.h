// C4 bombs and bomb areas.
#pragma once

void C4Bomb_Open();
void C4Bomb_Close();

#include <cstdint>
// 1 while a bomb area holds an armed bomb (or one that exploded or was disarmed).
int32_t C4Bomb_IsPlanted();
