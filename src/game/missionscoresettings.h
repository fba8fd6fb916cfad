// Mission score settings and ranks.
#pragma once

void MissionScoreSettings_Open();
void MissionScoreSettings_Close();
