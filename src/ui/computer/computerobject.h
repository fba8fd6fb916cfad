// Computer objects drawing.
#pragma once
#include "foundation/qtask.h"

void ComputerObject_Open();
void ComputerObject_Close();

QTaskEvent ComputerObject_GetDrawComputerObjectQTaskEvent();
