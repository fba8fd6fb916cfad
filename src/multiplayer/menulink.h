// What the network modes, the settings pages and the chat ask of the menus
// above them: the widgets they fill, the slot selector and the typed keys.
// Each user-interface module installs its table when it opens. Until one is
// installed the neutral entries answer as a server with no menus does:
// nothing is filled, no category is shown, no key is pending, and the texts
// that would be shown are reported to the call trace.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ListBoxTable {
    void (*pfAddItem)(const char* text, int32_t key);
};
// Null restores the neutral table. The table is kept, not copied.
void ListBox_SetTable(const ListBoxTable* table);
void ListBox_AddItem(const char* text, int32_t key);

struct InputBoxTable {
    void (*pfSetString)(const char* text);
};
// Null restores the neutral table. The table is kept, not copied.
void InputBox_SetTable(const InputBoxTable* table);
void InputBox_SetString(const char* text);

struct ScrollListBoxTable {
    void (*pfAddItemEx)(const char* text, int32_t value, int32_t flag);
};
// Null restores the neutral table. The table is kept, not copied.
void ScrollListBox_SetTable(const ScrollListBoxTable* table);
void ScrollListBox_AddItemEx(const char* text, int32_t value, int32_t flag);

struct PictureBoxTable {
    void (*pfAddItem)(const char* pictureName, int32_t key);
};
// Null restores the neutral table. The table is kept, not copied.
void PictureBox_SetTable(const PictureBoxTable* table);
void PictureBox_AddItem(const char* pictureName, int32_t key);

struct MenuTextTable {
    void (*pfSetText)(int32_t id, const char* text);
};
// Null restores the neutral table. The table is kept, not copied.
void MenuText_SetTable(const MenuTextTable* table);
void MenuText_SetText(int32_t id, const char* text);

// The slot selector: numbered menus of ten slots (0 to 9) holding item ids,
// grouped in categories, with the owner's three callbacks. The shop and the
// radio menu each own one as a child; the operations act on the active one.
constexpr int32_t SLOTSELECTOR_SLOTS = 10;
constexpr int32_t SLOTSELECTOR_TEXT_SIZE = 76;  // the text callback's buffer
// The click: the selector, the category and the chosen slot's item id and number.
using SlotSelectorClickFn = void (*)(QTask* selector, QTask* category, int32_t* item, int32_t slot);
// Whether the item can be chosen now.
using SlotSelectorIsEnabledFn = int32_t (*)(int32_t item);
// The item's display name into a buffer of SLOTSELECTOR_TEXT_SIZE characters.
using SlotSelectorTextFn = void (*)(int32_t item, char* text);

// Every entry must be set.
struct SlotSelectorTable {
    int32_t (*pfGetActiveCategoryIfAny)();
    void (*pfSetActiveCategory)(int32_t id);
    void (*pfDeactiveateCategory)();
    QTask* (*pfNew)(QTask* parent, SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled,
                    SlotSelectorTextFn text);
    void (*pfSetActiveSlotSelector)(QTask* selector);
    void (*pfSetCallbacks)(SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled, SlotSelectorTextFn text);
    void (*pfCreateCategory)(const char* name, int32_t id);
    void (*pfAddToActive)(const int32_t* item, int32_t slot);
    QTaskType (*pfGetQTaskType)();
};
// Null restores the neutral table. The table is kept, not copied.
void SlotSelector_SetTable(const SlotSelectorTable* table);
// The active selector's shown category: its id (-1 none), show one by id
// (an unknown id keeps the shown one), show none.
int32_t SlotSelector_GetActiveCategoryIfAny();
void SlotSelector_SetActiveCategory(int32_t id);
void SlotSelector_DeactiveateCategory();
// A new selector, the last child of the parent, made the active one; null
// while no menus exist.
QTask* SlotSelector_New(QTask* parent, SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled,
                        SlotSelectorTextFn text);
void SlotSelector_SetActiveSlotSelector(QTask* selector);
// The callbacks categories made from now on take.
void SlotSelector_SetCallbacks(SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled, SlotSelectorTextFn text);
// Shows the category of that id, made empty with the name when new.
void SlotSelector_CreateCategory(const char* name, int32_t id);
// Puts the item id into a slot (0 to 9) of the shown category.
void SlotSelector_AddToActive(const int32_t* item, int32_t slot);
// The selector's type, by which owners find theirs among their children.
QTaskType SlotSelector_GetQTaskType();

// The typed keys: characters as positive codes, navigation and editing keys
// as small negative codes.
constexpr int32_t KEYINTERFACE_SLOTS = 32;
constexpr int32_t KEYINTERFACE_LEFT = -1;
constexpr int32_t KEYINTERFACE_RIGHT = -2;
constexpr int32_t KEYINTERFACE_UP = -3;
constexpr int32_t KEYINTERFACE_DOWN = -4;
constexpr int32_t KEYINTERFACE_BACKSPACE = -5;
constexpr int32_t KEYINTERFACE_DELETE = -6;
constexpr int32_t KEYINTERFACE_ENTER = -7;
constexpr int32_t KEYINTERFACE_ESCAPE = -8;
constexpr int32_t KEYINTERFACE_HOME = -9;
constexpr int32_t KEYINTERFACE_END = -10;
constexpr int32_t KEYINTERFACE_TAB = -11;

// Every entry must be set.
struct KeyInterfaceTable {
    void (*pfFlushBuffer)();
    int32_t (*pfGetAsciiCode)();
};
// Null restores the neutral table. The table is kept, not copied.
void KeyInterface_SetTable(const KeyInterfaceTable* table);
// Drops the pending keys.
void KeyInterface_FlushBuffer();
// The oldest pending key, or 0 when none is pending.
int32_t KeyInterface_GetAsciiCode();
