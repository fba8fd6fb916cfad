// Menu item container: holds menu items as its direct children and turns one
// input record a tick into one activation that every item hears. The hit boxes
// are records embedded in the items, linked afresh every Run, so a tick
// allocates nothing.
#pragma once
#include <cstdint>

#include "foundation/node.h"
#include "foundation/qtask.h"
#include "ui/computer/menuitem.h"

// The pointer and the input bits (MENUITEM_INPUT_*) the owner feeds.
struct MenuItemInput {
    int32_t nX, nY;  // pixels
    int32_t nButtons;
};

// An item's hit box: the item fills the rectangle and the owner, the
// container only links it.
struct MenuItemHitbox {
    Node tLink;  // in the container's list of the current Run
    float vX, vY;  // left, top, pixels
    float vWidth, vHeight;
    MenuItem* ptMenuItem;  // the item the box activates
};

struct MenuItemQTask {
    QTask tQTask;
    List tHitboxList;  // MenuItemHitbox, in registration order; rebuilt every Run
    MenuItemInput tInput;  // the latest input
    MenuItemInput tPrevInput;  // the one before it
    int32_t isForceActivate;  // a program activation: the next Run re-broadcasts the active item
};

void MenuItemQTask_Open();
void MenuItemQTask_Close();

QTaskType MenuItemQTask_GetQTaskType();
// Made on first request, so that the item module, opened earlier, can link to them.
QTaskEvent MenuItemQTask_GetMenuItemInputQTaskEvent();
QTaskEvent MenuItemQTask_GetRegisterHitboxQTaskEvent();

// A container under parent with no input yet; null before open.
QTask* MenuItemQTask_New(QTask* parent);
// Feeds one input record (only the last two fed before a Run count).
void* MenuItemQTask_SetMenuItemInput(QTask* container, const MenuItemInput* input);
// For an item's "Register Hitbox" handler: context is that event's context
// (the address of a variable holding the list), box the item's own box.
void MenuItemQTask_RegisterHitbox(void* context, MenuItemHitbox* box);
