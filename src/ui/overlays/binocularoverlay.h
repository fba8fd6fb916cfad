// Binocular overlay and infrared switch.
#pragma once

void BinocularOverlay_Open();
void BinocularOverlay_Close();
