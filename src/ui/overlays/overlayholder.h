// Overlay holder and zoom overlay.
#pragma once

void OverlayHolder_Open();
void OverlayHolder_Close();
