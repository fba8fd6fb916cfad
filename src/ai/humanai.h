// AI action stack.
#pragma once

void HumanAI_Open();
void HumanAI_Close();
