// Slot selector: the model behind the numbered in-game menus of a network
// game (the shop, the radio). Its categories are its children; the menu
// widgets read and drive the active selector through script functions.
#pragma once
#include <cstdint>

// The operations the session calls and the callbacks' types.
#include "multiplayer/menulink.h"

struct SlotCategory;

struct SlotSelector {
    QTask tQTask;
    SlotCategory* ptActiveCategory;  // the page on show, null for none
    SlotSelectorClickFn pfClick;
    SlotSelectorIsEnabledFn pfIsEnabled;
    SlotSelectorTextFn pfText;
};

// What a selector is made from.
struct SlotSelectorContext {
    SlotSelectorClickFn pfClick;
    SlotSelectorIsEnabledFn pfIsEnabled;
    SlotSelectorTextFn pfText;
};

// Registers the type and the script functions and installs the session's
// entries of the link; closing undoes it.
void SlotSelector_Open();
void SlotSelector_Close();
// The selector the operations and the script functions act on, or null.
SlotSelector* SlotSelector_GetActiveSlotSelector();
// A click handler for tests of a menu: it only reports the category and slot.
void SlotSelector_BasicClickHandler(QTask* selector, QTask* category, int32_t* item, int32_t slot);
