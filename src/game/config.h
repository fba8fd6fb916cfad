// Player profiles and the options file.
#pragma once
#include <cstdint>

void Config_Open();
void Config_Close();

// Read and write the player profiles and options.
void Config_Load(const char* path);
void Config_Save(const char* path);
// Ignores an index not below the profile count.
void Config_SetActivePlayerProfileIndex(int32_t index);
