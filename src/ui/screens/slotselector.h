// Slot selector and slot categories.
#pragma once

void SlotSelector_Open();
void SlotSelector_Close();

#include <cstdint>

// The active selector's categories: the one shown (0 none), show one, show none.
int32_t SlotSelector_GetActiveCategoryIfAny();
void SlotSelector_SetActiveCategory(int32_t id);
void SlotSelector_DeactiveateCategory();
