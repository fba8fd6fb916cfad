// Car.
#pragma once

// Opened and closed as a pair, like the other vehicle modules.
void CarType_Open();
void CarType_Close();
