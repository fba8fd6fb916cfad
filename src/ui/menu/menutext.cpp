/*
 * Registers two task types: MenuText, a menu window showing one localised line, and
 * MenuTextSelection, a plain task that groups such texts under the digit keys. UpdateInternalData
 * rebuilds the text from its font and string key, compiles the four expressions and evaluates
 * them. Run evaluates them again every tick and runs the click script on a mouse click, Enter or a
 * digit flag. Draw colours the text by index and fade and adds a glow while it is focused. A
 * selection group sets the digit flag on its n-th MenuText child before running its children. The
 * module's active-text pointer is set only while a collect script runs, and the link entry
 * installed by MenuText_Open writes into that text.
 */
#include "ui/menu/menutext.h"

#include <cstddef>

#include "foundation/inputdevice.h"
#include "level/configtext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"
#include "presentation/soundsys.h"
#include "script/script.h"
#include "script/symbol.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"

// Indexed by the low two bits of the colour index, in the order of the TEXT_ script constants; the
// last entry is used for the focused text.
const MenuTextColour MenuText_atTextColour[5] = {
    {0.0f, 0.0f, 0.0f}, {128.0f, 128.0f, 128.0f}, {51.2f, 76.8f, 128.0f}, {128.0f, 96.0f, 0.0f},
    {115.2f, 115.2f, 128.0f}};

namespace {

constexpr char MENUTEXT_GLOW_SPRITE[] = "glow.spr";
constexpr char MENUTEXT_DEFAULT_CLICK_SOUND[] = "menu_sel";
constexpr uint32_t MENUTEXT_RENDER_FLAGS = 0x80000;
constexpr uint32_t MENUTEXT_GLOW_FLAGS = 8;
// Bytes of the keyboard table (2 + key code) of the digit keys 1..9 and 0, in
// the order in which the later press wins.
constexpr int32_t kDigitKey[MENUTEXTSELECTION_KEYS] = {49, 50, 51, 52, 53, 54, 55, 56, 57, 48};

struct MenuTextConstant {
    const char* zName;
    int32_t nValue;
};
// Open registers these as script constants and Close removes them; each value is an index into the
// colour table.
constexpr MenuTextConstant MenuText_atConstant[] = {
    {"TEXT_BLACK", 0}, {"TEXT_WHITE", 1}, {"TEXT_GREEN", 2}, {"TEXT_ORANGE", 3}};

struct MenuTextModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskType eSelectionType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSelectionList = nullptr;
    // Non-null only while a collect script runs; Delete clears it if it names the text being
    // deleted.
    MenuText* ptActiveMenuText = nullptr;
};
MenuTextModule MenuText_t;

// Treats the task pointer as the whole MenuText, so it only holds for tasks created with this
// type's size.
MenuText* AsText(QTask* task) { return reinterpret_cast<MenuText*>(task); }

// Indices 0..3 give the click, enabled, visible and collect expressions for the init, deinit and
// compile loops.
LevelExpression* Expressions(MenuText* t, int32_t i) {
    LevelExpression* all[] = {&t->tClickScript, &t->tEnabledExpression, &t->tVisibleExpression,
                              &t->tCollectExpression};
    return all[i];
}
constexpr int32_t MENUTEXT_EXPRESSIONS = 4;

// Runs the collect script with the text as the one MenuText_SetText fills;
// a collect inside another's restores the outer one.
void Collect(MenuText* t) {
    // Without a collect script the active pointer is left untouched. Example: if A's collect
    // script makes B collect, the pointer goes A, then B, then back to A, so A's later
    // SetActiveText calls still reach A.
    if (!Level_LevelExpressionDefined(&t->tCollectExpression)) return;
    MenuText* outer = MenuText_t.ptActiveMenuText;
    MenuText_t.ptActiveMenuText = t;
    Level_RunLevelExpression(&t->tCollectExpression, &t->tWindow.tQTask);
    MenuText_t.ptActiveMenuText = outer;
}

