// Laser designator and laser dot.
#pragma once

void LaserDesignator_Open();
void LaserDesignator_Close();
