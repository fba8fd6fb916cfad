// The base type of the fire-type plug-ins: the defaults every fire type
// answers unless it links its own.
#pragma once

#include "foundation/qtask.h"

void FireType_Open();
void FireType_Close();
QTaskType FireType_GetQTaskType();
