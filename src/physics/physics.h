// Rigid-body integrator and wings.
#pragma once

void Physics_Open();
void Physics_Close();
