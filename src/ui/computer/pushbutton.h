// Menu items.
#pragma once

void PushButton_Open();
void PushButton_Close();
