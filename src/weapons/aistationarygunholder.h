// AI-operated mounted guns.
#pragma once

void AIStationaryGunHolder_Open();
void AIStationaryGunHolder_Close();
