/*
 * Implements a menu widget that shows an on/off setting as a left "Yes" half and a right "No"
 * half, filling the half that matches the current value. ToggleBox_Open registers the widget type
 * with its event handlers and builds the shared parameter list. UpdateInternalData then makes the
 * two label texts and compiles the four scripts, which InitData and Run rely on. InitData reads
 * the value through the get script, Run turns clicks and left/right keys into changes and runs the
 * modify script, and ChangeData runs the set script. The value lives in isOn, which is also
 * published to scripts as a level variable.
 */
#include "ui/widgets/togglebox.h"

#include <cstddef>
#include <initializer_list>

#include "level/configtext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/widgetsound.h"

namespace {

constexpr char TOGGLEBOX_FONT[] = "font4.fnt";
constexpr char TOGGLEBOX_SOUND[] = "menu_high";
constexpr uint32_t TOGGLEBOX_RENDER_FLAGS = 0x80000;
// Number of entries Expressions returns; every loop over the scripts uses it, so it has to match
// that list.
constexpr int32_t TOGGLEBOX_EXPRESSIONS = 4;

// Per-type state shared by every toggle box: the registered task type and the parameter list
// handed out by GetParameterList.
struct ToggleBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ToggleBoxModule ToggleBox_t;

// These casts depend on the task memory being a ToggleBox, which MenuWindow_NewType sizes with
// sizeof(ToggleBox).
ToggleBox* AsBox(QTask* task) { return reinterpret_cast<ToggleBox*>(task); }
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

// Maps 0 to 3 onto the four scripts in a fixed order, so create, compile and delete can loop over
// them. i must stay in that range.
LevelExpression* Expressions(ToggleBox* b, int32_t i) {
    LevelExpression* all[TOGGLEBOX_EXPRESSIONS] = {&b->tEnabledExpression, &b->tGetScript, &b->tSetScript,
                                                   &b->tModifyScript};
    return all[i];
}

// Refreshes the labels in place with the current localised words. A label left null for lack of a
// font is skipped.
void SetTexts(ToggleBox* b) {
    if (b->ptYesText) Text_SetString(b->ptYesText, Config_GetLocalizedString("Yes"));
    if (b->ptNoText) Text_SetString(b->ptNoText, Config_GetLocalizedString("No"));
}

void DeleteTexts(ToggleBox* b) {
    Text_Delete(b->ptYesText);
    Text_Delete(b->ptNoText);
    b->ptYesText = b->ptNoText = nullptr;
}

// Runs the base create first, then starts the box on, enabled and with no script variable
// registered, with all four scripts initialised.
void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ToggleBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    b->ptYesText = b->ptNoText = nullptr;
    b->isOn = 1;
    b->isSymbolsRegistered = 0;
    for (int32_t i = 0; i < TOGGLEBOX_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    b->isEnabled = 1;
    // The halves are separate windows with no parent, used only as hit areas. A failed creation
    // leaves a null half, which every helper below skips.
    b->ptYesHalf = MenuWindow_New(nullptr, w.ptMenuManager);
    b->ptNoHalf = MenuWindow_New(nullptr, w.ptMenuManager);
    for (QTask* half : {b->ptYesHalf, b->ptNoHalf}) {
        if (!half) continue;
        AsWindow(half)->ptMenuManager = w.ptMenuManager;
        // Alignment is turned off because Run sets each half's position and size directly on every
        // tick.
        AsWindow(half)->eAlignmentMode = MENUWINDOW_ALIGN_NONE;
        AsWindow(half)->eVerticalAlignmentMode = MENUWINDOW_ALIGN_NONE;
    }
    // The box defaults to 50 by 15, centred.
    w.nWidth = 50;
    w.nHeight = 15;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    return nullptr;
}

// Publishes isOn to scripts as "isOn". The flag keeps the result of registration, so a failed
// attempt is tried again on the next call, and a later call after success does nothing.
void* RegisterSymbols(QTask* task) {
    ToggleBox* b = AsBox(task);
    if (!b->isSymbolsRegistered)
        b->isSymbolsRegistered = Level_RegisterLevelScriptVariable(task, "isOn", LEVEL_VARIABLE_INT32, &b->isOn);
    return nullptr;
}

// Removes the variable only if it was registered, and clears the flag first so repeated calls are
// harmless.
void* RemoveSymbols(QTask* task) {
    ToggleBox* b = AsBox(task);
    if (!b->isSymbolsRegistered) return nullptr;
    b->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "isOn", &b->isOn);
    return nullptr;
}