// A text without a Text object has a zero-size window, which also gives it an empty hit area in
// Run.
void TakeTextSize(MenuText* t) {
    t->tWindow.nWidth = t->ptText ? Text_GetWidth(t->ptText) : 0;
    t->tWindow.nHeight = t->ptText ? Text_GetHeight(t->ptText) : 0;
}

// The link's entry: outside a collect script nothing happens.
void SetActiveText(int32_t id, const char* string) {
    MenuText* t = MenuText_t.ptActiveMenuText;
    if (!t) return;
    // A text holds 256 characters; the tile map stops at its last cell on a
    // whole character.
    if (t->ptText) Text_SetString(t->ptText, string ? string : "");
    // The id and window size change even when the text has no Text object; a null string becomes
    // an empty one.
    t->nID = id;
    TakeTextSize(t);
}
// The entry installed with MenuText_SetTable when the module opens and removed when it closes.
constexpr MenuTextTable MenuText_tLink = {SetActiveText};

// ---- MenuText handlers ----

void* Create(QTask* task, void* context) {
    // The base create runs first. The defaults place the text centred near the middle of the menu
    // space. isEnabled stays 0 unless the enabled expression sets it; Run only runs the click
    // script when it is nonzero, and Draw halves the alpha of a disabled text while
    // isDimmedWhenDisabled is set.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    MenuText* t = AsText(task);
    t->zTextKey[0] = t->zFont[0] = t->zClickSound[0] = '\0';
    t->ptText = nullptr;
    t->nColourIndex = 0;
    for (int32_t i = 0; i < MENUTEXT_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(t, i));
    t->nID = -1;
    t->isSymbolsRegistered = 0;
    t->ptGlow = nullptr;
    t->isDimmedWhenDisabled = 1;
    t->isEnabled = 0;
    t->isVisible = 1;
    t->isDigitClick = 0;
    t->tWindow.nXPos = 300;
    t->tWindow.nYPos = 230;
    t->tWindow.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    t->tWindow.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

void* Delete(QTask* task) {
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0)
        QTask_TriggerQTaskEventNoContext(task, Level_GetRemoveLevelScriptSymbolsEvent());
    MenuText* t = AsText(task);
    // Clearing the active pointer keeps SetActiveText from writing into this text once it is gone.
    if (MenuText_t.ptActiveMenuText == t) MenuText_t.ptActiveMenuText = nullptr;
    // The Text belongs to this task and is deleted here; the glow sprite belongs to the manager
    // and is left alone.
    Text_Delete(t->ptText);
    t->ptText = nullptr;
    for (int32_t i = 0; i < MENUTEXT_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(t, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuText_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    MenuText* t = AsText(task);
    MenuWindow& w = t->tWindow;
    // The size is zeroed first, so a text without a manager or font ends up 0 x 0. The old Text is
    // deleted before a new one is made, so each update leaves at most one.
    w.nWidth = w.nHeight = 0;
    if (QTask* manager = w.ptMenuManager) {
        QSprite* font = MenuManager_GetFont(manager, t->zFont);
        t->ptGlow = MenuManager_GetSprite(manager, MENUTEXT_GLOW_SPRITE);
        Text_Delete(t->ptText);
        t->ptText = nullptr;
        if (font) {
            // The Text is created at the window position converted to screen pixels, holding the
            // localised string for zTextKey.
            t->ptText = Text_New(font, static_cast<float>(MenuSpace_ToScreenX(w.nXPos)),
                                 static_cast<float>(MenuSpace_ToScreenY(w.nYPos)), Config_GetLocalizedString(t->zTextKey));
            StaticTilemap_SetPri(t->ptText, 0);
            TakeTextSize(t);
        }
    }
    for (int32_t i = 0; i < MENUTEXT_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(t, i), task);
    // A click script makes the text selectable, but a defined enabled expression then decides
    // selectability from its result.
    if (Level_LevelExpressionDefined(&t->tClickScript)) w.isSelectable = 1;
    if (Level_LevelExpressionDefined(&t->tEnabledExpression)) {
        t->isEnabled = Level_RunLevelExpressionInt32(&t->tEnabledExpression, task);
        w.isSelectable = t->isEnabled != 0;
    }
    if (Level_LevelExpressionDefined(&t->tVisibleExpression)) t->isVisible = Level_RunLevelExpressionInt32(&t->tVisibleExpression, task);
    // Collect runs last so that a collect script can replace the localised string and the size set
    // above.
    Collect(t);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* Run(QTask* task) {
    MenuText* t = AsText(task);
    MenuWindow& w = t->tWindow;
    // Order each tick: visibility, collect, enabled state, then click handling, so a click uses
    // this tick's enabled result.
    if (Level_LevelExpressionDefined(&t->tVisibleExpression)) t->isVisible = Level_RunLevelExpressionInt32(&t->tVisibleExpression, task);
    Collect(t);
    if (Level_LevelExpressionDefined(&t->tEnabledExpression)) {
        t->isEnabled = Level_RunLevelExpressionInt32(&t->tEnabledExpression, task);
        w.isSelectable = t->isEnabled != 0;
    }
    if (Level_LevelExpressionDefined(&t->tClickScript) && t->isEnabled) {
        // The hit test uses the current window rectangle, and hovering makes this text the
        // manager's selected window.
        MenuWindow_HitTest(task, w.nXPos, w.nYPos, w.nWidth, w.nHeight, nullptr, nullptr);
        if (w.isHovered && w.ptMenuManager) MenuManager_SetSelectedWindow(w.ptMenuManager, task);
        // A mouse click, Enter or a digit flag from a selection group each run the click script
        // once and play the click sound. When zClickSound is empty, the default sound plays
        // instead. The digit flag is cleared so that it fires only once.
        if (w.isClicked || w.nKey == KEYINTERFACE_ENTER || t->isDigitClick) {
            t->isDigitClick = 0;
            Level_RunLevelExpression(&t->tClickScript, task);
            SoundSys_PlaySimpleSoundFn(t->zClickSound[0] ? t->zClickSound : MENUTEXT_DEFAULT_CLICK_SOUND, 0, nullptr);
        }
    }
    // The key is cleared every tick, whether or not it was handled, so a press is not seen again
    // on a later tick.
    w.nKey = 0;
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* ChangeLanguage(QTask* task) {
    MenuText* t = AsText(task);
    MenuWindow& w = t->tWindow;
    w.nWidth = w.nHeight = 0;
    if (w.ptMenuManager && t->ptText) {
        // The string is fetched for the manager's active game language, and a null result shows as
        // empty. Collect then runs again so collected text wins over the new translation.
        const char* s =
            Config_GetLocalizedStringForLanguage(t->zTextKey, MenuManager_GetActiveGameLanguage(w.ptMenuManager), 1);
        Text_SetString(t->ptText, s ? s : "");
        TakeTextSize(t);
    }
    Collect(t);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
}

void* Draw(QTask* task) {
    MenuText* t = AsText(task);
    // A hidden text skips even the base draw.
    if (!t->isVisible) return nullptr;
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    Text* text = t->ptText;
    if (!text) return nullptr;
    const MenuWindow& w = t->tWindow;
    const int32_t fade = w.ptMenuManager ? MenuManager_GetFadeCount(w.ptMenuManager) : 0;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    // Focus needs the manager fully faded in and the window selected. Without a manager the fade
    // count is 0, so the text is never focused.
    const bool isFocused = fade == MENUMANAGER_FADE_FULL && w.isSelected;
    const MenuTextColour& c =
        MenuText_atTextColour[isFocused ? MENUTEXT_COLOUR_FOCUSED : (t->nColourIndex & MENUTEXT_COLOUR_MASK)];
    StaticTilemap_SetFlags(text, MENUTEXT_RENDER_FLAGS, MENUTEXT_RENDER_FLAGS);
    const bool isHalf = (t->nColourIndex & MENUTEXT_COLOUR_HALF_ALPHA) || (!t->isEnabled && t->isDimmedWhenDisabled);
    StaticTilemap_SetA(text, isHalf ? a / 2.0f : a);
    StaticTilemap_SetRGB(text, c.fRed, c.fGreen, c.fBlue);
    const float sx = static_cast<float>(MenuSpace_ToScreenX(w.nXPos));
    const float sy = static_cast<float>(MenuSpace_ToScreenY(w.nYPos));
    StaticTilemap_SetPos(text, sx, sy);
    Text_Register(text);
    // The glow starts 40% of the text width to the left and 20% of its height above, and spans 1.8
    // widths by 1.4 heights. A 100 x 20 text at (200, 100) gets a glow from (160, 96) to (340,
    // 124), tinted at a fifth of the text colour.
    if (isFocused && t->ptGlow) {
        const float width = static_cast<float>(w.nWidth), height = static_cast<float>(w.nHeight);
        const float x0 = sx - 0.4f * width, y0 = sy - 0.2f * height;
        const float x1 = x0 + 1.8f * width, y1 = y0 + 1.4f * height;
        const QSpriteCorners corners{x0, y0, x1, y0, x0, y1, x1, y1};
        QSprite_Register4(t->ptGlow, corners, c.fRed * 0.2f, c.fGreen * 0.2f, c.fBlue * 0.2f, 0, MENUTEXT_GLOW_FLAGS,
                          0);
    }
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    MenuText* t = AsText(task);
    // The stored result lets a failed registration of nID be tried again later and keeps a
    // successful one from being repeated.
    if (!t->isSymbolsRegistered)
        t->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "nID", LEVEL_VARIABLE_INT32, &t->nID);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    MenuText* t = AsText(task);
    if (!t->isSymbolsRegistered) return nullptr;
    t->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nID", &t->nID);
    return nullptr;
}

// ---- MenuTextSelection handlers ----

MenuTextSelection* AsSelection(QTask* task) { return reinterpret_cast<MenuTextSelection*>(task); }

// Accepts MenuText and any type derived from it.
bool IsMenuText(const QTask* task) { return QTask_IsQTaskTypeDerived(task->nType, MenuText_t.eType); }

void* SelectionCreate(QTask* task, void*) {
    // No digit key counts as held when the group is created, so a key already down is taken as a
    // press on the first tick.
    for (uint8_t& b : AsSelection(task)->abyLastKey) b = 0;
    return nullptr;
}

void* SelectionGetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = MenuText_t.ptSelectionList;
    return nullptr;
}

void* SelectionRun(QTask* task) {
    MenuTextSelection* s = AsSelection(task);
    int32_t chosen = -1;
    // A press is a key that is down now but was not on the previous tick. When several keys are
    // pressed in one tick, the last one in kDigitKey wins.
    for (int32_t i = 0; i < MENUTEXTSELECTION_KEYS; ++i) {
        const uint8_t now = Keyboard_tKeyboard.abyKey[kDigitKey[i]] & KEYBOARD_KEY_DOWN;
        if (now && !s->abyLastKey[i]) chosen = i;
        s->abyLastKey[i] = now;
    }
    if (chosen >= 0) {
        int32_t n = 0;
        // Only MenuText children are counted: with children [frame, text A, text B], key 2 chooses
        // index 1, which is text B. A chosen text that is disabled or hidden is left unflagged,
        // and the search stops at it either way.
        for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c)) {
            if (!IsMenuText(c)) continue;
            if (n++ != chosen) continue;
            MenuText* t = AsText(c);
            if (t->isEnabled && t->isVisible) t->isDigitClick = 1;
            break;
        }
    }
    // Children run after the flag is set, so the chosen text handles its digit click in this same
    // tick.
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

// Drawing, language changes and position updates are forwarded unchanged to all children.
void* SelectionDraw(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, Screen_GetDrawQTaskEvent());
    return nullptr;
}

