/*
 * Keeps up to six action items that objects register each tick and draws them as a row of icons,
 * the first with a pulsing highlight. RegisterActionItem marks an item for the current tick.
 * Update then builds the drawn order: last tick's order, rotated by any scroll, comes first, and
 * newly registered items follow by slot. Items not registered again lose their slot. Draw walks
 * that order and asks each item's target for its icon through the DrawActionItem event. The
 * screen's own handler gives fixed icons for some owner types and forwards the rest to the owner.
 * The screen task, the event and the pulse live in one module record, and Open hands the functions
 * to the rest of the program through the link table.
 */
#include "ui/hud/actionmenuscreen.h"

#include <cstdlib>

#include "foundation/qreference.h"
#include "level/flowclock.h"
#include "objects/cabinet.h"
#include "objects/fence.h"
#include "objects/ladder.h"
#include "objects/terminal.h"
#include "objects/wire.h"
#include "presentation/display.h"
#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"
#include "weapons/stationarygun.h"

namespace {

// Shared by every function here. Only the most recently created screen task is known, and nPulse
// runs from -8 to 8, stepped once per Run.
struct ActionMenuScreenModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent eDrawActionItem = QTASK_EVENT_NULL;
    QTask* ptQTask = nullptr;
    int32_t nPulse = -8;
};
ActionMenuScreenModule ActionMenuScreen_t;

constexpr int32_t kPulseLimit = 8;
constexpr float kStartX = 175.0f;
constexpr float kRowAbove = 90.0f;
constexpr float kItemPitch = 64.0f;

ActionMenuScreen* AsMenu(QTask* task) { return reinterpret_cast<ActionMenuScreen*>(task); }

// Leaves the field null in every case, so a second call on the same field does nothing.
void Release(QReference** reference) {
    if (*reference) QTask_DeleteQTaskRef(*reference);
    *reference = nullptr;
}

// An empty owner reference matches only a null owner.
bool HoldsOwner(const ActionItem& item, const QTask* owner) { return QReference_GetQTask(item.ptOwner) == owner; }

QTask* GetQTask() { return ActionMenuScreen_t.ptQTask; }
QTaskEvent GetDrawActionItemEvent() { return ActionMenuScreen_t.eDrawActionItem; }

// Releases each item's references before zeroing it, so nothing is left behind, and also ends any
// no-draw wait.
void ClearHistory(QTask* list) {
    if (!list) return;
    ActionMenuScreen* m = AsMenu(list);
    m->nNoDrawTimeout = m->nScroll = m->nShown = m->nOrder = 0;
    for (ActionItem& item : m->atItem) {
        Release(&item.ptOwner);
        Release(&item.ptTarget);
        item = ActionItem{};
    }
}

// An owner and key pair already in use keeps its slot and only gets the new target, so an object
// registering every tick keeps its place. Returns 0 when all six slots hold live owners.
int32_t RegisterActionItem(QTask* list, QTask* owner, QTask* target, const void* key) {
    if (!list) return 0;
    ActionMenuScreen* m = AsMenu(list);
    // With no target given, the list's own DrawActionItem handler draws the item.
    if (!target) target = list;
    for (ActionItem& item : m->atItem) {
        if (!item.isUsed || !HoldsOwner(item, owner) || item.pKey != key) continue;
        Release(&item.ptTarget);
        item.ptTarget = QTask_NewQTaskRef(target);
        item.isRegistered = 1;
        return 1;
    }
    // Takes the first slot that is unused or whose owner task is gone, releasing that slot's old
    // references first.
    for (ActionItem& item : m->atItem) {
        if (item.isUsed && QReference_GetQTask(item.ptOwner)) continue;
        Release(&item.ptOwner);
        Release(&item.ptTarget);
        item.isUsed = 1;
        item.isRegistered = 1;
        item.isPlaced = 0;
        item.ptOwner = QTask_NewQTaskRef(owner);
        item.ptTarget = QTask_NewQTaskRef(target);
        item.nTick = FlowClock_GetTicks();
        item.pKey = key;
        return 1;
    }
    return 0;
}

