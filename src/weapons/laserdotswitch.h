// Laser designator and laser dot.
#pragma once

void LaserDotSwitch_Open();
void LaserDotSwitch_Close();
