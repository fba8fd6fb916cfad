// Sniper scope overlays.
#pragma once

void G11SniperOverlay_Open();
void G11SniperOverlay_Close();
