// AI tuning.
#pragma once
#include "foundation/qtask.h"

void HumanAIConfig_Open();
void HumanAIConfig_Close();

void HumanAIConfig_LoadSettings(QTask* parent);