// Must run once per tick after that tick's registrations. Example: order [2,0,4] with scroll +1
// gives shown [0,4,2]. If item 4 was not registered again and slot 5 is new, the order becomes
// [0,2,5].
void Update(QTask* list) {
    if (!list) return;
    ActionMenuScreen* m = AsMenu(list);
    m->nShown = m->nOrder;
    for (int32_t i = 0; i < m->nOrder; ++i) m->anShown[i] = m->anOrder[i];
    m->nOrder = 0;
    // A positive scroll moves the first shown item to the end and a negative one moves the last to
    // the front; zero or one item is left alone.
    if (m->nScroll != 0 && m->nShown > 1) {
        if (m->nScroll > 0) {
            const int32_t first = m->anShown[0];
            for (int32_t i = 0; i + 1 < m->nShown; ++i) m->anShown[i] = m->anShown[i + 1];
            m->anShown[m->nShown - 1] = first;
        } else {
            const int32_t last = m->anShown[m->nShown - 1];
            for (int32_t i = m->nShown - 1; i > 0; --i) m->anShown[i] = m->anShown[i - 1];
            m->anShown[0] = last;
        }
    }
    m->nScroll = 0;
    for (int32_t i = 0; i < m->nShown; ++i) {
        ActionItem& item = m->atItem[m->anShown[i]];
        // isPlaced stops an index from entering the order twice, once from the old order and again
        // in the slot scan below.
        if (!item.isRegistered || item.isPlaced) continue;
        item.isPlaced = 1;
        m->anOrder[m->nOrder++] = m->anShown[i];
    }
    for (int32_t slot = 0; slot < ACTIONMENUSCREEN_ITEMS; ++slot) {
        ActionItem& item = m->atItem[slot];
        if (!item.isRegistered || item.isPlaced) continue;
        item.isPlaced = 1;
        m->anOrder[m->nOrder++] = slot;
    }
    // Items not registered this tick give up their slot, and all flags are cleared so every item
    // must register again next tick.
    for (ActionItem& item : m->atItem) {
        if (!item.isRegistered) item.isUsed = 0;
        item.isRegistered = 0;
        item.isPlaced = 0;
    }
    if (m->nNoDrawTimeout > 0) --m->nNoDrawTimeout;
}

// Only items registered since the last Update count, because Update clears isRegistered. Any out
// pointer may be null.
int32_t GetCurrentItem(QTask* list, int32_t slot, QTask** owner, QTask** target, const void** key) {
    if (!list || slot < 0 || slot >= ACTIONMENUSCREEN_ITEMS) return 0;
    const ActionItem& item = AsMenu(list)->atItem[slot];
    if (!item.isUsed || !item.isRegistered) return 0;
    if (owner) *owner = QReference_GetQTask(item.ptOwner);
    if (target) *target = QReference_GetQTask(item.ptTarget);
    if (key) *key = item.pKey;
    return 1;
}

// Looks at the first shown item, which is last tick's order after scrolling. Returns 0 while the
// no-draw timeout runs or nothing is shown.
int32_t IsFirstActionItem(QTask* list, const QTask* owner, const void* key) {
    if (!list) return 0;
    const ActionMenuScreen* m = AsMenu(list);
    if (m->nShown <= 0 || m->nNoDrawTimeout > 0) return 0;
    const ActionItem& first = m->atItem[m->anShown[0]];
    return HoldsOwner(first, owner) && first.pKey == key ? 1 : 0;
}

// Acts only on the module's current screen, and only at the next Update, which resets the amount.
void Scroll(int32_t amount) {
    if (QTask* list = GetQTask()) AsMenu(list)->nScroll = amount;
}

void SetNoDrawTimeout(QTask* list, int32_t ticks) {
    if (list) AsMenu(list)->nNoDrawTimeout = ticks;
}

// Looks up the handler by the task's own type; a type without one draws nothing.
void* CallDrawHandler(QTask* task, DrawActionItemRequest* request) {
    const QTaskHandler h = QTask_GetHandler(ActionMenuScreen_t.eDrawActionItem, task->nType);
    return h.pfContext ? h.pfContext(task, request) : nullptr;
}

// Icons sit 64 apart from x 175, 90 above the bottom of the screen. An item whose target is gone
// takes no room.
void Draw(QTask* list) {
    if (!list) return;
    ActionMenuScreen* m = AsMenu(list);
    if (m->nNoDrawTimeout > 0) return;
    float x = kStartX;
    const float y = float(Display_GetActiveMode()->nHeight) - kRowAbove;
    bool isFirst = true;
    for (int32_t i = 0; i < m->nOrder; ++i) {
        ActionItem& item = m->atItem[m->anOrder[i]];
        QTask* target = QReference_GetQTask(item.ptTarget);
        if (!target) continue;
        DrawActionItemRequest request{&item, x, y, nullptr, 0, 0};
        CallDrawHandler(target, &request);
        // The box follows the first item actually drawn. It is 68 wide, centred on x, and 4 taller
        // than the height the drawer reported. Colour and alpha scale by k = |pulse|/8, so pulse 4
        // gives 0.5, and the box fades out and back over 17 runs.
        if (isFirst) {
            const float k = float(std::abs(ActionMenuScreen_t.nPulse)) / 8.0f;
            QSprite_RegisterBlankAZ(x - 34.0f, y - 2.0f, 68.0f, float(request.nHeight + 4), 15.36f * k, 35.84f * k,
                                    98.56f * k, k, 0.0f, STATICTILEMAP_FLAG_ALPHA, 0);
            isFirst = false;
        }
        x += kItemPitch;
    }
}

