// Laser designator overlay.
#pragma once

void LaserDesignatorOverlay_Open();
void LaserDesignatorOverlay_Close();
