// Team manager (team scores, fair team and auto-balance).
#pragma once
#include <cstdint>

void TeamManager_Open();
void TeamManager_Close();

void TeamManager_ClearScore();
// Team 1's score for 1, team 0's for any other; -1 without a team manager.
int32_t TeamManager_GetScore(int32_t team);
