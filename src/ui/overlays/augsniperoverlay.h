// Sniper scope overlays.
#pragma once

void AugSniperOverlay_Open();
void AugSniperOverlay_Close();
