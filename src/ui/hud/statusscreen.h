// Status screen.
#pragma once

// The screen's record, its "StatusDisplay" event and what the world asks of it.
#include "presentation/uilink.h"

// Installs the screen's entries of the link; closing restores the neutral ones.
void StatusScreen_Open();
void StatusScreen_Close();
