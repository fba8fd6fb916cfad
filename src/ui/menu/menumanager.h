// Menu manager: states, screen stack and focus.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void MenuManager_Open();
void MenuManager_Close();

QTask* MenuManager_GetQTask();
QTask* MenuManager_New(QTask* screen, const char* menuScript, int32_t a, int32_t b, int32_t c);
void MenuManager_PushScreen(int32_t screenID, int32_t mode, int32_t flag);

// In-game menus, by their menu ids.
void MenuManager_SetActiveMenu(int32_t menu);
void MenuManager_SetActiveMenuAndState(int32_t menu, int32_t state);
void MenuManager_LeaveMenues(int32_t menu, int32_t a, int32_t b);
void MenuManager_DisableFading();
// Keyboard and mouse navigation of the menus on (1) or off (0).
void MenuManager_EnableNavigation(int32_t flag);
// 3 while the in-game menu is shown.
int32_t MenuManager_GetStatus();
// Hides (1) or shows (0) the in-game menu.
void MenuManager_Hide(int32_t flag);

// Whether the in-game menu is up.
int32_t MenuManager_IsInGameMenuEnabled();
