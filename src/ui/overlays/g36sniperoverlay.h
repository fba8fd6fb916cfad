// Sniper scope overlays.
#pragma once

void G36SniperOverlay_Open();
void G36SniperOverlay_Close();
