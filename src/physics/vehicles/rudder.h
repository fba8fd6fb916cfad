// Plane parts.
#pragma once

void Rudder_Open();
void Rudder_Close();
