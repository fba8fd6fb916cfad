// Global light keyframes.
#pragma once

void GlobalLightQTask_Open();
void GlobalLightQTask_Close();
