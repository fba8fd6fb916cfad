// Game screen.
#pragma once
#include "foundation/qtask.h"

void GameScreen_Open();
void GameScreen_Close();

QTask* GameScreen_New(QTask* parent);
QTask* GameScreen_GetViewportQTask(QTask* screen);
QTask* GameScreen_GetInGameMenu(QTask* screen);
