// Menu texts, buttons and the cursor.
#pragma once

void MenuButton_Open();
void MenuButton_Close();
