// Noise and smoothing value tasks.
#pragma once

void SmoothQTask_Open();
void SmoothQTask_Close();