// Unregisters the script variable before freeing the halves, labels and scripts the box owns.
void* Delete(QTask* task) {
    ToggleBox* b = AsBox(task);
    RemoveSymbols(task);
    MenuWindow_Delete(b->ptYesHalf);
    MenuWindow_Delete(b->ptNoHalf);
    b->ptYesHalf = b->ptNoHalf = nullptr;
    DeleteTexts(b);
    for (int32_t i = 0; i < TOGGLEBOX_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    return nullptr;
}

// Every box hands out the one list built by BuildParameterList.
void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ToggleBox_t.ptParameterList;
    return nullptr;
}

// Rebuilds both labels from scratch each time, so earlier texts are freed first. Without a manager
// or the font, the labels stay null and Draw leaves them out. All four scripts are compiled
// against this task before the base handler runs.
void* UpdateInternalData(QTask* task, void* context) {
    ToggleBox* b = AsBox(task);
    QSprite* font = b->tWindow.ptMenuManager ? MenuManager_GetFont(b->tWindow.ptMenuManager, TOGGLEBOX_FONT) : nullptr;
    DeleteTexts(b);
    if (font) {
        b->ptYesText = Text_New(font, 0.0f, 0.0f, Config_GetLocalizedString("Yes"));
        b->ptNoText = Text_New(font, 0.0f, 0.0f, Config_GetLocalizedString("No"));
    }
    for (int32_t i = 0; i < TOGGLEBOX_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

// A defined get script sets the value, squashed to 0 or 1, so a result of 7 stores 1. The labels
// are refreshed afterwards so that a language change shows up.
void* InitData(QTask* task) {
    ToggleBox* b = AsBox(task);
    if (Level_LevelExpressionDefined(&b->tGetScript)) b->isOn = Level_RunLevelExpressionInt32(&b->tGetScript, task) != 0;
    SetTexts(b);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

// The set script's result is discarded. The script can read the value through the registered isOn
// variable.
void* ChangeData(QTask* task) {
    ToggleBox* b = AsBox(task);
    if (Level_LevelExpressionDefined(&b->tSetScript)) Level_RunLevelExpressionInt32(&b->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// Places a half in menu space. A null half is ignored.
void SetHalf(QTask* half, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!half) return;
    MenuWindow* h = AsWindow(half);
    h->nXPos = x;
    h->nYPos = y;
    h->nWidth = width;
    h->nHeight = height;
}

// Hit-tests a half over its own rectangle, which updates the clicked state that IsClicked reads.
void HitHalf(QTask* half) {
    if (!half) return;
    const MenuWindow* h = AsWindow(half);
    MenuWindow_HitTest(half, h->nXPos, h->nYPos, h->nWidth, h->nHeight, nullptr, nullptr);
}

bool IsClicked(QTask* half) { return half && AsWindow(half)->isClicked; }

void* Run(QTask* task) {
    ToggleBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    // The enabled expression is evaluated on every tick, so it can grey the box out at any time.
    // If it is undefined, the last value stands.
    if (Level_LevelExpressionDefined(&b->tEnabledExpression)) b->isEnabled = Level_RunLevelExpressionInt32(&b->tEnabledExpression, task) != 0;
    // A width of 50 gives halves of 25 and 25. A width of 51 gives 25 for Yes and 26 for No, so
    // the two halves always cover the whole box.
    const int32_t half = w.nWidth >> 1;
    SetHalf(b->ptYesHalf, w.nXPos, w.nYPos, half, w.nHeight);
    SetHalf(b->ptNoHalf, w.nXPos + half, w.nYPos, w.nWidth - half, w.nHeight);
    bool changed = false;
    // A disabled box still places its halves but skips hit-testing and input, so its value cannot
    // change.
    if (b->isEnabled) {
        HitHalf(b->ptYesHalf);
        HitHalf(b->ptNoHalf);
        // Yes (a click or the left key) acts only when the value is off, and No (a click or the
        // right key) only when it is on. Choosing the side already shown therefore plays no sound
        // and runs no script. Yes is checked first.
        if ((IsClicked(b->ptYesHalf) || w.nKey == KEYINTERFACE_LEFT) && !b->isOn) {
            WidgetSound_Play(TOGGLEBOX_SOUND);
            b->isOn = 1;
            changed = true;
        } else if ((IsClicked(b->ptNoHalf) || w.nKey == KEYINTERFACE_RIGHT) && b->isOn) {
            WidgetSound_Play(TOGGLEBOX_SOUND);
            b->isOn = 0;
            changed = true;
        }
    }
    // The modify script runs only on an actual change, after isOn already holds its new value.
    if (changed && Level_LevelExpressionDefined(&b->tModifyScript)) Level_RunLevelExpression(&b->tModifyScript, task);
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

// Draws the base window, then the two labels in black, then a filled block over the chosen half,
// then the border. A disabled box halves the block's colours and the border alpha.
void* Draw(QTask* task) {
    ToggleBox* b = AsBox(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    const float k = b->isEnabled ? 1.0f : 0.5f;
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    if (b->ptYesText && b->ptNoText) {
        // 64-bit sums keep large sizes from overflowing. With x at 0 and width 50, Yes centres on
        // 12 and No on 37 (150/4), each shifted left by half its label width.
        const int64_t y = w.nYPos + (int64_t{w.nHeight} - Text_GetHeight(b->ptYesText)) / 2;
        const int64_t yesX = w.nXPos + int64_t{w.nWidth} / 4 - Text_GetWidth(b->ptYesText) / 2;
        const int64_t noX = w.nXPos + 3 * int64_t{w.nWidth} / 4 - Text_GetWidth(b->ptNoText) / 2;
        for (Text* text : {b->ptYesText, b->ptNoText}) {
            StaticTilemap_SetFlags(text, TOGGLEBOX_RENDER_FLAGS, TOGGLEBOX_RENDER_FLAGS);
            StaticTilemap_SetRGB(text, 0.0f, 0.0f, 0.0f);
            StaticTilemap_SetA(text, a);
            StaticTilemap_SetPos(text, static_cast<float>(MenuSpace_ToScreenX(text == b->ptYesText ? yesX : noX)),
                                 static_cast<float>(MenuSpace_ToScreenY(y)));
            Text_Register(text);
        }
    }
    // The block takes its place and size from the chosen half's rectangle. If that half was never
    // created, nothing is filled.
    const MenuWindow* shown = AsWindow(b->isOn ? b->ptYesHalf : b->ptNoHalf);
    if (shown) {
        // Selected gives 0.9*128 = 115.2 for red and green. Unselected gives 51.2 for red and 76.8
        // for green. Blue is 128 in both cases, and a disabled box halves every channel.
        const float red = (w.isSelected ? 0.9f : 0.4f) * 128.0f * k;
        const float green = (w.isSelected ? 0.9f : 0.6f) * 128.0f * k;
        const float blue = 128.0f * k;
        const float x0 = static_cast<float>(MenuSpace_ToScreenX(shown->nXPos));
        const float y0 = static_cast<float>(MenuSpace_ToScreenY(shown->nYPos));
        QSprite_RegisterBlankAZ(x0, y0, static_cast<float>(shown->nWidth), static_cast<float>(shown->nHeight), red,
                                green, blue, a, 1.0f, TOGGLEBOX_RENDER_FLAGS, 0);
    }
    MenuWindow_DrawBorder(task, 0.5f, a * k, w.isSelected);
    return nullptr;
}

// Lists the four scripts as saved string parameters at their offsets in ToggleBox. Each add
// returns the list to keep using, and the final list is stored for GetParameterList.
void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString();
    ParameterList* l = ParameterList_New(4);
    l = ParameterList_AddParameter(l, offsetof(ToggleBox, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ToggleBox, tSetScript), text, "Set Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ToggleBox, tModifyScript), text, "Modify Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ToggleBox, tEnabledExpression), text, "isEnabled Expression", saved,
                                   nullptr);
    ToggleBox_t.ptParameterList = l;
}

}  // namespace

// Must run before any toggle box is made. It registers the type with its handlers, then builds the
// shared parameter list.
void ToggleBox_Open() {
    ToggleBox_t.eType = MenuWindow_NewType("ToggleBox", sizeof(ToggleBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
}

// Frees the list, deletes the type only if Open registered one, and resets the module so a later
// Open starts fresh.
void ToggleBox_Close() {
    ParameterList_Delete(ToggleBox_t.ptParameterList);
    if (ToggleBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ToggleBox_t.eType);
    ToggleBox_t = ToggleBoxModule{};
}

QTaskType ToggleBox_GetQTaskType() { return ToggleBox_t.eType; }
