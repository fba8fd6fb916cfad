// Thermal sight: a zoom that also switches thermal vision with the scope.
#pragma once

#include "foundation/qtask.h"

void ThermoSight_Open();
void ThermoSight_Close();
QTaskType ThermoSight_GetQTaskType();
