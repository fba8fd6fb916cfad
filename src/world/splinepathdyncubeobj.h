// Spline paths.
#pragma once

void SplinePathDynCubeObj_Open();
void SplinePathDynCubeObj_Close();

void SplinePath_SetFlowFrequency(double ticksPerSecond);
