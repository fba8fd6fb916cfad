// World particles.
#pragma once

void Particle2DDynCubeObj_Open();
void Particle2DDynCubeObj_Close();
