// Conveyor belt.
#pragma once

void ConveyorBelt_Open();
void ConveyorBelt_Close();
