// What the network modes, the settings pages and the chat ask of the menus
// above them: the widgets they fill, the slot selector and the typed keys.
// Each user-interface module installs its table when it opens. Until one is
// installed the neutral entries answer as a server with no menus does:
// nothing is filled, no category is shown, no key is pending, and the texts
// that would be shown are reported to the call trace.
#pragma once
#include <cstdint>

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

// Every entry must be set.
struct SlotSelectorTable {
    int32_t (*pfGetActiveCategoryIfAny)();
    void (*pfSetActiveCategory)(int32_t id);
    void (*pfDeactiveateCategory)();
};
// Null restores the neutral table. The table is kept, not copied.
void SlotSelector_SetTable(const SlotSelectorTable* table);
// The active selector's categories: the one shown (0 none), show one, show none.
int32_t SlotSelector_GetActiveCategoryIfAny();
void SlotSelector_SetActiveCategory(int32_t id);
void SlotSelector_DeactiveateCategory();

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
