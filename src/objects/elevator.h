// Elevator.
#pragma once

void Elevator_Open();
void Elevator_Close();
