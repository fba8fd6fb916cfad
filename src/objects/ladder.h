// Ladder.
#pragma once

void Ladder_Open();
void Ladder_Close();
