// Level-of-detail settings.
#pragma once
#include "foundation/qtask.h"

void LODSettings_Open();
void LODSettings_Close();

void LODSettings_Update();
QTaskType ModelLODSettingsContainer_GetQTaskType();
