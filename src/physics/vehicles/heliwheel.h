// Helicopter doors and wheels.
#pragma once

void HeliWheel_Open();
void HeliWheel_Close();
