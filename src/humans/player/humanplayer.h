// Player type and lifecycle.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void HumanPlayer_Open();
void HumanPlayer_Close();

int32_t HumanPlayer_IsInvincible();
void HumanPlayer_SelectWeapon(QTask* player, int32_t flag);
