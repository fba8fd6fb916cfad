// Software render back end.
#pragma once
#include <cstdint>

void QVertex_Open();
void QVertex_Close();
// "QVertex:RegisterStrip" and the primitive type "QVertex:DrawStrip"; -1 while closed.
int32_t QVertex_GetRegisterStripMethod();
int32_t QVertex_GetStripPrimType();
