// Menu manager: states, screen stack and focus.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void MenuManager_Open();
void MenuManager_Close();

QTask* MenuManager_GetQTask();
QTask* MenuManager_New(QTask* screen, const char* menuScript, int32_t a, int32_t b, int32_t c);
void MenuManager_PushScreen(int32_t screenID, int32_t mode, int32_t flag);
