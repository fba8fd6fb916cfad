// Particle systems.
#pragma once

void ParticleSystem_Open();
void ParticleSystem_Close();
