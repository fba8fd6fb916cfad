// AI-operated mounted guns.
#pragma once

void AIStationaryGun_Open();
void AIStationaryGun_Close();
