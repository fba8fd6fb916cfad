// Mission timer.
#pragma once

void MissionTimer_Open();
void MissionTimer_Close();
