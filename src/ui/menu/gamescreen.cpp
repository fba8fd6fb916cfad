#include "ui/menu/gamescreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GameScreen_Open() {}
void GameScreen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* GameScreen_New(QTask* /*parent*/) { return nullptr; }
QTask* GameScreen_GetViewportQTask(QTask* /*screen*/) { return nullptr; }
QTask* GameScreen_GetInGameMenu(QTask* /*screen*/) { return nullptr; }
