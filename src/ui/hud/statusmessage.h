// Status messages.
#pragma once
#include <cstdint>

// StatusMessage_New, which the world calls.
#include "presentation/uilink.h"

// Installs the module's entry of the link; closing restores the neutral one.
void StatusMessage_Open();
void StatusMessage_Close();

void StatusMessage_CleanUp();
