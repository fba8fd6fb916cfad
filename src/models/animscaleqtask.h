// Animated rigid objects and scale tasks.
#pragma once

void AnimScaleQTask_Open();
void AnimScaleQTask_Close();
