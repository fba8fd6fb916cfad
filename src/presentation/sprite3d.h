// Polygon lists, billboards and 3D sprites.
#pragma once

void Sprite3D_Open();
void Sprite3D_Close();
