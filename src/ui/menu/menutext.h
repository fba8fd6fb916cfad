// Menu texts, buttons and the cursor.
#pragma once
#include <cstdint>

void MenuText_Open();
void MenuText_Close();

void MenuText_SetText(int32_t id, const char* text);
