#include "ui/screens/slotselector.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SlotSelector_Open() {}
void SlotSelector_Close() {}

// STAND-IN: the slot selector replaces this one shared category number.
namespace {
int32_t SlotSelector_nActiveCategory = 0;
}
int32_t SlotSelector_GetActiveCategoryIfAny() { return SlotSelector_nActiveCategory; }
void SlotSelector_SetActiveCategory(int32_t id) { SlotSelector_nActiveCategory = id; }
void SlotSelector_DeactiveateCategory() { SlotSelector_nActiveCategory = 0; }
