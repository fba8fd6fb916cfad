// Elevator floor indicator.
#pragma once

void ElevatorFloorIndicator_Open();
void ElevatorFloorIndicator_Close();
