// Car driver AI.
#pragma once

void CarAI_Open();
void CarAI_Close();
