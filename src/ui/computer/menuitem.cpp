/*
 * Turns container children into menu items. Open creates the GetMenuItem, ActivateMenuItem and
 * UpdateActiveMenuItem events and a MenuItem type that answers them, and Enumerate finds items by
 * asking each direct child for its MenuItem. Highlighting takes two steps: an activation naming an
 * enabled item sets isActivating, and the next UpdateActive turns that into isActive, while an
 * activation naming another id clears isActive. Move picks the new item by id or by walking
 * neighbour links, then sends the activation to it and afterwards to the old item.
 */
#include "ui/computer/menuitem.h"

#include "foundation/ldebug.h"
#include "presentation/screen.h"
#include "ui/computer/menuitemqtask.h"

namespace {

QTaskType MenuItem_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskEvent MenuItem_eGetMenuItemQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent MenuItem_eActivateQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent MenuItem_eUpdateActiveQTaskEvent = QTASK_EVENT_NULL;

MenuItem* AsItem(QTask* task) { return reinterpret_cast<MenuItem*>(task); }

// The input bits in the order they are tried, with the direction each moves.
struct DirectionBit {
    int32_t nBit;
    int32_t nCode;
};
// Table order decides ties: with up and left pressed together, only the up move is made.
constexpr DirectionBit MenuItem_atDirectionBit[] = {
    {MENUITEM_INPUT_UP, MENUITEM_MOVE_UP},
    {MENUITEM_INPUT_DOWN, MENUITEM_MOVE_DOWN},
    {MENUITEM_INPUT_LEFT, MENUITEM_MOVE_LEFT},
    {MENUITEM_INPUT_RIGHT, MENUITEM_MOVE_RIGHT},
};

// ---- Handlers ----

void* Run(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* Draw(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

void* GetMenuItem(QTask* task, void* context) {
    // The context is a MenuItem** out-parameter; Enumerate passes the address of a local and reads
    // it back.
    if (context) *static_cast<MenuItem**>(context) = AsItem(task);
    return nullptr;
}

void* Activate(QTask* task, void* context) {
    MenuItem* item = AsItem(task);
    const auto* r = static_cast<const MenuItemActivation*>(context);
    if (!r) return nullptr;
    // An activation for another id, or any activation on a disabled item, drops the highlight, and
    // the callback below still runs.
    if (r->nID != item->nID || item->isDisabled) {
        item->isActive = 0;
    } else if (r->nPressed & MENUITEM_INPUT_DIRECTIONS) {
        // A newly pressed direction on the highlighted item moves the focus
        // instead of choosing it.
        for (const DirectionBit& d : MenuItem_atDirectionBit) {
            if (!(r->nPressed & d.nBit)) continue;
            // Move activates the neighbour and then this item with an id not its own, so this item
            // loses its highlight; returning here skips this item's callback.
            MenuItem_Move(task->ptParent, d.nCode);
            return nullptr;
        }
    } else {
        // Only flagged here. isActive follows at the next UpdateActive, so isActivating set while
        // isActive is clear marks the first tick of a highlight.
        item->isActivating = 1;
    }
    if (item->pfActivate) item->pfActivate(item, r);
    return nullptr;
}

void* PassInput(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MenuItemQTask_GetMenuItemInputQTaskEvent(), context);
    return nullptr;
}

void* UpdateActive(QTask* task, void* context) {
    MenuItem* item = AsItem(task);
    // Promotion comes before nested containers update, and the flag is cleared after, so each
    // activation promotes once. isActive then holds until an activation names another id.
    if (item->isActivating) item->isActive = 1;
    QTask_TriggerQTaskEventChildren(task, MenuItem_eUpdateActiveQTaskEvent, context);
    item->isActivating = 0;
    return nullptr;
}

// ---- Finders over MenuItem_Enumerate ----

struct FindById {
    int32_t nID;
    MenuItem* ptFound;
};
void MatchId(MenuItem* item, void* user) {
    auto* f = static_cast<FindById*>(user);
    // Keeps overwriting, so the last matching item in child order wins.
    if (item->nID == f->nID) f->ptFound = item;
}
void MatchActive(MenuItem* item, void* user) {
    if (item->isActive) *static_cast<MenuItem**>(user) = item;
}
void MatchFirst(MenuItem* item, void* user) {
    auto** found = static_cast<MenuItem**>(user);
    // Keeps only the first item, whether or not it is disabled.
    if (!*found) *found = item;
}
struct DisableById {
    int32_t nID;
    uint8_t isDisabled;
};
void SetDisabled(MenuItem* item, void* user) {
    const auto* d = static_cast<const DisableById*>(user);
    if (item->nID == d->nID) item->isDisabled = d->isDisabled;
}
void Count(MenuItem*, void* user) { ++*static_cast<int32_t*>(user); }

// The neighbour id of an item in a direction code; fatal for any other code.
int32_t Neighbour(const MenuItem* item, int32_t code) {
    switch (code) {
        case MENUITEM_MOVE_LEFT: return item->nLeft;
        case MENUITEM_MOVE_RIGHT: return item->nRight;
        case MENUITEM_MOVE_UP: return item->nUp;
        case MENUITEM_MOVE_DOWN: return item->nDown;
        // Reached when a walk starts with target 0, or with any other non-direction code, while an
        // item is active.
        default: LDebug_Fatal("MenuItem_Move() called with illegal direction parameter.");
    }
}

void DeleteEvent(QTaskEvent& event) {
    if (event != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(event);
    event = QTASK_EVENT_NULL;
}

}  // namespace

// ---- Module ----

void MenuItem_Open() {
    const QTaskType base = QTask_GetBaseQTaskType();
    MenuItem_eGetMenuItemQTaskEvent = QTask_NewQTaskEventFn(base, "GetMenuItem");
    MenuItem_eActivateQTaskEvent = QTask_NewQTaskEventFn(base, "ActivateMenuItem");
    MenuItem_eUpdateActiveQTaskEvent = QTask_NewQTaskEventFn(base, "UpdateActiveMenuItem");
    const QTaskEvent input = MenuItemQTask_GetMenuItemInputQTaskEvent();
    const QTaskType t = QTask_NewQTaskType("MenuItem", sizeof(MenuItem), base, 0);
    MenuItem_eQTaskType = t;
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    // Without a draw event from the screen module, the type gets no draw handler.
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, Draw);
    QTask_LinkQTaskEventHandlerFn(t, MenuItem_eGetMenuItemQTaskEvent, GetMenuItem);
    QTask_LinkQTaskEventHandlerFn(t, MenuItem_eActivateQTaskEvent, Activate);
    QTask_LinkQTaskEventHandlerFn(t, input, PassInput);
    QTask_LinkQTaskEventHandlerFn(t, MenuItem_eUpdateActiveQTaskEvent, UpdateActive);
}

void MenuItem_Close() {
    DeleteEvent(MenuItem_eGetMenuItemQTaskEvent);
    DeleteEvent(MenuItem_eActivateQTaskEvent);
    DeleteEvent(MenuItem_eUpdateActiveQTaskEvent);
    if (MenuItem_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuItem_eQTaskType);
    MenuItem_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType MenuItem_GetQTaskType() { return MenuItem_eQTaskType; }
QTaskEvent MenuItem_GetGetMenuItemQTaskEvent() { return MenuItem_eGetMenuItemQTaskEvent; }
QTaskEvent MenuItem_GetActivateMenuItemQTaskEvent() { return MenuItem_eActivateQTaskEvent; }
QTaskEvent MenuItem_GetUpdateActiveMenuItemQTaskEvent() { return MenuItem_eUpdateActiveQTaskEvent; }

void MenuItem_Init(MenuItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                   int32_t isDisabled, MenuItem_ActivateFn callback) {
    if (!item) return;
    item->nID = id;
    item->nUp = up;
    item->nDown = down;
    item->nLeft = left;
    item->nRight = right;
    item->isDisabled = static_cast<uint8_t>(isDisabled);
    item->isActivating = 0;
    item->isActive = 0;
    item->pfActivate = callback;
}

void MenuItem_Enumerate(QTask* container, MenuItem_EnumerateFn fn, void* user) {
    if (!container || !fn) return;
    const QTaskEvent get = MenuItem_eGetMenuItemQTaskEvent;
    QTask* next = nullptr;
    for (QTask* child = QTask_GetFirstChild(container); child; child = next) {
        next = QTask_GetNextSibling(child);
        // Children whose type has no GetMenuItem handler are skipped. The handler is called
        // directly rather than triggered, and next is read before it and fn run.
        const QTaskEventFn h = QTask_GetHandler(get, child->nType).pfContext;
        if (!h) continue;
        MenuItem* item = nullptr;
        h(child, &item);
        if (item) fn(item, user);
    }
}

MenuItem* MenuItem_GetMenuItem(QTask* container, int32_t id) {
    FindById f{id, nullptr};
    MenuItem_Enumerate(container, MatchId, &f);
    return f.ptFound;
}

MenuItem* MenuItem_GetActiveMenuItem(QTask* container) {
    MenuItem* found = nullptr;
    MenuItem_Enumerate(container, MatchActive, &found);
    return found;
}

MenuItem* MenuItem_GetFirstMenuItem(QTask* container) {
    MenuItem* found = nullptr;
    MenuItem_Enumerate(container, MatchFirst, &found);
    return found;
}

void MenuItem_Disable(QTask* container, int32_t id, int32_t flag) {
    DisableById d{id, static_cast<uint8_t>(flag)};
    MenuItem_Enumerate(container, SetDisabled, &d);
}

int32_t MenuItem_Move(QTask* container, int32_t target) {
    MenuItem* previous = MenuItem_GetActiveMenuItem(container);
    MenuItem* next = nullptr;
    if (target > 0) {
        next = MenuItem_GetMenuItem(container, target);
        // A disabled target returns 0 and leaves the highlight where it was; an id with no item
        // does the same below.
        if (next && next->isDisabled) return 0;
    } else if (!previous) {
        next = MenuItem_GetFirstMenuItem(container);
    } else {
        // Each step lands on an item; after as many steps as there are items
        // without an enabled one the walk has come round a ring of disabled
        // items and would never end.
        int32_t nItems = 0;
        // Counting the items bounds the walk. Example: active item 10 links down to disabled 11,
        // which links down to 12; step 0 lands on 11 and step 1 takes 12. If three items are all
        // disabled in a ring, the three steps run out, next stays null and the result is 0.
        MenuItem_Enumerate(container, Count, &nItems);
        const MenuItem* from = previous;
        for (int32_t step = 0; step < nItems; ++step) {
            const int32_t id = Neighbour(from, target);
            if (id == 0) return 0;
            MenuItem* item = MenuItem_GetMenuItem(container, id);
            if (!item) return 0;
            if (!item->isDisabled) {
                next = item;
                break;
            }
            from = item;
        }
    }
    if (!next) return 0;
    MenuItemActivation r{};
    r.nID = next->nID;
    const QTaskEvent activate = MenuItem_eActivateQTaskEvent;
    // The new item hears its own id first and is flagged; the old item then hears a foreign id and
    // loses isActive. No other item receives this activation.
    QTask_TriggerQTaskEvent(&next->tQTask, activate, &r);
    if (previous) QTask_TriggerQTaskEvent(&previous->tQTask, activate, &r);
    return 1;
}

void* MenuItem_Activate(QTask* task, int32_t id) {
    if (!task) return nullptr;
    MenuItemActivation r{};
    r.nID = id;
    // On a container this reaches its Activate handler, which updates and broadcasts to every
    // item. On an item, only that item and its callback hear it.
    return QTask_TriggerQTaskEvent(task, MenuItem_eActivateQTaskEvent, &r);
}
