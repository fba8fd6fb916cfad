// Menu background effects.
#pragma once

void BackgroundFX_Open();
void BackgroundFX_Close();
