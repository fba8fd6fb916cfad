// Menu manager: states, screen stack and focus.
#pragma once

void DialogWindow_Open();
void DialogWindow_Close();
