// List box.
#pragma once
#include <cstdint>

void ListBox_Open();
void ListBox_Close();

void ListBox_AddItem(const char* text, int32_t key);
