// Timed activation objects.
#pragma once

void GenericTBA_Open();
void GenericTBA_Close();

#include "foundation/qtask.h"

QTaskType GenericTBA_GetQTaskType();
