// The editing type of the graph definition: its parameter list, and derived
// values kept up to date when a field changes.
#pragma once
#include "foundation/qtask.h"

void SoundDefGraphEdit_Open();
void SoundDefGraphEdit_Close();
QTaskType SoundDefGraphEdit_GetQTaskType();
