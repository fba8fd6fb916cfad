// Computer pages: objectives, log and plans.
#pragma once
#include <cstdint>

void ComputerObjectives_Open();
void ComputerObjectives_Close();
// The current objective's text and the line of objective tags, each at most
// capacity characters.
void ComputerObjectives_GetStatusStrings(char* current, char* tags, int32_t capacity);
