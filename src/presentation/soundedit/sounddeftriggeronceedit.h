// The editing type of the trigger-once definition: its parameter list, and
// derived values kept up to date when a field changes.
#pragma once
#include "foundation/qtask.h"

void SoundDefTriggerOnceEdit_Open();
void SoundDefTriggerOnceEdit_Close();
QTaskType SoundDefTriggerOnceEdit_GetQTaskType();
