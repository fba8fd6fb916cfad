// Overlay holder and zoom overlay.
#pragma once

void ZoomOverlay_Open();
void ZoomOverlay_Close();
