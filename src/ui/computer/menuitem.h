// Menu items: tasks that live directly under a menu item container and take
// its activations. An item becomes the highlighted one by the pointer over its
// hit box, by keyboard moves along its neighbour links, or by a program call
// naming its id; every activation reaches every item and its callback.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct MenuItem;

// What "ActivateMenuItem" carries: seven int32 in this order.
struct MenuItemActivation {
    int32_t nID;  // the item activated; 0 names none
    int32_t nDX, nDY;  // pointer movement since the previous input, pixels
    int32_t nX, nY;  // pointer, pixels
    int32_t nButtons;  // input bits held now
    int32_t nPressed;  // input bits held now and not at the previous input
};

// Input bits, the same in MenuItemInput.
enum : int32_t {
    MENUITEM_INPUT_UP = 0x01,
    MENUITEM_INPUT_DOWN = 0x02,
    MENUITEM_INPUT_LEFT = 0x04,
    MENUITEM_INPUT_RIGHT = 0x08,
    MENUITEM_INPUT_DIRECTIONS = 0x0F,
    MENUITEM_INPUT_SELECT = 0x10,
    MENUITEM_INPUT_SELECT2 = 0x20,
    MENUITEM_INPUT_SELECT3 = 0x40,
    MENUITEM_INPUT_SELECTS = 0x70,
};

// Direction codes of MenuItem_Move; a positive target is an item id.
enum : int32_t {
    MENUITEM_MOVE_LEFT = -1,
    MENUITEM_MOVE_RIGHT = -2,
    MENUITEM_MOVE_UP = -3,
    MENUITEM_MOVE_DOWN = -4,
};

// Runs for every activation the item hears. The moment of highlighting is
// isActivating set while isActive is still clear; a click on the item is
// r->nID equal to its own id with MENUITEM_INPUT_SELECT in r->nPressed.
using MenuItem_ActivateFn = void (*)(MenuItem* item, const MenuItemActivation* r);

struct MenuItem {
    QTask tQTask;
    int32_t nID;  // within the container; 0 names no item
    int32_t nUp, nDown, nLeft, nRight;  // neighbour ids, 0 none
    uint8_t isDisabled;  // never takes an activation; keyboard moves step over it
    uint8_t isActivating;  // named by an activation; the next update makes it active
    uint8_t isActive;  // the highlighted item
    MenuItem_ActivateFn pfActivate;  // may be null
};

void MenuItem_Open();
void MenuItem_Close();

QTaskType MenuItem_GetQTaskType();
QTaskEvent MenuItem_GetGetMenuItemQTaskEvent();
QTaskEvent MenuItem_GetActivateMenuItemQTaskEvent();
QTaskEvent MenuItem_GetUpdateActiveMenuItemQTaskEvent();

// Fills the fields and clears both activation flags; a subtype's creator calls
// it right after making the task.
void MenuItem_Init(MenuItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                   int32_t isDisabled, MenuItem_ActivateFn callback);

// Calls fn with every item among the container's direct children, in child
// order (a child answers "GetMenuItem" to count as an item).
using MenuItem_EnumerateFn = void (*)(MenuItem* item, void* user);
void MenuItem_Enumerate(QTask* container, MenuItem_EnumerateFn fn, void* user);

// The last item in child order with that id, or null.
MenuItem* MenuItem_GetMenuItem(QTask* container, int32_t id);
// The last active item in child order, or null.
MenuItem* MenuItem_GetActiveMenuItem(QTask* container);
// The first item in child order, or null.
MenuItem* MenuItem_GetFirstMenuItem(QTask* container);
// Sets isDisabled to the flag's low byte on every item with the id.
void MenuItem_Disable(QTask* container, int32_t id, int32_t flag);

// Moves the focus to the item with the target id, or from the active item in
// a direction (MENUITEM_MOVE_*), stepping over disabled items; with no item
// active, to the first item. 1 when an item was activated (it becomes active
// at the container's next update), else 0. An id or link naming no item, and
// a walk that comes round to an item it has seen, give 0; any other target
// while an item is active is a fatal program error.
int32_t MenuItem_Move(QTask* container, int32_t target);

// Calls the task's own "ActivateMenuItem" handler (a container's or an item's)
// with an activation naming id and zero elsewhere; its result.
void* MenuItem_Activate(QTask* task, int32_t id);
