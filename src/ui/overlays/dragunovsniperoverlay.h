// Sniper scope overlays.
#pragma once

void DragunovSniperOverlay_Open();
void DragunovSniperOverlay_Close();