void* SelectionChangeLanguage(QTask* task) {
    QTask_TriggerQTaskEventChildrenNoContext(task, MenuWindow_GetChangeLanguageEvent());
    return nullptr;
}

void* SelectionSetPos(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, MenuWindow_GetSetPosEvent(), context);
    return nullptr;
}

// Each entry maps a saved parameter onto a field by offset. AlignmentMode uses an offset within
// MenuWindow, which also holds within MenuText because tWindow is its first member. The selection
// group gets an empty list.
void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t name = Level_GetParameterTypeString32(), text = Level_GetParameterTypeVarString();
    const int32_t i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, offsetof(MenuText, zTextKey), name, "Text Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, zFont), name, "Font Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, nColourIndex), i32, "ColourIndex", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, eAlignmentMode), i32, "AlignmentMode", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, tEnabledExpression), text, "isEnabled Expression", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, tVisibleExpression), text, "isVisible Expression", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, tClickScript), text, "On Click Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, zClickSound), name, "Click Sound Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, isDimmedWhenDisabled), Level_GetParameterTypebool8(),
                                   "Is Item Dimmed When Disabled", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuText, tCollectExpression), text, "Collect text Expression", saved,
                                   nullptr);
    MenuText_t.ptParameterList = l;
    MenuText_t.ptSelectionList = ParameterList_New(0);
}

}  // namespace