// Centres the sprite on vX, halving the width by integer division. Draws ptBehind first at the
// same spot and reports the sprite's size back for the highlight box.
void DrawActionItem(QTask*, const void* sprite, void* context) {
    auto* request = static_cast<DrawActionItemRequest*>(context);
    const auto* s = static_cast<const QSprite*>(sprite);
    if (!s || !request) return;
    const float x = request->vX - float(QSprite_GetWidth(s) / 2);
    if (request->ptBehind)
        QSprite_RegisterAZ(request->ptBehind, x, request->vY, 128.0f, 128.0f, 128.0f, 1.0f, 0.0f, 0,
                           STATICTILEMAP_FLAG_ALPHA, 0);
    QSprite_RegisterAZ(s, x, request->vY, 128.0f, 128.0f, 128.0f, 1.0f, 0.0f, 0, STATICTILEMAP_FLAG_ALPHA, 0);
    request->nWidth = QSprite_GetWidth(s);
    request->nHeight = QSprite_GetHeight(s);
}

// An undefined type never matches, so an owner type whose getter returns it is skipped.
bool IsOfType(const QTask* task, QTaskType type) {
    return type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

// Items whose icon the screen draws itself: the owner types with a fixed icon.
void* DrawActionItemHandler(QTask* task, void* context) {
    auto* request = static_cast<DrawActionItemRequest*>(context);
    if (!request || !request->ptItem) return nullptr;
    QTask* owner = QReference_GetQTask(request->ptItem->ptOwner);
    if (!owner) return nullptr;
    int32_t icon = -1;
    if (IsOfType(owner, Cabinet_GetQTaskType()))
        icon = 0;
    else if (IsOfType(owner, Fence_GetQTaskType()))
        icon = 6;
    else if (IsOfType(owner, Ladder_GetQTaskType()))
        icon = 7;
    else if (IsOfType(owner, Terminal_GetQTaskType()))
        icon = 1;
    else if (IsOfType(owner, Wire_GetQTaskType()))
        icon = 8;
    else if (IsOfType(owner, StationaryGun_GetQTaskType()))
        icon = 3;
    // Other owners use their own type's handler. The type check keeps an owner of the target's own
    // type from reaching this handler again.
    if (icon >= 0)
        DrawActionItem(task, StatusScreen_GetActivateIcon(icon), request);
    else if (owner->nType != task->nType)
        CallDrawHandler(owner, request);
    return nullptr;
}

// Items are zeroed before ClearHistory, so it never releases leftover pointers.
void* Create(QTask* task, void*) {
    ActionMenuScreen_t.ptQTask = task;
    ActionMenuScreen* m = AsMenu(task);
    for (ActionItem& item : m->atItem) item = ActionItem{};
    ClearHistory(task);
    return nullptr;
}

void* Run(QTask*) {
    if (++ActionMenuScreen_t.nPulse > kPulseLimit) ActionMenuScreen_t.nPulse = -kPulseLimit;
    return nullptr;
}

// Clears the module pointer only when it still names this task, so a newer screen stays known.
void* Delete(QTask* task) {
    ClearHistory(task);
    if (ActionMenuScreen_t.ptQTask == task) ActionMenuScreen_t.ptQTask = nullptr;
    return nullptr;
}

constexpr ActionMenuScreenTable kTable = {GetQTask, GetDrawActionItemEvent, DrawActionItem,    Draw,
                                          Scroll,   SetNoDrawTimeout,       RegisterActionItem, Update,
                                          GetCurrentItem, IsFirstActionItem, ClearHistory};

}  // namespace

// Registers the type, its handlers and the event, then installs the table. Close undoes these in
// reverse and resets the module, the pulse included.
void ActionMenuScreen_Open() {
    const QTaskType t = ActionMenuScreen_t.eType =
        QTask_NewQTaskType("ActionMenuScreen", sizeof(ActionMenuScreen), QTask_GetBaseQTaskType(), 0);
    ActionMenuScreen_t.eDrawActionItem = QTask_NewQTaskEventFn(0, "DrawActionItem");
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerFn(t, ActionMenuScreen_t.eDrawActionItem, DrawActionItemHandler);
    ActionMenuScreen_SetTable(&kTable);
}

void ActionMenuScreen_Close() {
    ActionMenuScreen_SetTable(nullptr);
    if (ActionMenuScreen_t.eDrawActionItem != QTASK_EVENT_NULL)
        QTask_DeleteQTaskEvent(ActionMenuScreen_t.eDrawActionItem);
    if (ActionMenuScreen_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ActionMenuScreen_t.eType);
    ActionMenuScreen_t = ActionMenuScreenModule{};
}

QTaskType ActionMenuScreen_GetQTaskType() { return ActionMenuScreen_t.eType; }
int32_t ActionMenuScreen_GetPulse() { return ActionMenuScreen_t.nPulse; }
