// Explosions.
#pragma once

void Explosion0_Open();
void Explosion0_Close();
