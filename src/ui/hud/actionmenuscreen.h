// Action menu screen.
#pragma once

void ActionMenuScreen_Open();
void ActionMenuScreen_Close();
