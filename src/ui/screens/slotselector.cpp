#include "ui/screens/slotselector.h"

// STAND-IN: the slot selector replaces this one shared category number.
namespace {
int32_t SlotSelector_nActiveCategory = 0;

int32_t GetActiveCategoryIfAny() { return SlotSelector_nActiveCategory; }
void SetActiveCategory(int32_t id) { SlotSelector_nActiveCategory = id; }
void DeactiveateCategory() { SlotSelector_nActiveCategory = 0; }

constexpr SlotSelectorTable SlotSelector_tTable = {GetActiveCategoryIfAny, SetActiveCategory, DeactiveateCategory};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the selector.
void SlotSelector_Open() { SlotSelector_SetTable(&SlotSelector_tTable); }
void SlotSelector_Close() { SlotSelector_SetTable(nullptr); }
