// Sniper scope overlays.
#pragma once

void SniperOverlay_Open();
void SniperOverlay_Close();
