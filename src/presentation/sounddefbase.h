// Sound definitions.
#pragma once

void SoundDefBase_Open();
void SoundDefBase_Close();

#include "foundation/qtask.h"

QTaskType SoundDefBase_GetQTaskType();
// The definition's name; null when it has none.
const char* SoundDefBase_GetName(const QTask* definition);
