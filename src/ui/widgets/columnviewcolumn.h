// Column view and its columns.
#pragma once

void ColumnViewColumn_Open();
void ColumnViewColumn_Close();
