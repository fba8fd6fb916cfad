#include "ui/computer/menuitemqtask.h"

#include <cmath>

#include "presentation/screen.h"
#include "ui/computer/sync.h"

namespace {

QTaskType MenuItemQTask_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskEvent MenuItemQTask_eMenuItemInputQTaskEvent = QTASK_EVENT_NULL;
QTaskEvent MenuItemQTask_eRegisterHitboxQTaskEvent = QTASK_EVENT_NULL;

MenuItemQTask* AsContainer(QTask* task) { return reinterpret_cast<MenuItemQTask*>(task); }

// Both edges inclusive after truncation toward zero; done in double so that
// no box, however far off, overflows an integer.
bool Contains(const MenuItemHitbox& box, int32_t x, int32_t y) {
    const double left = std::trunc(static_cast<double>(box.vX));
    const double right = std::trunc(static_cast<double>(box.vX) + box.vWidth);
    const double top = std::trunc(static_cast<double>(box.vY));
    const double bottom = std::trunc(static_cast<double>(box.vY) + box.vHeight);
    return left <= x && x <= right && top <= y && y <= bottom;
}

// The activation to every child of the item's parent: all items hear it.
void Broadcast(const MenuItem* item, MenuItemActivation* r) {
    QTask_TriggerQTaskEventChildren(item->tQTask.ptParent, MenuItem_GetActivateMenuItemQTaskEvent(), r);
}

// ---- Handlers ----

void* Run(QTask* task) {
    MenuItemQTask* c = AsContainer(task);
    // Last tick's activations take effect first.
    QTask_TriggerQTaskEventChildren(task, MenuItem_GetUpdateActiveMenuItemQTaskEvent(), nullptr);
    List_Init(&c->tHitboxList);
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    List* holder = &c->tHitboxList;
    QTask_TriggerQTaskEventChildren(task, MenuItemQTask_eRegisterHitboxQTaskEvent, &holder);

    MenuItemActivation r{};
    r.nDX = static_cast<int32_t>(static_cast<uint32_t>(c->tInput.nX) - static_cast<uint32_t>(c->tPrevInput.nX));
    r.nDY = static_cast<int32_t>(static_cast<uint32_t>(c->tInput.nY) - static_cast<uint32_t>(c->tPrevInput.nY));
    r.nX = c->tInput.nX;
    r.nY = c->tInput.nY;
    r.nButtons = c->tInput.nButtons;
    r.nPressed = c->tInput.nButtons & ~c->tPrevInput.nButtons;

    const bool isStill = r.nDX == 0 && r.nDY == 0;
    if (c->isForceActivate || (isStill && !(r.nButtons & MENUITEM_INPUT_SELECTS))) {
        // Idle input keeps re-broadcasting the highlighted item, so every
        // callback runs every tick.
        c->isForceActivate = 0;
        if (MenuItem* active = MenuItem_GetActiveMenuItem(task)) {
            r.nID = active->nID;
            Broadcast(active, &r);
        }
        return nullptr;
    }
    if (isStill) {
        // A select held without movement: a click on the highlighted item.
        if (MenuItem* active = MenuItem_GetActiveMenuItem(task)) {
            r.nID = active->nID;
            Broadcast(active, &r);
            return nullptr;
        }
    }
    // Every box under the pointer is broadcast, in list order.
    for (Node* n = List_First(&c->tHitboxList); n; n = Node_Next(n)) {
        const MenuItemHitbox& box = *reinterpret_cast<const MenuItemHitbox*>(n);
        if (!box.ptMenuItem || !Contains(box, r.nX, r.nY)) continue;
        r.nID = box.ptMenuItem->nID;
        Broadcast(box.ptMenuItem, &r);
    }
    // Off every box: nothing stays highlighted.
    if (r.nID == 0) QTask_TriggerQTaskEventChildren(task, MenuItem_GetActivateMenuItemQTaskEvent(), &r);
    return nullptr;
}

template <QTaskEvent (*GetEvent)()>
void* PassDown(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, GetEvent(), context);
    return nullptr;
}

