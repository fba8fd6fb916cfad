// AI action stack.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

void HumanAI_Open();
void HumanAI_Close();

// The task the agent aims at; null when none.
QTask* HumanAI_GetTargetQTask(QTask* agent, int32_t isAlive);
