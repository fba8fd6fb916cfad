// Action menu screen.
#pragma once

void ActionMenuScreen_Open();
void ActionMenuScreen_Close();

#include <cstdint>

#include "foundation/qtask.h"

QTask* ActionMenuScreen_GetQTask();
// "DrawActionItem", sent to the player's activation candidate.
QTaskEvent ActionMenuScreen_GetDrawActionItemQTaskEvent();
// Registers the sprite centred at the record's place; nothing for null.
void ActionMenuScreen_DrawActionItem(QTask* screen, const void* sprite, void* record);
// Moves the menu's choice by delta items.
void ActionMenuScreen_Scroll(int32_t delta);
