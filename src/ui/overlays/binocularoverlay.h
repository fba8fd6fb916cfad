// Binocular overlay and infrared switch.
#pragma once

// BinocularOverlay_EnableInfra, which the weapons call.
#include "presentation/uilink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void BinocularOverlay_Open();
void BinocularOverlay_Close();
