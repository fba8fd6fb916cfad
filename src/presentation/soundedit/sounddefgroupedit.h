// The editing type of the definition group: its name as a parameter.
#pragma once
#include "foundation/qtask.h"

void SoundDefGroupEdit_Open();
void SoundDefGroupEdit_Close();
QTaskType SoundDefGroupEdit_GetQTaskType();
