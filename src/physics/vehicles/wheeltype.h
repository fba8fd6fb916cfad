// Wheels.
#pragma once

// WheelType_Open and WheelType_Close have empty bodies, so calling either changes nothing.
void WheelType_Open();
void WheelType_Close();
