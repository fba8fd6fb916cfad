// Level scripts, sequence commands and delayed runs.
#pragma once

void LevelScript_Open();
void LevelScript_Close();
