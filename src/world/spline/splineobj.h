// Spline objects and waypoints.
#pragma once

void SplineObj_Open();
void SplineObj_Close();
