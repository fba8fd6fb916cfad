// Animated rigid objects and scale tasks.
#pragma once

void AnimRigidDynCubeObj_Open();
void AnimRigidDynCubeObj_Close();
