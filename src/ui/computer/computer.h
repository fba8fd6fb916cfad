// Map computer: the task that exists while the player has the computer open;
// it switches the game's viewport into the computer's screen and back.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
// The map computer calls the player makes.
#include "presentation/uilink.h"

struct QCamera;

// The computer's parent is the player.
struct Computer {
    QTask tQTask;
    Real64x3 tViewPos;  // the player's view, refreshed every tick
    Real32x9 tViewOrientation;
};

// Registers the type and installs the module's entries of the link; closing
// restores the neutral ones.
void Computer_Open();
void Computer_Close();
QTaskType Computer_GetQTaskType();
// Computer_New, Computer_Delete, Computer_GetComputerQTask, Computer_SetEnabled
// and Computer_SetStartupMode are the link's (uilink.h).

// Whether the map page is available (1 at start), as the player's input task
// last wrote it.
int32_t Computer_GetEnabled();
// The page the next opening starts on.
int32_t Computer_GetStartupMode();
// The running game's viewport, or null.
QTask* Computer_GetViewportQTask();
// The camera record the game's viewport looks through, or null.
QCamera* Computer_GetQCamera();

// Trace filters that never hit; nothing links them.
void* Computer_WeaponCollisionEvaluateHandler(QTask* task, void* answer);
void* Computer_ObjectCollisionEvaluateHandler(QTask* task, void* answer);
void* Computer_GetNextZEvaluateHandler(QTask* task, void* answer);
