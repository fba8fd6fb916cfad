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
// Draws the list.
void ActionMenuScreen_Draw(QTask* list);
// Moves the menu's choice by delta items.
void ActionMenuScreen_Scroll(int32_t delta);
// The tick's action items, six at most: owner (the object offered), target
// (the human it is offered to) and key (what the choice stands for, or null).
// Registers the item in its own slot or a free one; 0 when all six are taken.
int32_t ActionMenuScreen_RegisterActionItem(QTask* list, QTask* owner, QTask* target, const void* key);
// The item of slot 0 to 5 through the three outs (each may be null); 0 when none.
int32_t ActionMenuScreen_GetCurrentItem(QTask* list, int32_t slot, QTask** owner, QTask** target, const void** key);
// 1 when the list's selected item has that owner and key.
int32_t ActionMenuScreen_IsFirstActionItem(QTask* list, const QTask* owner, const void* key);
// Empties the six items.
void ActionMenuScreen_ClearHistory(QTask* list);
// Hides the action list for that many ticks.
void ActionMenuScreen_SetNoDrawTimeout(QTask* list, int32_t ticks);
