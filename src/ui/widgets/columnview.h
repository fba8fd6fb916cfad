// Column view and its columns.
#pragma once
#include <cstdint>

void ColumnView_Open();
void ColumnView_Close();

// The column view being filled.
void ColumnView_Clear();
// The new row's index.
int32_t ColumnView_AddEntry();
void ColumnView_SetEntry(int32_t row, const char* text, int32_t column, void* none);
void ColumnView_ClearSelection();
int32_t ColumnView_IsSelection();
