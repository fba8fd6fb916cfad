// Polygon lists, billboards and 3D sprites.
#pragma once

void PolyListDynCubeObj_Open();
void PolyListDynCubeObj_Close();
