// Helicopter doors and wheels.
#pragma once

void HeliDoor_Open();
void HeliDoor_Close();
