// Menu texts, buttons and the cursor.
#pragma once

void Cursor_Open();
void Cursor_Close();
