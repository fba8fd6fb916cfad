// Hit zones and death zones.
#pragma once

void DeathZone_Open();
void DeathZone_Close();
