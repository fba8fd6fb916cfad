// Laser designator and laser dot.
#pragma once

void LaserDot_Open();
void LaserDot_Close();
