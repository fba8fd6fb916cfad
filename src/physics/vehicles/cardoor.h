// Car doors.
#pragma once

void CarDoor_Open();
void CarDoor_Close();
