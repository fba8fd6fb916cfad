// Plane.
#pragma once

// Plane_Open and Plane_Close have empty bodies, so calling either changes nothing.
void Plane_Open();
void Plane_Close();
