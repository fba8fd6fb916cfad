// Car.
#pragma once

// Opened and closed as a pair, like the other vehicle modules.
void Car_Open();
void Car_Close();
