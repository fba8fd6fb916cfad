// Rigid-body integrator and wings.
#pragma once

void SimBoneDynCubeObj_Open();
void SimBoneDynCubeObj_Close();
