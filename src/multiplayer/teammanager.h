// Team manager (team scores, fair team and auto-balance).
#pragma once

void TeamManager_Open();
void TeamManager_Close();

void TeamManager_ClearScore();
