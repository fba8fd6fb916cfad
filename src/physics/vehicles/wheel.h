// Wheels.
#pragma once

// Wheel_Open and Wheel_Close have empty bodies, so calling either changes nothing.
void Wheel_Open();
void Wheel_Close();
