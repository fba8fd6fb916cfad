// Sound definitions.
#pragma once

void SoundDefBase_Open();
void SoundDefBase_Close();

#include "foundation/qtask.h"

struct SoundRequest;

QTaskType SoundDefBase_GetQTaskType();
// The definition's name; null when it has none.
const char* SoundDefBase_GetName(const QTask* definition);
// The request a definition embeds; null when it has none.
SoundRequest* SoundDefBase_GetRequest(QTask* definition);
