// Action menu screen: the heads-up display's row of what the player can do
// now. Objects register items every tick; the list keeps them in a stable
// order, the first is the selected one.
#pragma once
#include <cstdint>

// What the world asks of the screen, and the tick's action items.
#include "presentation/uilink.h"

struct QReference;

constexpr int32_t ACTIONMENUSCREEN_ITEMS = 6;

struct ActionItem {
    int32_t nTick;
    QReference* ptOwner;
    QReference* ptTarget;
    const void* pKey;
    uint8_t isPlaced;
    uint8_t isRegistered;
    uint8_t isUsed;
};

struct ActionMenuScreen {
    QTask tQTask;
    ActionItem atItem[ACTIONMENUSCREEN_ITEMS];
    int32_t nNoDrawTimeout;
    int32_t nScroll;
    int32_t nShown;
    int32_t anShown[ACTIONMENUSCREEN_ITEMS];
    int32_t nOrder;
    int32_t anOrder[ACTIONMENUSCREEN_ITEMS];
};

// The context of "DrawActionItem".
struct DrawActionItemRequest {
    ActionItem* ptItem;
    float vX, vY;  // centre-top of the icon
    const QSprite* ptBehind;  // drawn first, may be null
    int32_t nWidth, nHeight;  // filled in by the drawer
};

// Installs the screen's entries of the link; closing restores the neutral ones.
void ActionMenuScreen_Open();
void ActionMenuScreen_Close();

QTaskType ActionMenuScreen_GetQTaskType();
// The list's pulse, -8 to 8.
int32_t ActionMenuScreen_GetPulse();
