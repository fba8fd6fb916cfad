// Map control (round, time and score limits).
#pragma once

void MapControl_Open();
void MapControl_Close();

void MapControl_ClearClientState();
void MapControl_ServerReset();
