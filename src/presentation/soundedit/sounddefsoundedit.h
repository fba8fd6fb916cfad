// The editing type of the plain sound definition: its parameter list, and
// derived values kept up to date when a field changes.
#pragma once
#include "foundation/qtask.h"

void SoundDefSoundEdit_Open();
void SoundDefSoundEdit_Close();
QTaskType SoundDefSoundEdit_GetQTaskType();
