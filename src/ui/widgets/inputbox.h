// Input box.
#pragma once

void InputBox_Open();
void InputBox_Close();

void InputBox_SetString(const char* text);
