/*
 * Forwards each menu operation through the function table installed for its widget kind. One
 * file-local state holds a pointer per kind, and each pointer starts at a neutral table. The
 * neutral entries do nothing, return -1, 0, null or an undefined task type, or write the text they
 * would show to the call trace. A SetTable call stores the caller's pointer, or the neutral one
 * for null. The forwarders then call the stored entry without any check of their own.
 */
#include "multiplayer/menulink.h"

#include "foundation/calltrace.h"

namespace {

// ---- Neutral entries: no menus are open ----

void NoListItem(const char*, int32_t) {}
// The picture box reuses the list-box no-op because both entries take a name and a key.
constexpr ListBoxTable kNeutralListBox = {NoListItem};

void NoString(const char*) {}
constexpr InputBoxTable kNeutralInputBox = {NoString};

// A null text is traced as an empty string, so the format never receives a null for %s.
void TraceAddItemEx(const char* text, int32_t value, int32_t flag) {
    CallTrace_Add("ScrollListBox_AddItemEx %s|%d|%d", text ? text : "", value, flag);
}
constexpr ScrollListBoxTable kNeutralScrollListBox = {TraceAddItemEx};

constexpr PictureBoxTable kNeutralPictureBox = {NoListItem};

void TraceSetText(int32_t id, const char* text) { CallTrace_Add("MenuText_SetText %d %s", id, text ? text : ""); }
constexpr MenuTextTable kNeutralMenuText = {TraceSetText};

// -1 is the header's "no category shown", so callers asking for the active category see none.
int32_t NoCategory() { return -1; }
void NoCategoryShown(int32_t) {}
void NoCategoryHidden() {}
// Null tells the shop and the radio menu that no selector was made.
QTask* NoSelector(QTask*, SlotSelectorClickFn, SlotSelectorIsEnabledFn, SlotSelectorTextFn) { return nullptr; }
void NoActiveSelector(QTask*) {}
void NoCallbacks(SlotSelectorClickFn, SlotSelectorIsEnabledFn, SlotSelectorTextFn) {}
void NoCategoryMade(const char*, int32_t) {}
void NoSlotFilled(const int32_t*, int32_t) {}
// An undefined type matches no child, so an owner searching its children for a selector finds
// none.
QTaskType NoSelectorType() { return QTASK_TYPE_UNDEFINED; }
constexpr SlotSelectorTable kNeutralSlotSelector = {NoCategory,       NoCategoryShown, NoCategoryHidden,
                                                    NoSelector,       NoActiveSelector, NoCallbacks,
                                                    NoCategoryMade,   NoSlotFilled,     NoSelectorType};

void NoKeys() {}
// 0 means no key is pending, so a loop reading keys until 0 ends at once.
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

// Because of the default member initialisers, every pointer already refers to a neutral table
// before any SetTable call, so no forwarder ever meets a null table pointer.
MenuLinkState MenuLink_t;

// Keeps each slot non-null: a null table puts the neutral table back instead of being stored.
template <typename Table>
void Install(const Table** slot, const Table* table, const Table& neutral) {
    *slot = table ? table : &neutral;
}

}  // namespace

void ListBox_SetTable(const ListBoxTable* table) { Install(&MenuLink_t.ptListBox, table, kNeutralListBox); }
// Each forwarder calls the same-named entry of the currently installed table, so the result
// depends only on the latest SetTable for that kind.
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
QTask* SlotSelector_New(QTask* parent, SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled,
                        SlotSelectorTextFn text) {
    return MenuLink_t.ptSlotSelector->pfNew(parent, click, isEnabled, text);
}
void SlotSelector_SetActiveSlotSelector(QTask* selector) { MenuLink_t.ptSlotSelector->pfSetActiveSlotSelector(selector); }
void SlotSelector_SetCallbacks(SlotSelectorClickFn click, SlotSelectorIsEnabledFn isEnabled, SlotSelectorTextFn text) {
    MenuLink_t.ptSlotSelector->pfSetCallbacks(click, isEnabled, text);
}
void SlotSelector_CreateCategory(const char* name, int32_t id) { MenuLink_t.ptSlotSelector->pfCreateCategory(name, id); }
void SlotSelector_AddToActive(const int32_t* item, int32_t slot) { MenuLink_t.ptSlotSelector->pfAddToActive(item, slot); }
QTaskType SlotSelector_GetQTaskType() { return MenuLink_t.ptSlotSelector->pfGetQTaskType(); }

void KeyInterface_SetTable(const KeyInterfaceTable* table) {
    Install(&MenuLink_t.ptKeyInterface, table, kNeutralKeyInterface);
}
void KeyInterface_FlushBuffer() { MenuLink_t.ptKeyInterface->pfFlushBuffer(); }
int32_t KeyInterface_GetAsciiCode() { return MenuLink_t.ptKeyInterface->pfGetAsciiCode(); }
