// Tracer bullets.
#pragma once

void Tracerbullet_Open();
void Tracerbullet_Close();
