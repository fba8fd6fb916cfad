// Save-game files.
#pragma once

void SaveGame_Open();
void SaveGame_Close();
