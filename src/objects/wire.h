// Zip wire.
#pragma once

void Wire_Open();
void Wire_Close();

#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

// The wire's frame: its forward axis runs from magic vertex 0 to magic vertex 1.
void Wire_GetOrientation(Real32x9* out, QTask* wire);
// 1 when the wire slopes by more than 2 degrees (it is slid down, not climbed).
int32_t Wire_IsSliding(QTask* wire);
void Wire_SetInUse(QTask* wire, int32_t flag);
