// Column view and its columns.
#pragma once

void ColumnView_Open();
void ColumnView_Close();
