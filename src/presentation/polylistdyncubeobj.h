// Polygon lists, billboards and 3D sprites.
#pragma once
#include <cstdint>

void PolyListDynCubeObj_Open();
void PolyListDynCubeObj_Close();
// "PolyListDynCubeObjPrimitive"; -1 while closed.
int32_t PolyListDynCubeObj_GetPrimType();
