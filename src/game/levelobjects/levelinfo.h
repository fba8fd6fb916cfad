// Containers, conditional containers and sub-levels.
#pragma once

void LevelInfo_Open();
void LevelInfo_Close();
