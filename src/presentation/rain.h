// Rain.
#pragma once

#include "foundation/qtask.h"

void Rain_Open();
void Rain_Close();
QTaskType Rain_GetQTaskType();
