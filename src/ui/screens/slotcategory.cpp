/*
 * Gives slot categories their task type and keeps each category's slot table. Create fills a new
 * category from its context, Add stores item ids, and the queries read them back. Every query
 * treats a null category, or a slot outside 0 to SLOTSELECTOR_SLOTS - 1, as empty, so callers can
 * pass the active category straight through without a null check. The three callbacks are copied
 * into the category when it is made, and nothing here changes them afterwards.
 */
#include "ui/screens/slotcategory.h"

#include <cstdio>
#include <cstring>

namespace {

struct SlotCategoryModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
SlotCategoryModule SlotCategory_t;

SlotCategory* AsCategory(QTask* task) { return reinterpret_cast<SlotCategory*>(task); }

// With no context the category gets id 0, an empty name and no callbacks. A longer name is cut by
// snprintf to SLOTCATEGORY_NAME_SIZE - 1 characters. Every slot starts as SLOTCATEGORY_EMPTY.
void* Create(QTask* task, void* context) {
    SlotCategory* c = AsCategory(task);
    const auto* from = static_cast<const SlotCategoryContext*>(context);
    c->nID = from ? from->nID : 0;
    c->zName[0] = '\0';
    if (from && from->zName) std::snprintf(c->zName, sizeof c->zName, "%s", from->zName);
    for (int32_t& slot : c->anSlot) slot = SLOTCATEGORY_EMPTY;
    c->pfClick = from ? from->pfClick : nullptr;
    c->pfIsEnabled = from ? from->pfIsEnabled : nullptr;
    c->pfText = from ? from->pfText : nullptr;
    return nullptr;
}

// The bounds every public call checks before it indexes anSlot.
bool IsSlot(int32_t slot) { return slot >= 0 && slot < SLOTSELECTOR_SLOTS; }

}  // namespace

void SlotCategory_Open() {
    SlotCategory_t.eType = QTask_NewQTaskType("SlotCategory", sizeof(SlotCategory), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(SlotCategory_t.eType, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(SlotCategory_t.eType, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
}

void SlotCategory_Close() {
    if (SlotCategory_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SlotCategory_t.eType);
    SlotCategory_t = SlotCategoryModule{};
}

QTaskType SlotCategory_GetQTaskType() { return SlotCategory_t.eType; }

SlotCategory* SlotCategory_New(QTask* selector, const SlotCategoryContext* context) {
    // Returns null before Open, after Close, or without a parent selector. The context goes
    // through to Create, which only reads it.
    if (!selector || SlotCategory_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return AsCategory(QTask_NewFn(selector, SlotCategory_t.eType, const_cast<SlotCategoryContext*>(context)));
}

int32_t* SlotCategory_GetItem(SlotCategory* category, int32_t slot) {
    // Returns a pointer into the category itself, so a click callback given it can read or change
    // the stored id in place.
    if (!category || !IsSlot(slot) || category->anSlot[slot] == SLOTCATEGORY_EMPTY) return nullptr;
    return &category->anSlot[slot];
}

int32_t SlotCategory_IsSlotEmpty(const SlotCategory* category, int32_t slot) {
    return !category || !IsSlot(slot) || category->anSlot[slot] == SLOTCATEGORY_EMPTY ? 1 : 0;
}

int32_t SlotCategory_IsSlotEnabled(const SlotCategory* category, int32_t slot) {
    // A missing is-enabled callback makes every slot disabled, even a filled one.
    if (SlotCategory_IsSlotEmpty(category, slot) || !category->pfIsEnabled) return 0;
    return category->pfIsEnabled(category->anSlot[slot]) ? 1 : 0;
}

// Also answers 1 for a null category, because every slot then counts as empty.
int32_t SlotCategory_IsCategoryEmpty(const SlotCategory* category) {
    for (int32_t slot = 0; slot < SLOTSELECTOR_SLOTS; ++slot)
        if (!SlotCategory_IsSlotEmpty(category, slot)) return 0;
    return 1;
}

// Overwrites whatever the slot held, so storing SLOTCATEGORY_EMPTY clears the slot.
int32_t SlotCategory_Add(SlotCategory* category, int32_t item, int32_t slot) {
    if (!category || !IsSlot(slot)) return 0;
    category->anSlot[slot] = item;
    return 1;
}

SlotSelectorClickFn SlotCategory_GetClickCallback(const SlotCategory* category) {
    return category ? category->pfClick : nullptr;
}

int32_t SlotCategory_SetSlotText(const SlotCategory* category, int32_t slot, char* out, int32_t size) {
    if (!out || size <= 0) return -1;
    // n is the smaller of the caller's size and SLOTCATEGORY_SLOT_TEXT_SIZE, so the text stays
    // within 60 characters even in a larger buffer. For example, size 100 gives n 61 and size 20
    // gives n 20.
    const size_t n = size_t(size < SLOTCATEGORY_SLOT_TEXT_SIZE ? size : SLOTCATEGORY_SLOT_TEXT_SIZE);
    if (!IsSlot(slot)) {
        std::snprintf(out, n, "Out of range:%d", slot);
        return -1;
    }
    if (SlotCategory_IsSlotEmpty(category, slot)) {
        std::snprintf(out, n, "----EMPTY----");
        return -1;
    }
    // The owner's name is cut to its buffer whatever it wrote.
    char name[SLOTSELECTOR_TEXT_SIZE] = {};
    // Without a text callback the name stays empty, and the line reads just the number, e.g. "3.
    // ".
    if (category->pfText) category->pfText(category->anSlot[slot], name);
    name[SLOTSELECTOR_TEXT_SIZE - 1] = '\0';
    std::snprintf(out, n, "%d. %s", slot, name);
    // Slot 3 holding item 42 whose name is "Axe" writes "3. Axe" and returns 42.
    return category->anSlot[slot];
}
