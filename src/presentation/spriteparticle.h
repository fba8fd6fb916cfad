// Particle systems.
#pragma once

void SpriteParticle_Open();
void SpriteParticle_Close();
