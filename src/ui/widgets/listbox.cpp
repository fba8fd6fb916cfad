/*
 * Implements a list box menu window: one visible entry between a left and a right button, stepping
 * through items that a collect script adds. Open registers the handlers, the parameter list and
 * the link entry. While InitData runs the collect script the box is active, so AddActiveItem
 * appends items with distinct keys, and the get script's key then picks the starting item. Run
 * moves nIndex on button clicks or on the left and right keys, wrapping at both ends, copies the
 * chosen key into the script variable nActiveID and runs the modify script when that key changes.
 * Draw places the buttons and centres the entry, trimmed to nTextWidth.
 */
#include "ui/widgets/listbox.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menubutton.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/widgetsound.h"

namespace {

constexpr char LISTBOX_SOUND[] = "menu_high";
constexpr char LISTBOX_ELLIPSIS[] = "...";
constexpr uint32_t LISTBOX_RENDER_FLAGS = 0x80000;
constexpr int32_t LISTBOX_EXPRESSIONS = 5;
// Task files give the text width; the geometry sums stay in range.
constexpr int32_t LISTBOX_MAX_TEXT_WIDTH = 65535;

struct ListBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ListBoxModule ListBox_t;
// The box being filled: set only while its collect script runs.
ListBox* ListBox_ptActiveListBox = nullptr;

ListBox* AsBox(QTask* task) { return reinterpret_cast<ListBox*>(task); }
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

// Index 0 is enabled, 1 collect, 2 get, 3 set and 4 modify. The loops over 0..4 initialise,
// compile and release all five together.
LevelExpression* Expressions(ListBox* b, int32_t i) {
    LevelExpression* all[LISTBOX_EXPRESSIONS] = {&b->tEnabledExpression, &b->tCollectScript, &b->tGetScript,
                                                 &b->tSetScript, &b->tModifyScript};
    return all[i];
}

// A missing button counts as 0 pixels wide and high in the geometry.
int32_t ButtonWidth(QTask* button) { return button ? AsWindow(button)->nWidth : 0; }
int32_t ButtonHeight(QTask* button) { return button ? AsWindow(button)->nHeight : 0; }

// The link's entry: outside a collect script nothing happens.
void AddActiveItem(const char* text, int32_t key) {
    ListBox* b = ListBox_ptActiveListBox;
    // Items beyond LISTBOX_MAX_ITEMS and repeated keys are ignored, so the first text given for a
    // key stays. A null text is stored as empty.
    if (!b || b->nItems >= LISTBOX_MAX_ITEMS) return;
    for (int32_t i = 0; i < b->nItems; ++i)
        if (b->atItem[i].nKey == key) return;
    ListBoxItem& item = b->atItem[b->nItems++];
    item.nKey = key;
    std::snprintf(item.zText, sizeof item.zText, "%s", text ? text : "");
}
// Open hands this to ListBox_SetTable, so the link's add call reaches AddActiveItem.
constexpr ListBoxTable ListBox_tLink = {AddActiveItem};

// Wipes only the first nItems slots, then resets the count, the index and the active key to 0.
void Clear(ListBox* b) {
    for (int32_t i = 0; i < b->nItems; ++i) {
        b->atItem[i].nKey = 0;
        b->atItem[i].zText[0] = '\0';
    }
    b->nItems = b->nIndex = b->nActiveID = 0;
}

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    b->zSprite[0] = b->zFont[0] = '\0';
    // The count is set to the maximum so Clear wipes every slot, not just used ones, before
    // setting the count back to 0.
    b->nItems = LISTBOX_MAX_ITEMS;
    Clear(b);
    b->nTextWidth = 100;
    b->isSymbolsRegistered = 0;
    b->isEnabled = 1;
    b->ptText = nullptr;
    for (int32_t i = 0; i < LISTBOX_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    // The box creates and later deletes its two buttons. They are kept out of the menu's alignment
    // because Draw positions them itself.
    b->ptLeftButton = MenuButton_New(nullptr);
    b->ptRightButton = MenuButton_New(nullptr);
    for (QTask* button : {b->ptLeftButton, b->ptRightButton}) {
        if (!button) continue;
        AsWindow(button)->eAlignmentMode = MENUWINDOW_ALIGN_NONE;
        AsWindow(button)->eVerticalAlignmentMode = MENUWINDOW_ALIGN_NONE;
    }
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ListBox* b = AsBox(task);
    // The flag takes the registration's result, so a failed attempt is retried on the next call.
    if (!b->isSymbolsRegistered)
        b->isSymbolsRegistered =
            Level_RegisterLevelScriptVariable(task, "nActiveID", LEVEL_VARIABLE_INT32, &b->nActiveID);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    ListBox* b = AsBox(task);
    if (!b->isSymbolsRegistered) return nullptr;
    b->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nActiveID", &b->nActiveID);
    return nullptr;
}

void* Delete(QTask* task) {
    ListBox* b = AsBox(task);
    // Clearing the pointer stops the link's add call from writing into this box.
    if (ListBox_ptActiveListBox == b) ListBox_ptActiveListBox = nullptr;
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    Clear(b);
    MenuButton_Delete(b->ptLeftButton);
    MenuButton_Delete(b->ptRightButton);
    b->ptLeftButton = b->ptRightButton = nullptr;
    for (int32_t i = 0; i < LISTBOX_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    RemoveSymbols(task);
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ListBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    ListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    // The width is clamped to 0..65535 so the width and position sums below stay well inside
    // int32_t.
    if (b->nTextWidth < 0) b->nTextWidth = 0;
    if (b->nTextWidth > LISTBOX_MAX_TEXT_WIDTH) b->nTextWidth = LISTBOX_MAX_TEXT_WIDTH;
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    // Without a manager or the zFont resource, ptText stays null and Draw shows no entry.
    if (QSprite* font = w.ptMenuManager ? MenuManager_GetFont(w.ptMenuManager, b->zFont) : nullptr)
        b->ptText = Text_New(font, 0.0f, 0.0f, "");
    for (int32_t i = 0; i < LISTBOX_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
    if (w.ptMenuManager) {
        // The left button takes sprite number 1 of the zSprite resource and the right button
        // number 2.
        MenuButton_SetNumberedSprite(b->ptLeftButton, b->zSprite, 1);
        MenuButton_SetNumberedSprite(b->ptRightButton, b->zSprite, 2);
    }
    for (QTask* button : {b->ptLeftButton, b->ptRightButton}) {
        if (!button) continue;
        // Each button gets the box's manager before its own update runs.
        AsWindow(button)->ptMenuManager = w.ptMenuManager;
        QTask_TriggerQTaskEvent(button, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    }
    // The width is the two buttons, the text and 6 pixels of padding side by side. For example,
    // two 16-pixel buttons and a text width of 100 give 138. The height is the taller button plus
    // 4, so heights of 12 and 14 give 18.
    w.nWidth = ButtonWidth(b->ptLeftButton) + b->nTextWidth + ButtonWidth(b->ptRightButton) + 6;
    const int32_t h1 = ButtonHeight(b->ptLeftButton), h2 = ButtonHeight(b->ptRightButton);
    w.nHeight = 4 + (h1 > h2 ? h1 : h2);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

// Entries are collected afresh on every activation; a collect inside another
// box's restores the outer box.
void* InitData(QTask* task) {
    ListBox* b = AsBox(task);
    Clear(b);
    if (Level_LevelExpressionDefined(&b->tCollectScript)) {
        ListBox* outer = ListBox_ptActiveListBox;
        ListBox_ptActiveListBox = b;
        Level_RunLevelExpression(&b->tCollectScript, task);
        ListBox_ptActiveListBox = outer;
    }
    // The item matching the get script's key becomes current. With no match nIndex stays 0, and
    // the next Run takes the first item's key.
    if (Level_LevelExpressionDefined(&b->tGetScript)) {
        const int32_t key = Level_RunLevelExpressionInt32(&b->tGetScript, task);
        for (int32_t i = 0; i < b->nItems; ++i) {
            if (b->atItem[i].nKey != key) continue;
            b->nIndex = i;
            b->nActiveID = key;
            break;
        }
    }
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) {
    ListBox* b = AsBox(task);
    if (Level_LevelExpressionDefined(&b->tSetScript)) Level_RunLevelExpression(&b->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

bool IsClicked(QTask* button) { return button && AsWindow(button)->isClicked; }

void* Run(QTask* task) {
    ListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    // Kept so the sound and the modify script run only when this frame changes the key.
    const int32_t before = b->nActiveID;
    // The expression is re-evaluated every frame. A disabled box neither runs its buttons nor
    // keeps its key.
    if (Level_LevelExpressionDefined(&b->tEnabledExpression)) b->isEnabled = Level_RunLevelExpressionInt32(&b->tEnabledExpression, task) != 0;
    if (b->isEnabled) {
        for (QTask* button : {b->ptLeftButton, b->ptRightButton})
            if (button) QTask_TriggerQTaskEventNoContext(button, QTASK_EVENT_RUN);
    } else {
        w.nKey = 0;
    }
    if (b->nItems > 0) {
        // Left wraps from the first item to the last, and right from the last to the first. For
        // example, with 3 items, index 0 goes to 2 and index 2 goes to 0.
        if (b->isEnabled && (IsClicked(b->ptLeftButton) || w.nKey == KEYINTERFACE_LEFT))
            b->nIndex = b->nIndex == 0 ? b->nItems - 1 : b->nIndex - 1;
        else if (b->isEnabled && (IsClicked(b->ptRightButton) || w.nKey == KEYINTERFACE_RIGHT))
            b->nIndex = (b->nIndex + 1) % b->nItems;
        // nActiveID follows the current item whenever there are items, so the script variable
        // tracks the selection.
        b->nActiveID = b->atItem[b->nIndex].nKey;
    }
    // The key is consumed here whether or not it moved the selection.
    w.nKey = 0;
    if (b->nActiveID != before) {
        WidgetSound_Play(LISTBOX_SOUND);
        if (Level_LevelExpressionDefined(&b->tModifyScript)) Level_RunLevelExpression(&b->tModifyScript, task);
    }
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    ListBox* b = AsBox(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    // A disabled box draws its entry colour and its border at half strength.
    const float k = b->isEnabled ? 1.0f : 0.5f;
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    const int32_t leftWidth = ButtonWidth(b->ptLeftButton);
    if (b->ptLeftButton) {
        AsWindow(b->ptLeftButton)->nXPos = w.nXPos + 2;
        AsWindow(b->ptLeftButton)->nYPos = w.nYPos + 2;
    }
    if (b->ptRightButton) {
        // The right button comes after the left button, a 2-pixel gap and the text. For example,
        // at x 100 with a 16-pixel left button and a text width of 100, it sits at 220.
        AsWindow(b->ptRightButton)->nXPos = w.nXPos + 2 + leftWidth + 2 + b->nTextWidth;
        AsWindow(b->ptRightButton)->nYPos = w.nYPos + 2;
    }
    for (QTask* button : {b->ptLeftButton, b->ptRightButton})
        if (button) QTask_TriggerQTaskEventNoContext(button, Screen_GetDrawQTaskEvent());
    if (b->nItems > 0 && b->ptText) {
        // Room for a full item text plus the three dots and their terminator.
        char shown[LISTBOX_TEXT_SIZE + sizeof LISTBOX_ELLIPSIS];
        // ListBox_FitText leaves the fitted string in ptText, so the widths measured next are
        // those of what is drawn.
        ListBox_FitText(b->ptText, b->atItem[b->nIndex].zText, b->nTextWidth, shown, sizeof shown);
        // 64-bit sums centre the entry, and the results then pass through MenuSpace_ToScreenX and
        // MenuSpace_ToScreenY.
        const int64_t x = w.nXPos + (w.nWidth - Text_GetWidth(b->ptText)) / 2;
        const int64_t y = w.nYPos + 1 + (w.nHeight - Text_GetHeight(b->ptText)) / 2;
        StaticTilemap_SetPos(b->ptText, static_cast<float>(MenuSpace_ToScreenX(x)),
                             static_cast<float>(MenuSpace_ToScreenY(y)));
        // The colour is red 51.2, green 76.8 and blue 128, each halved when the box is disabled.
        StaticTilemap_SetRGB(b->ptText, 0.4f * 128.0f * k, 0.6f * 128.0f * k, 128.0f * k);
        StaticTilemap_SetA(b->ptText, a);
        StaticTilemap_SetFlags(b->ptText, LISTBOX_RENDER_FLAGS, LISTBOX_RENDER_FLAGS);
        Text_Register(b->ptText);
    }
    MenuWindow_DrawBorder(task, 0.5f, a * k, w.isSelected);
    return nullptr;
}

// Eight parameters, matching ParameterList_New(8).
void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), name = Level_GetParameterTypeString32();
    ParameterList* l = ParameterList_New(8);
    l = ParameterList_AddParameter(l, offsetof(ListBox, zSprite), name, "Sprite Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, zFont), name, "Font Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, nTextWidth), Level_GetParameterTypeint32(), "Width", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, tCollectScript), text, "Collect Items Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, tSetScript), text, "Set Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, tModifyScript), text, "Modify Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ListBox, tEnabledExpression), text, "isEnabled Expression", saved,
                                   nullptr);
    ListBox_t.ptParameterList = l;
}

}  // namespace

void ListBox_Open() {
    ListBox_t.eType = MenuWindow_NewType("ListBox", sizeof(ListBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
    ListBox_SetTable(&ListBox_tLink);
}

void ListBox_Close() {
    ListBox_SetTable(nullptr);
    ParameterList_Delete(ListBox_t.ptParameterList);
    if (ListBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ListBox_t.eType);
    // Resetting the module leaves an undefined type and a null list, so a second Close deletes no
    // type.
    ListBox_t = ListBoxModule{};
    ListBox_ptActiveListBox = nullptr;
}

QTaskType ListBox_GetQTaskType() { return ListBox_t.eType; }
QTask* ListBox_GetActiveListBox() {
    return ListBox_ptActiveListBox ? &ListBox_ptActiveListBox->tWindow.tQTask : nullptr;
}

// Copies string into out, cut to size - 1. With a null text the copy is the result. Otherwise a
// string whose width fits in width - 4 stays whole, and a longer one loses characters from its end
// until it fits in width - 12, leaving room for "...". For example, with a width of 100, text
// wider than 96 is cut until it is at most 88 wide. If no characters fit, out is just "...".
void ListBox_FitText(Text* text, const char* string, int32_t width, char* out, int32_t size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s", string ? string : "");
    if (!text) return;
    Text_SetString(text, out);
    if (Text_GetWidth(text) <= width - 4) return;
    int32_t length = 0;
    while (out[length]) ++length;
    while (length > 0) {
        out[--length] = '\0';
        Text_SetString(text, out);
        if (Text_GetWidth(text) <= width - 12) break;
    }
    // Giving snprintf size - length cuts the dots short when out has less room left than they
    // need.
    std::snprintf(out + length, static_cast<size_t>(size - length), "%s", LISTBOX_ELLIPSIS);
    Text_SetString(text, out);
}
