// Vehicle base.
#pragma once

void VehicleType_Open();
void VehicleType_Close();
