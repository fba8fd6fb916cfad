// Scroll list box.
#pragma once
#include <cstdint>

void ScrollListBox_Open();
void ScrollListBox_Close();

void ScrollListBox_AddItemEx(const char* text, int32_t value, int32_t flag);
void ScrollListBox_AddItem(const char* text, int32_t key);
