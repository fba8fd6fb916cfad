// Player tuning.
#pragma once
#include "foundation/qtask.h"

void HumanPlayerConfig_Open();
void HumanPlayerConfig_Close();

void HumanPlayerConfig_LoadSettings(QTask* parent);
