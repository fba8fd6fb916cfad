#include "multiplayer/menulink.h"

#include "foundation/calltrace.h"

namespace {

// ---- Neutral entries: no menus are open ----

void NoListItem(const char*, int32_t) {}
constexpr ListBoxTable kNeutralListBox = {NoListItem};

void NoString(const char*) {}
constexpr InputBoxTable kNeutralInputBox = {NoString};

void TraceAddItemEx(const char* text, int32_t value, int32_t flag) {
    CallTrace_Add("ScrollListBox_AddItemEx %s|%d|%d", text ? text : "", value, flag);
}
constexpr ScrollListBoxTable kNeutralScrollListBox = {TraceAddItemEx};

constexpr PictureBoxTable kNeutralPictureBox = {NoListItem};

void TraceSetText(int32_t id, const char* text) { CallTrace_Add("MenuText_SetText %d %s", id, text ? text : ""); }
constexpr MenuTextTable kNeutralMenuText = {TraceSetText};

int32_t NoCategory() { return 0; }
void NoCategoryShown(int32_t) {}
void NoCategoryHidden() {}
constexpr SlotSelectorTable kNeutralSlotSelector = {NoCategory, NoCategoryShown, NoCategoryHidden};

void NoKeys() {}
int32_t NoKey() { return 0; }
constexpr KeyInterfaceTable kNeutralKeyInterface = {NoKeys, NoKey};

// ---- The installed tables ----

struct MenuLinkState {
    const ListBoxTable* ptListBox = &kNeutralListBox;
    const InputBoxTable* ptInputBox = &kNeutralInputBox;
    const ScrollListBoxTable* ptScrollListBox = &kNeutralScrollListBox;
    const PictureBoxTable* ptPictureBox = &kNeutralPictureBox;
    const MenuTextTable* ptMenuText = &kNeutralMenuText;
    const SlotSelectorTable* ptSlotSelector = &kNeutralSlotSelector;
    const KeyInterfaceTable* ptKeyInterface = &kNeutralKeyInterface;
};

MenuLinkState MenuLink_t;

template <typename Table>
void Install(const Table** slot, const Table* table, const Table& neutral) {
    *slot = table ? table : &neutral;
}

}  // namespace

void ListBox_SetTable(const ListBoxTable* table) { Install(&MenuLink_t.ptListBox, table, kNeutralListBox); }
void ListBox_AddItem(const char* text, int32_t key) { MenuLink_t.ptListBox->pfAddItem(text, key); }

void InputBox_SetTable(const InputBoxTable* table) { Install(&MenuLink_t.ptInputBox, table, kNeutralInputBox); }
void InputBox_SetString(const char* text) { MenuLink_t.ptInputBox->pfSetString(text); }

void ScrollListBox_SetTable(const ScrollListBoxTable* table) {
    Install(&MenuLink_t.ptScrollListBox, table, kNeutralScrollListBox);
}
void ScrollListBox_AddItemEx(const char* text, int32_t value, int32_t flag) {
    MenuLink_t.ptScrollListBox->pfAddItemEx(text, value, flag);
}

void PictureBox_SetTable(const PictureBoxTable* table) {
    Install(&MenuLink_t.ptPictureBox, table, kNeutralPictureBox);
}
void PictureBox_AddItem(const char* pictureName, int32_t key) { MenuLink_t.ptPictureBox->pfAddItem(pictureName, key); }

void MenuText_SetTable(const MenuTextTable* table) { Install(&MenuLink_t.ptMenuText, table, kNeutralMenuText); }
void MenuText_SetText(int32_t id, const char* text) { MenuLink_t.ptMenuText->pfSetText(id, text); }

void SlotSelector_SetTable(const SlotSelectorTable* table) {
    Install(&MenuLink_t.ptSlotSelector, table, kNeutralSlotSelector);
}
int32_t SlotSelector_GetActiveCategoryIfAny() { return MenuLink_t.ptSlotSelector->pfGetActiveCategoryIfAny(); }
void SlotSelector_SetActiveCategory(int32_t id) { MenuLink_t.ptSlotSelector->pfSetActiveCategory(id); }
void SlotSelector_DeactiveateCategory() { MenuLink_t.ptSlotSelector->pfDeactiveateCategory(); }

void KeyInterface_SetTable(const KeyInterfaceTable* table) {
    Install(&MenuLink_t.ptKeyInterface, table, kNeutralKeyInterface);
}
void KeyInterface_FlushBuffer() { MenuLink_t.ptKeyInterface->pfFlushBuffer(); }
int32_t KeyInterface_GetAsciiCode() { return MenuLink_t.ptKeyInterface->pfGetAsciiCode(); }
