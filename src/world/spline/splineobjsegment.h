// Spline object segments and the bent model.
#pragma once

void SplineObjSegment_Open();
void SplineObjSegment_Close();
