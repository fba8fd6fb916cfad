// Slot selector and slot categories.
#pragma once

void SlotSelector_Open();
void SlotSelector_Close();
