// Menu manager: states, screen stack and focus.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/qsprite.h"
// The in-game menu calls the player and the network modes make.
#include "presentation/uilink.h"
#include "ui/menu/menuwindow.h"

// Installs the menu system's entries of the links (and the join menus' view in
// the server browser); closing restores the neutral ones.
void MenuManager_Open();
void MenuManager_Close();

QTask* MenuManager_New(QTask* screen, const char* menuScript, int32_t a, int32_t b, int32_t c);
void MenuManager_PushScreen(int32_t screenID, int32_t mode, int32_t flag);

// The manager's type; undefined while no "MenuManager" type is registered.
QTaskType MenuManager_GetQTaskType();
// The manager's mouse record of this tick.
MenuInputContext* MenuManager_GetInputContext(QTask* manager);
// The cursor moved since the manager last ran its screen.
int32_t MenuManager_IsCursorMoved(QTask* manager);
// Lays out the active screen again, when there is one.
void MenuManager_FormatActiveScreen(QTask* manager);
// The manager's sprite and font of that name, or null.
QSprite* MenuManager_GetSprite(QTask* manager, const char* name);
QSprite* MenuManager_GetFont(QTask* manager, const char* name);

// STAND-IN: until the manager keeps its own, one input record and moved flag
// serve every manager; tests fill them.
struct MenuManagerStandInInput {
    MenuInputContext tInputContext;
    uint8_t isCursorMoved;
};
extern MenuManagerStandInInput MenuManager_tStandInInput;
