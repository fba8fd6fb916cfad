// Toggle box.
#pragma once

void ToggleBox_Open();
void ToggleBox_Close();
