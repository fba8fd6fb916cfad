// Text box.
#pragma once
#include <cstdint>

void TextBox_Open();
void TextBox_Close();

void TextBox_AddItem(const char* text, int32_t key);
