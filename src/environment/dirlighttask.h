// Directional light and its time-of-day keyframes.
#pragma once

void DirlightQTask_Open();
void DirlightQTask_Close();