void MenuText_Open() {
    MenuTextModule& m = MenuText_t;
    // MenuText is built on the menu window type, while MenuTextSelection is a plain task type
    // whose handlers are linked one by one.
    m.eType = MenuWindow_NewType("MenuText", sizeof(MenuText),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData,
         .pfChangeLanguage = ChangeLanguage, .pfRegisterSymbols = RegisterSymbols,
         .pfRemoveSymbols = RemoveSymbols});

    const QTaskType s = m.eSelectionType =
        QTask_NewQTaskType("MenuTextSelection", sizeof(MenuTextSelection), QTask_GetBaseQTaskType(), 0);
    Level_SetQTaskTypeSaved(s);
    QTask_LinkQTaskEventHandlerFn(s, QTASK_EVENT_CREATE, SelectionCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(s, QTASK_EVENT_RUN, SelectionRun);
    QTask_LinkQTaskEventHandlerNoContextFn(s, Screen_GetDrawQTaskEvent(), SelectionDraw);
    QTask_LinkQTaskEventHandlerFn(s, ParameterList_GetGetParameterListQTaskEvent(), SelectionGetParameterList);
    QTask_LinkQTaskEventHandlerNoContextFn(s, MenuWindow_GetChangeLanguageEvent(), SelectionChangeLanguage);
    QTask_LinkQTaskEventHandlerFn(s, MenuWindow_GetSetPosEvent(), SelectionSetPos);

    // Parameters, script constants and the link entry are set up only after both types exist.
    BuildParameterList();
    for (const MenuTextConstant& c : MenuText_atConstant) Script_RegisterConst(c.zName, c.nValue);
    MenuText_SetTable(&MenuText_tLink);
}

void MenuText_Close() {
    MenuTextModule& m = MenuText_t;
    // The link entry is removed first, and each constant is removed only if it is still found in
    // the symbol table.
    MenuText_SetTable(nullptr);
    for (const MenuTextConstant& c : MenuText_atConstant) {
        Symbol* symbol = nullptr;
        if (Symbol_Find(c.zName, &symbol)) Script_RemoveSymbol(c.zName);
    }
    // Lists and types are freed and the module is reset, so both type getters report undefined
    // after Close.
    ParameterList_Delete(m.ptParameterList);
    ParameterList_Delete(m.ptSelectionList);
    if (m.eSelectionType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eSelectionType);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    m = MenuTextModule{};
}

QTaskType MenuText_GetQTaskType() { return MenuText_t.eType; }
QTaskType MenuTextSelection_GetQTaskType() { return MenuText_t.eSelectionType; }
// Gives the task of the text whose collect script is running, or null outside one.
QTask* MenuText_GetActiveMenuText() {
    return MenuText_t.ptActiveMenuText ? &MenuText_t.ptActiveMenuText->tWindow.tQTask : nullptr;
}
