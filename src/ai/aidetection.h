// Visual detection engine.
#pragma once

void AIDetection_Open();
void AIDetection_Close();
