// Level timers.
#pragma once

void LevelTimer_Open();
void LevelTimer_Close();
