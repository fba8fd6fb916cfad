// Hit zones and death zones.
#pragma once

void HitZone_Open();
void HitZone_Close();
