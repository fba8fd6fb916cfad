// Status messages.
#pragma once
#include <cstdint>

// StatusMessage_New, which the world calls.
#include "presentation/uilink.h"

// STAND-IN: the status message's whole record replaces this one, which holds
// only what the message screen reads and writes.
struct StatusMessage {
    QTask tQTask;
    const char* pzSprite;  // may be null or empty
    const char* pzText;    // may be null
    int32_t isCutscene;
    int32_t nTickSent;
    int32_t isFinishedPrinting;
};

// Installs the module's entry of the link; closing restores the neutral one.
void StatusMessage_Open();
void StatusMessage_Close();

void StatusMessage_CleanUp();
