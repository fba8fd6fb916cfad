// Smoke and flash-bangs.
#pragma once

void FlashBang_Open();
void FlashBang_Close();
