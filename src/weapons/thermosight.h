// Zoom and thermal sight.
#pragma once

void ThermoSight_Open();
void ThermoSight_Close();
