// Polygon lists, billboards and 3D sprites.
#pragma once

void Billboard_Open();
void Billboard_Close();
