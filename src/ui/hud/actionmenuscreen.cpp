#include "ui/hud/actionmenuscreen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ActionMenuScreen_Open() {}
void ActionMenuScreen_Close() { ActionMenuScreen_ClearHistory(nullptr); }

// STAND-IN: the action-menu screen replaces these: there is no screen, no
// candidate is asked to draw, and nothing is drawn.
QTask* ActionMenuScreen_GetQTask() { return nullptr; }
// STAND-IN: see ActionMenuScreen_GetQTask.
QTaskEvent ActionMenuScreen_GetDrawActionItemQTaskEvent() { return QTASK_EVENT_NULL; }
// STAND-IN: see ActionMenuScreen_GetQTask.
void ActionMenuScreen_DrawActionItem(QTask*, const void*, void*) {}
// STAND-IN: see ActionMenuScreen_GetQTask; there is no list to draw.
void ActionMenuScreen_Draw(QTask*) {}
// STAND-IN: see ActionMenuScreen_GetQTask; there is no choice to move.
void ActionMenuScreen_Scroll(int32_t) {}

#include "foundation/qreference.h"

namespace {

constexpr int32_t kActionItems = 6;

struct ActionItem {
    QReference* ptOwner;
    QReference* ptTarget;
    const void* pKey;
};

ActionItem g_atItem[kActionItems];

bool IsFree(const ActionItem& item) { return !QReference_GetQTask(item.ptOwner); }

void Release(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

}  // namespace

// STAND-IN: the action-menu screen replaces this bare list, which keeps the
// six items until cleared and counts the first one as the selected item.
int32_t ActionMenuScreen_RegisterActionItem(QTask* /*list*/, QTask* owner, QTask* target, const void* key) {
    if (!owner) return 0;
    for (const ActionItem& item : g_atItem)
        if (QReference_GetQTask(item.ptOwner) == owner && item.pKey == key) return 1;
    for (ActionItem& item : g_atItem) {
        if (!IsFree(item)) continue;
        Release(&item.ptOwner);
        Release(&item.ptTarget);
        item.ptOwner = QTask_NewQTaskRef(owner);
        item.ptTarget = target ? QTask_NewQTaskRef(target) : nullptr;
        item.pKey = key;
        return 1;
    }
    return 0;
}

// STAND-IN: see ActionMenuScreen_RegisterActionItem.
int32_t ActionMenuScreen_GetCurrentItem(QTask* /*list*/, int32_t slot, QTask** owner, QTask** target,
                                        const void** key) {
    if (slot < 0 || slot >= kActionItems || IsFree(g_atItem[slot])) return 0;
    const ActionItem& item = g_atItem[slot];
    if (owner) *owner = QReference_GetQTask(item.ptOwner);
    if (target) *target = QReference_GetQTask(item.ptTarget);
    if (key) *key = item.pKey;
    return 1;
}

// STAND-IN: see ActionMenuScreen_RegisterActionItem.
int32_t ActionMenuScreen_IsFirstActionItem(QTask* /*list*/, const QTask* owner, const void* key) {
    return owner && QReference_GetQTask(g_atItem[0].ptOwner) == owner && g_atItem[0].pKey == key ? 1 : 0;
}

// STAND-IN: see ActionMenuScreen_RegisterActionItem.
void ActionMenuScreen_ClearHistory(QTask* /*list*/) {
    for (ActionItem& item : g_atItem) {
        Release(&item.ptOwner);
        Release(&item.ptTarget);
        item = ActionItem{};
    }
}

// STAND-IN: the action-menu screen replaces this: there is no list to hide.
void ActionMenuScreen_SetNoDrawTimeout(QTask* /*list*/, int32_t /*ticks*/) {}
