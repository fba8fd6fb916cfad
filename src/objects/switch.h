// Switch.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void Switch_Open();
void Switch_Close();

QTaskType Switch_GetQTaskType();
// The switch was pressed with the value.
void Switch_Pressed(QTask* object, int32_t value);