void* Draw(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

void* Input(QTask* task, void* context) {
    if (!context) return nullptr;
    MenuItemQTask* c = AsContainer(task);
    c->tPrevInput = c->tInput;
    c->tInput = *static_cast<const MenuItemInput*>(context);
    return nullptr;
}

// A program activation: the named item takes it at once, the others lose
// their highlight, and the next Run completes the change.
void* Activate(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MenuItem_GetUpdateActiveMenuItemQTaskEvent(), nullptr);
    QTask_TriggerQTaskEventChildren(task, MenuItem_GetActivateMenuItemQTaskEvent(), context);
    AsContainer(task)->isForceActivate = 1;
    return nullptr;
}

QTaskEvent& EventSlot(QTaskEvent& slot, const char* name) {
    if (slot == QTASK_EVENT_NULL) slot = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), name);
    return slot;
}

void DeleteEvent(QTaskEvent& event) {
    if (event != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(event);
    event = QTASK_EVENT_NULL;
}

}  // namespace

// ---- Module ----

void MenuItemQTask_Open() {
    const QTaskType t = QTask_NewQTaskType("MenuItemTask", sizeof(MenuItemQTask), QTask_GetBaseQTaskType(), 0);
    MenuItemQTask_eQTaskType = t;
    const QTaskEvent input = MenuItemQTask_GetMenuItemInputQTaskEvent();
    const QTaskEvent hitbox = MenuItemQTask_GetRegisterHitboxQTaskEvent();
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    const QTaskEvent draw = Screen_GetDrawQTaskEvent();
    if (draw != QTASK_EVENT_NULL) QTask_LinkQTaskEventHandlerNoContextFn(t, draw, Draw);
    QTask_LinkQTaskEventHandlerFn(t, Sync_GetRedrawDirtyRectangleQTaskEvent(),
                                  PassDown<Sync_GetRedrawDirtyRectangleQTaskEvent>);
    QTask_LinkQTaskEventHandlerFn(t, Sync_GetRegisterDirtyRectangleQTaskEvent(),
                                  PassDown<Sync_GetRegisterDirtyRectangleQTaskEvent>);
    // A container nested in another adds its items' boxes to the outer list.
    QTask_LinkQTaskEventHandlerFn(t, hitbox, PassDown<MenuItemQTask_GetRegisterHitboxQTaskEvent>);
    QTask_LinkQTaskEventHandlerFn(t, input, Input);
    QTask_LinkQTaskEventHandlerFn(t, MenuItem_GetActivateMenuItemQTaskEvent(), Activate);
}

void MenuItemQTask_Close() {
    DeleteEvent(MenuItemQTask_eMenuItemInputQTaskEvent);
    DeleteEvent(MenuItemQTask_eRegisterHitboxQTaskEvent);
    if (MenuItemQTask_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(MenuItemQTask_eQTaskType);
    MenuItemQTask_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTaskType MenuItemQTask_GetQTaskType() { return MenuItemQTask_eQTaskType; }

QTaskEvent MenuItemQTask_GetMenuItemInputQTaskEvent() {
    return EventSlot(MenuItemQTask_eMenuItemInputQTaskEvent, "MenuItem Input");
}

QTaskEvent MenuItemQTask_GetRegisterHitboxQTaskEvent() {
    return EventSlot(MenuItemQTask_eRegisterHitboxQTaskEvent, "Register Hitbox");
}

QTask* MenuItemQTask_New(QTask* parent) {
    if (MenuItemQTask_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, MenuItemQTask_eQTaskType, nullptr);
    MenuItemQTask* c = AsContainer(task);
    c->tInput = MenuItemInput{};
    c->tPrevInput = MenuItemInput{};
    c->isForceActivate = 0;
    // Empty until the first Run fills it.
    List_Init(&c->tHitboxList);
    return task;
}

void* MenuItemQTask_SetMenuItemInput(QTask* container, const MenuItemInput* input) {
    if (!container || !input) return nullptr;
    MenuItemInput copy = *input;
    return QTask_TriggerQTaskEvent(container, MenuItemQTask_eMenuItemInputQTaskEvent, &copy);
}

void MenuItemQTask_RegisterHitbox(void* context, MenuItemHitbox* box) {
    if (!context || !box) return;
    List* list = *static_cast<List**>(context);
    if (!list) return;
    // The link still holds last Run's neighbours; the list was emptied since.
    box->tLink = Node{};
    List_AddTail(list, &box->tLink);
}
