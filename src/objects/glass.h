// Breakable glass.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the pane's record; the glass type's own record replaces it. Only
// what the game-item registry reads and sets is kept.
struct Glass {
    QTask tQTask;
    uint16_t nGameItemID;
    uint8_t isBroken;
};

QTaskType Glass_GetQTaskType();
// Breaks the pane.
void Glass_Break(QTask* pane);

void Glass_Open();
void Glass_Close();
