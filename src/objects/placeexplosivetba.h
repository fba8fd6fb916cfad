// Timed activation objects.
#pragma once

void PlaceExplosiveTBA_Open();
void PlaceExplosiveTBA_Close();
