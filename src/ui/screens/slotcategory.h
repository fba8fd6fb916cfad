// Slot selector and slot categories.
#pragma once

void SlotCategory_Open();
void SlotCategory_Close();
