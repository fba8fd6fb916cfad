// Game screen: what a running game shows, the world viewport, the heads-up
// display and the in-game menu.
#pragma once
#include "foundation/qreference.h"
#include "foundation/qtask.h"

constexpr char GAMESCREEN_INGAME_MENU_SCRIPT[] = "LOCAL:menusystem/ingamemenu.qsc";

struct GameScreen {
    QTask tQTask;
    QTask* ptStatusScreen;
    QTask* ptViewport;
    QReference* ptInGameMenu;  // also a child: its script creates it here
};

void GameScreen_Open();
void GameScreen_Close();

QTask* GameScreen_New(QTask* parent);
QTask* GameScreen_GetViewportQTask(QTask* screen);
// The in-game menu manager, or null once it is gone.
QTask* GameScreen_GetInGameMenu(QTask* screen);
QTaskType GameScreen_GetQTaskType();
// The running game's screen (the newest one made), or null.
QTask* GameScreen_GetLive();
