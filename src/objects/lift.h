// Lift and floors.
#pragma once

void Lift_Open();
void Lift_Close();
