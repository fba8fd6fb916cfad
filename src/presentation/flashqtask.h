// Light flashes.
#pragma once

void FlashQTask_Open();
void FlashQTask_Close();
