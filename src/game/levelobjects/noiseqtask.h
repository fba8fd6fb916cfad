// Noise and smoothing value tasks.
#pragma once

void NoiseQTask_Open();
void NoiseQTask_Close();
