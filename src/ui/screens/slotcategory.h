// Slot categories: one numbered page of a slot selector, ten slots of item ids
// with the owner's callbacks taken when the page was made.
#pragma once
#include <cstdint>

#include "multiplayer/menulink.h"

constexpr int32_t SLOTCATEGORY_NAME_SIZE = 32;
constexpr int32_t SLOTCATEGORY_EMPTY = -1;
// A slot's text: at most 60 characters.
constexpr int32_t SLOTCATEGORY_SLOT_TEXT_SIZE = 61;

struct SlotCategory {
    QTask tQTask;
    int32_t nID;
    char zName[SLOTCATEGORY_NAME_SIZE];  // a localisation key
    int32_t anSlot[SLOTSELECTOR_SLOTS];  // item ids, SLOTCATEGORY_EMPTY for none
    SlotSelectorClickFn pfClick;
    SlotSelectorIsEnabledFn pfIsEnabled;
    SlotSelectorTextFn pfText;
};

// What a category is made from.
struct SlotCategoryContext {
    const char* zName;
    int32_t nID;
    SlotSelectorClickFn pfClick;
    SlotSelectorIsEnabledFn pfIsEnabled;
    SlotSelectorTextFn pfText;
};

void SlotCategory_Open();
void SlotCategory_Close();
QTaskType SlotCategory_GetQTaskType();
// A new category under the selector, every slot empty.
SlotCategory* SlotCategory_New(QTask* selector, const SlotCategoryContext* context);

// The slot's item id, or null when the slot is empty or not 0 to 9.
int32_t* SlotCategory_GetItem(SlotCategory* category, int32_t slot);
int32_t SlotCategory_IsSlotEmpty(const SlotCategory* category, int32_t slot);
// Filled, and the is-enabled callback accepts the item.
int32_t SlotCategory_IsSlotEnabled(const SlotCategory* category, int32_t slot);
int32_t SlotCategory_IsCategoryEmpty(const SlotCategory* category);
// Stores the item id; a slot outside 0 to 9 is refused (0).
int32_t SlotCategory_Add(SlotCategory* category, int32_t item, int32_t slot);
SlotSelectorClickFn SlotCategory_GetClickCallback(const SlotCategory* category);
// The slot's text ("3. name", "----EMPTY----", "Out of range:12") into out,
// at most SLOTCATEGORY_SLOT_TEXT_SIZE - 1 characters; the slot's item id, or
// -1 when it has none.
int32_t SlotCategory_SetSlotText(const SlotCategory* category, int32_t slot, char* out, int32_t size);
