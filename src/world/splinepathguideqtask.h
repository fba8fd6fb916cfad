// Spline path guides.
#pragma once

void SplinePathGuideQTask_Open();
void SplinePathGuideQTask_Close();
