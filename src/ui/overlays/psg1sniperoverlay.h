// Sniper scope overlays.
#pragma once

void Psg1SniperOverlay_Open();
void Psg1SniperOverlay_Close();
