/*
 * A menu window that lists the configured actions in rows, each with two key cells. The player
 * clicks a cell and then presses a key or mouse button to bind it. InitData reads the active
 * player's remap table into aiFirstKey and aiSecondKey, which hold indices into
 * Config_atDeviceSource. Each Run either hit-tests for a click (browsing) or polls for an input
 * (capturing). A click pauses the menu manager and starts capturing; a captured input is bound and
 * capture ends. ChangeData writes the rows back into the remap table. Script variables scroll the
 * list and request defaults, and two script functions convert between offset and slider position.
 */
#include "ui/screens/controlsmenu.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/inputdevice.h"
#include "foundation/ldebug.h"
#include "foundation/random.h"
#include "level/configtext.h"
#include "level/levelexpression.h"
#include "level/parameterlist.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/statictilemap.h"
#include "script/symbol.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/slidebar.h"
#include "ui/widgets/widgetsound.h"

namespace {

constexpr char CONTROLSMENU_FONT[] = "font2.fnt";
constexpr char CONTROLSMENU_SELECT_TEXT[] = "Select a key or button";
constexpr char CONTROLSMENU_HEADING_MARK[] = "TAB-";
constexpr char CONTROLSMENU_FLOAT_FROM_OFFSET[] = "ControlsMenu_ConvertFloatFromOffset";
constexpr char CONTROLSMENU_OFFSET_FROM_FLOAT[] = "ControlsMenu_ConvertOffsetFromFloat";
// While this key (Escape's state byte) is held nothing is captured, so the
// key ring's Escape is the only way it clears a cell.
constexpr int32_t CONTROLSMENU_HOLD_KEY = 30;
constexpr int32_t CONTROLSMENU_NAME_SIZE = 256;
// Picks among menu_k01 to menu_k07.
constexpr int32_t CONTROLSMENU_CLICK_SOUNDS = 7;
constexpr uint32_t CONTROLSMENU_RENDER_FLAGS = 0x80000;

struct ControlsMenuModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    // Random state for the click sounds, reseeded by Open and by every Create.
    Random tRandomState{};
};
ControlsMenuModule ControlsMenu_t;

ControlsMenu* AsMenu(QTask* task) { return reinterpret_cast<ControlsMenu*>(task); }

int32_t NumActions() { return Config_GetNumActions(); }
// Rows are bounded by the configured action count.
bool IsRow(int32_t row) { return row >= 0 && row < NumActions(); }

const char* ActionName(int32_t action) {
    const ActionEntry* a = Config_GetActionName(action);
    // A missing entry reads as an empty name, which is neither a heading nor bound.
    return a ? a->zName : "";
}

void SetInputText(Text* text, int32_t input) {
    if (!text) return;
    char name[CONTROLSMENU_NAME_SIZE] = "";
    // No input leaves the cell blank.
    if (input != CONTROLSMENU_NO_INPUT) Config_GetLocalisedInputName(input, name, CONTROLSMENU_NAME_SIZE);
    Text_SetString(text, name);
}

void DeleteTexts(ControlsMenu* m) {
    for (int32_t i = 0; i < CONTROLSMENU_MAX_ACTIONS; ++i) {
        Text_Delete(m->aptActionText[i]);
        Text_Delete(m->aptFirstKeyText[i]);
        Text_Delete(m->aptSecondKeyText[i]);
        // Pointers are cleared so Draw, SetColumn and LoadBindings, which test for null, skip
        // freed texts.
        m->aptActionText[i] = m->aptFirstKeyText[i] = m->aptSecondKeyText[i] = nullptr;
    }
}

// A row holds one binding as the same input in both columns. When only the second cell is set,
// moving it into the first makes both equal, so SetColumn shows it in the first cell and blanks
// the second.
void Compact(QTask* task, int32_t row) {
    ControlsMenu* m = AsMenu(task);
    if (row < 0 || row >= CONTROLSMENU_MAX_ACTIONS) return;
    if (m->aiFirstKey[row] == CONTROLSMENU_NO_INPUT && m->aiSecondKey[row] != CONTROLSMENU_NO_INPUT)
        ControlsMenu_SetColumn(task, row, m->aiSecondKey[row], 0);
}

// The profile's bindings into the rows: the first and the last entry of each
// action's mask. Heading rows bind nothing.
void LoadBindings(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    const RemapButton* table = Config_GetActivePlayerRemapButtonTable();
    const int32_t count = Config_GetActivePlayerNumRemapButtons();
    for (int32_t a = 0; a < NumActions(); ++a) {
        // A row is a heading when its action name contains "TAB-" anywhere.
        m->aisHeading[a] = std::strstr(ActionName(a), CONTROLSMENU_HEADING_MARK) ? 1 : 0;
        if (m->aptActionText[a]) Text_SetString(m->aptActionText[a], Config_GetLocalizedString(ActionName(a)));
        const uint64_t mask = Config_GetActionInputButton(a);
        int32_t first = -1, last = -1;
        // Matches table entries whose 64-bit button mask equals the action's. A zero mask or a
        // missing table matches nothing.
        for (int32_t i = 0; table && mask && i < count; ++i) {
            const uint64_t entry = (uint64_t{table[i].uiButtonHigh} << 32) | table[i].uiButtonLow;
            if (entry != mask) continue;
            if (first < 0) first = i;
            last = i;
        }
        // With a single matching entry, first and last coincide, so the row gets the one-binding
        // form. An unmatched action gets -1 in both columns.
        const int32_t firstInput = first < 0 ? -1 : ControlsMenu_GetInputIndex(table[first].eDevice, table[first].iCode);
        const int32_t lastInput = last < 0 ? -1 : ControlsMenu_GetInputIndex(table[last].eDevice, table[last].iCode);
        // Both columns are reset first, so SetColumn compares against the new values only.
        m->aiFirstKey[a] = m->aiSecondKey[a] = CONTROLSMENU_NO_INPUT;
        ControlsMenu_SetColumn(task, a, firstInput, 0);
        ControlsMenu_SetColumn(task, a, lastInput, 1);
    }
}

void RestoreDefaults(QTask* task) {
    Config_SetDefaultInputOptions();
    // Reloads rows and texts in place from the defaults just set.
    LoadBindings(task);
}

bool IsKeyHeld(uint32_t code) {
    // The range check comes before the key array is indexed.
    return code < static_cast<uint32_t>(KEYBOARD_NUM_KEY_CODES) &&
           (Keyboard_tKeyboard.abyKey[code] & KEYBOARD_KEY_DOWN) != 0;
}

// The first source, in table order, that is pressed now; -1 when none is.
int32_t FindActiveInput() {
    for (int32_t i = 0; i < CONFIG_NUM_INPUT_CODES; ++i) {
        const int32_t full = Config_atDeviceSource[i].iCode;
        if (full == CONFIG_INPUT_NO_CODE) continue;
        // Each source packs its device above CONFIG_INPUT_DEVICE_SHIFT and its code under
        // CONFIG_INPUT_CODE_MASK.
        const uint32_t device = static_cast<uint32_t>(full) >> CONFIG_INPUT_DEVICE_SHIFT;
        const uint32_t code = static_cast<uint32_t>(full) & CONFIG_INPUT_CODE_MASK;
        if (device == INPUTPORT_DEVICE_KEYBOARD && IsKeyHeld(code)) return i;
        // A mouse source matches only when the whole button state equals its code. With two
        // buttons held, a single-button source does not match.
        if (device == INPUTPORT_DEVICE_MOUSE && Mouse_tMouse.uiButtons == code) return i;
    }
    return CONTROLSMENU_NO_INPUT;
}

void PlayClick() {
    const int32_t r = static_cast<int32_t>(Random_GetRandomNumber(&ControlsMenu_t.tRandomState));
    // Negating in unsigned arithmetic covers INT32_MIN too. Example: r = -10 gives 10 % 7 = 3, so
    // the name is "menu_k04".
    const uint32_t magnitude = r < 0 ? 0u - static_cast<uint32_t>(r) : static_cast<uint32_t>(r);
    char name[16];
    std::snprintf(name, sizeof name, "menu_k0%.1d", static_cast<int>(1 + magnitude % CONTROLSMENU_CLICK_SOUNDS));
    WidgetSound_Play(name);
}

void EndCapture(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    KeyInterface_FlushBuffer();
    if (m->tWindow.ptMenuManager) MenuManager_Unpause(m->tWindow.ptMenuManager);
    m->isCapturing = 0;
    // With no selected row, IsRow fails until the next click selects one.
    m->nSelectedRow = -1;
}

void RunBrowsing(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    MenuWindow& w = m->tWindow;
    int32_t x = 0, y = 0;
    MenuWindow_HitTest(task, w.nXPos, w.nYPos, w.nWidth, w.nHeight, &x, &y);
    // A hit test without a click does nothing.
    if (!w.isClicked) return;
    // 64-bit arithmetic keeps the sum of position difference and offset from overflowing.
    const int64_t row = (int64_t{y} - w.nYPos) / CONTROLSMENU_ROW_HEIGHT + m->nOffset;
    // A click below the last action, or an offset outside the rows, binds nothing.
    if (row < 0 || row >= NumActions() || m->aisHeading[row]) return;
    const int32_t r = static_cast<int32_t>(row);
    // Clicks right of the second column's edge pick the second cell. Any other click on the row,
    // the name included, picks the first.
    m->isSecondColumn = int64_t{x} > int64_t{w.nXPos} + CONTROLSMENU_SECOND_COLUMN_X ? 1 : 0;
    Text* cell = m->isSecondColumn ? m->aptSecondKeyText[r] : m->aptFirstKeyText[r];
    if (cell) Text_SetString(cell, Config_GetLocalizedString(CONTROLSMENU_SELECT_TEXT));
    // The menu manager stays paused while capturing; EndCapture unpauses it.
    if (w.ptMenuManager) MenuManager_Pause(w.ptMenuManager);
    m->isCapturing = 1;
    m->nSelectedRow = r;
    WidgetSound_Play("menu_sel2");
}

void RunCapturing(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    if (IsKeyHeld(CONTROLSMENU_HOLD_KEY)) return;
    int32_t input = CONTROLSMENU_NO_INPUT;
    // Escape binds no input, which clears the chosen cell (or the whole row when it held one
    // binding).
    if (KeyInterface_GetAsciiCode() == KEYINTERFACE_ESCAPE) {
        WidgetSound_Play("menu_cancel");
    } else {
        input = FindActiveInput();
        // Nothing pressed yet: capture goes on and is polled again next tick.
        if (input == CONTROLSMENU_NO_INPUT) return;
        PlayClick();
    }
    // An out-of-range row still ends capture, with nothing bound.
    if (IsRow(m->nSelectedRow)) ControlsMenu_Bind(task, m->nSelectedRow, input, m->isSecondColumn);
    EndCapture(task);
}

void* Create(QTask* task, void* context) {
    // The base window is created first. The geometry set after it is in menu space: a 534 by 200
    // box at (300, 230), centred both ways.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ControlsMenu* m = AsMenu(task);
    MenuWindow& w = m->tWindow;
    w.nXPos = 300;
    w.nYPos = 230;
    w.nWidth = 534;
    w.nHeight = 200;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    for (int32_t i = 0; i < CONTROLSMENU_MAX_ACTIONS; ++i) {
        m->aptActionText[i] = m->aptFirstKeyText[i] = m->aptSecondKeyText[i] = nullptr;
        m->aiFirstKey[i] = m->aiSecondKey[i] = CONTROLSMENU_NO_INPUT;
        m->aisHeading[i] = 0;
    }
    m->nOffset = 0;
    m->isSymbolsRegistered = 0;
    m->isCapturing = 0;
    m->isReset = 0;
    m->nSelectedRow = -1;
    m->isSecondColumn = 0;
    Random_InitState(&ControlsMenu_t.tRandomState);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    if (m->isSymbolsRegistered) return nullptr;
    const bool offset = Level_RegisterLevelScriptVariable(task, "nOffset", LEVEL_VARIABLE_INT32, &m->nOffset);
    const bool reset = Level_RegisterLevelScriptVariable(task, "isReset", LEVEL_VARIABLE_INT8, &m->isReset);
    // The flag is set when either variable registered, and RemoveSymbols then removes both names.
    m->isSymbolsRegistered = (offset || reset) ? 1 : 0;
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    if (!m->isSymbolsRegistered) return nullptr;
    m->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nOffset", &m->nOffset);
    Level_RemoveLevelScriptVariable(task, "isReset", &m->isReset);
    return nullptr;
}

void* Delete(QTask* task) {
    DeleteTexts(AsMenu(task));
    return RemoveSymbols(task);
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    ControlsMenu* m = AsMenu(task);
    // Texts are rebuilt from scratch. Without a menu manager or font they stay null and the rows
    // draw no text.
    DeleteTexts(m);
    QSprite* font = m->tWindow.ptMenuManager ? MenuManager_GetFont(m->tWindow.ptMenuManager, CONTROLSMENU_FONT) : nullptr;
    if (font) {
        for (int32_t a = 0; a < NumActions(); ++a) {
            m->aptActionText[a] = Text_New(font, 0.0f, 0.0f, Config_GetLocalizedString(ActionName(a)));
            // Key cells start blank and show inputs only after LoadBindings or SetColumn.
            m->aptFirstKeyText[a] = Text_New(font, 0.0f, 0.0f, "");
            m->aptSecondKeyText[a] = Text_New(font, 0.0f, 0.0f, "");
            for (Text* t : {m->aptActionText[a], m->aptFirstKeyText[a], m->aptSecondKeyText[a]})
                if (t) StaticTilemap_SetPri(t, 0);
        }
    }
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* InitData(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    if (m->tWindow.ptMenuManager) {
        const QTaskType slideBar = SlideBar_GetQTaskType();
        // The slide bar after this menu among its siblings gets the mouse wheel.
        if (slideBar != QTASK_TYPE_UNDEFINED)
            if (QTask* bar = QTask_GetNextSiblingOfType(task, slideBar))
                MenuManager_SetCaptureMouseWheelQTask(m->tWindow.ptMenuManager, bar);
    }
    // Rows are filled after the texts exist, so their strings are set at once.
    LoadBindings(task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    RemapButton* table = Config_GetActivePlayerRemapButtonTable();
    int32_t n = 0;
    bool isCut = false;
    // Rewrites the table from entry 0. Headings are skipped, and a second key equal to the first
    // is not written twice. Example: one action bound to A and B and another to C alone writes A,
    // B and C, so n = 3.
    for (int32_t a = 0; table && a < NumActions(); ++a) {
        if (m->aisHeading[a]) continue;
        const uint64_t mask = Config_GetActionInputButton(a);
        const int32_t inputs[2] = {m->aiFirstKey[a],
                                   m->aiSecondKey[a] != m->aiFirstKey[a] ? m->aiSecondKey[a] : CONTROLSMENU_NO_INPUT};
        for (int32_t input : inputs) {
            if (input == CONTROLSMENU_NO_INPUT) continue;
            if (n >= CONTROLSMENU_MAX_WRITTEN) {
                isCut = true;
                continue;
            }
            RemapButton& b = table[n++];
            // Each entry carries its action's mask split into two 32-bit halves, with the input
            // translated into device and code.
            b.uiButtonLow = static_cast<uint32_t>(mask);
            b.uiButtonHigh = static_cast<uint32_t>(mask >> 32);
            Config_TranslateGameInputCodeToRemapButton(&b, input);
        }
    }
    if (isCut)
        LDebug_Warning("ControlsMenu: more bindings than the %d the remap table keeps; the rest are dropped",
                       CONTROLSMENU_MAX_WRITTEN);
    // Only the count is set, so entries past n are left as they were.
    if (table) Config_SetActivePlayerNumRemapButtons(n);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

void* Run(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    // A reset requested by script is handled before this tick's browsing or capturing.
    if (m->isReset) {
        RestoreDefaults(task);
        m->isReset = 0;
    }
    if (m->isCapturing) RunCapturing(task);
    else RunBrowsing(task);
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

// Colours on the 128 scale.
void DrawText(Text* text, float x, float y, float r, float g, float b, float alpha) {
    if (!text) return;
    // The colour arguments use the 128 scale, where 128 is full intensity.
    StaticTilemap_SetFlags(text, CONTROLSMENU_RENDER_FLAGS, CONTROLSMENU_RENDER_FLAGS);
    StaticTilemap_SetRGB(text, r, g, b);
    StaticTilemap_SetA(text, alpha);
    StaticTilemap_SetPos(text, x, y);
    Text_Register(text);
}

void* Draw(QTask* task) {
    ControlsMenu* m = AsMenu(task);
    const MenuWindow& w = m->tWindow;
    // The manager's fade alpha scales everything drawn here.
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    const float x = static_cast<float>(MenuSpace_ToScreenX(w.nXPos));
    const float y = static_cast<float>(MenuSpace_ToScreenY(w.nYPos));
    const float width = static_cast<float>(w.nWidth), height = static_cast<float>(w.nHeight);
    // Outline colour (0.4, 0.6, 1.0) on the 128 scale.
    const float oR = 0.4f * 128.0f, oG = 0.6f * 128.0f, oB = 128.0f;
    auto line = [&](float x0, float y0, float x1, float y1) {
        QSprite_RegisterLine(x0, y0, 0.0f, x1, y1, 0.0f, oR, oG, oB, oR, oG, oB, a, 1.0f, CONTROLSMENU_RENDER_FLAGS, 0);
    };
    // The outline is drawn one pixel right and down from the window's corner.
    const float l = x + 1.0f, t = y + 1.0f;
    line(l, t, l + width, t);
    line(l + width, t, l + width, t + height);
    line(l + width, t + height, l, t + height);
    line(l, t + height, l, t);
    for (int32_t i = 0; i < CONTROLSMENU_ROWS; ++i) {
        // Shows up to CONTROLSMENU_ROWS actions from nOffset, skipping any outside the list.
        const int64_t action = int64_t{m->nOffset} + i;
        if (action < 0 || action >= NumActions()) continue;
        const int32_t r = static_cast<int32_t>(action);
        const float top = y + static_cast<float>(i * CONTROLSMENU_ROW_HEIGHT);
        const float key1 = x + CONTROLSMENU_NAME_WIDTH, key2 = x + CONTROLSMENU_SECOND_COLUMN_X;
        if (m->aisHeading[r]) {
            // A heading gets one full-width blue bar with black text and no key cells.
            QSprite_RegisterBlankAZ(x, top, static_cast<float>(w.nWidth), CONTROLSMENU_ROW_HEIGHT, 15.36f, 35.84f,
                                    98.56f, a, 0.0f, CONTROLSMENU_RENDER_FLAGS, 0);
            DrawText(m->aptActionText[r], x + 4.0f, top + 5.0f, 0.0f, 0.0f, 0.0f, a);
            continue;
        }
        const bool even = (r % 2) == 0;
        // Even rows are brighter: the name cell is doubled, e.g. row 0 is (6.4, 16, 32), and the
        // key cells are 1.5 times, all at half alpha.
        const float k = even ? 2.0f : 1.0f;
        const float h = a * 0.5f;
        QSprite_RegisterBlankAZ(x, top, CONTROLSMENU_NAME_WIDTH, CONTROLSMENU_ROW_HEIGHT, 3.2f * k, 8.0f * k,
                                16.0f * k, h, 0.0f, CONTROLSMENU_RENDER_FLAGS, 0);
        const float kk = even ? 1.5f : 1.0f;
        for (float cx : {key1, key2})
            QSprite_RegisterBlankAZ(cx, top, CONTROLSMENU_KEY_WIDTH, CONTROLSMENU_ROW_HEIGHT, 6.4f * kk, 16.0f * kk,
                                    32.0f * kk, h, 0.0f, CONTROLSMENU_RENDER_FLAGS, 0);
        DrawText(m->aptActionText[r], x + 4.0f, top + 5.0f, 51.2f, 76.8f, 128.0f, a);
        DrawText(m->aptFirstKeyText[r], key1 + 4.0f, top + 5.0f, 128.0f, 96.0f, 0.0f, a);
        DrawText(m->aptSecondKeyText[r], key2 + 4.0f, top + 5.0f, 128.0f, 96.0f, 0.0f, a);
    }
    // Divider lines at the first key column and at the second.
    for (float dx : {static_cast<float>(CONTROLSMENU_NAME_WIDTH), static_cast<float>(CONTROLSMENU_SECOND_COLUMN_X)})
        line(x + dx + 1.0f, t, x + dx + 1.0f, t + height);
    return nullptr;
}

// How many offsets lie past the visible rows; 0 or less when every action fits.
int32_t ScrollRange() { return NumActions() - CONTROLSMENU_ROWS; }

ScriptValue FloatFromOffset(ScriptContext, ScriptArgs* args) {
    // The offset as a fraction of the range. Example: offset 5 with a range of 10 gives 0.5. The
    // int part is truncated.
    const double v = Script_EvalArgFloat(args, 0) / static_cast<double>(ScrollRange());
    return ScriptValue{static_cast<int32_t>(v), v, ""};
}

ScriptValue OffsetFromFloat(ScriptContext, ScriptArgs* args) {
    const float position = static_cast<float>(Script_EvalArgFloat(args, 0));
    // Adding 0.5 rounds non-negative results to the nearest offset. Example: range 10 and position
    // 0.46 give 5.1, so 5.
    const double v = static_cast<double>(ScrollRange()) * static_cast<double>(position) + 0.5;
    return ScriptValue{static_cast<int32_t>(v), v, ""};
}

}  // namespace

int32_t ControlsMenu_GetInputIndex(int32_t device, int32_t code) {
    // Packs device and code the way FindActiveInput unpacks them. A linear search then returns the
    // first source with that value, or no input.
    const uint32_t full = (static_cast<uint32_t>(device) << CONFIG_INPUT_DEVICE_SHIFT) + static_cast<uint32_t>(code);
    for (int32_t i = 0; i < CONFIG_NUM_INPUT_CODES; ++i)
        if (static_cast<uint32_t>(Config_atDeviceSource[i].iCode) == full) return i;
    return CONTROLSMENU_NO_INPUT;
}

void ControlsMenu_SetColumn(QTask* task, int32_t row, int32_t input, int32_t isSecond) {
    ControlsMenu* m = AsMenu(task);
    if (!IsRow(row)) return;
    (isSecond ? m->aiSecondKey : m->aiFirstKey)[row] = input;
    if (m->aiFirstKey[row] == m->aiSecondKey[row]) {
        if (m->aptSecondKeyText[row]) Text_SetString(m->aptSecondKeyText[row], "");
        SetInputText(m->aptFirstKeyText[row], input);
    } else {
        SetInputText(isSecond ? m->aptSecondKeyText[row] : m->aptFirstKeyText[row], input);
    }
}

void ControlsMenu_Bind(QTask* task, int32_t row, int32_t input, int32_t isSecond) {
    ControlsMenu* m = AsMenu(task);
    if (!IsRow(row)) return;
    int32_t holder = -1;
    // Finds the first row, counting from 0, that already holds the input, before this row changes.
    // Only that row is cleared later.
    for (int32_t r = 0; input != CONTROLSMENU_NO_INPUT && r < NumActions(); ++r) {
        if (m->aiFirstKey[r] == input || m->aiSecondKey[r] == input) {
            holder = r;
            break;
        }
    }
    if (isSecond) {
        ControlsMenu_SetColumn(task, row, input, 1);
    } else if (m->aiFirstKey[row] == m->aiSecondKey[row]) {
        ControlsMenu_SetColumn(task, row, input, 0);
        ControlsMenu_SetColumn(task, row, input, 1);
    } else {
        ControlsMenu_SetColumn(task, row, input, 0);
    }
    Compact(task, row);
    // Takes the input away from the other row. Example: K is row 3's first key with L second, and
    // K is bound to row 5. Row 3's first cell is cleared, and Compact moves L into it, giving L in
    // both columns.
    if (holder >= 0 && holder != row) {
        if (m->aiFirstKey[holder] == input) ControlsMenu_SetColumn(task, holder, CONTROLSMENU_NO_INPUT, 0);
        if (m->aiSecondKey[holder] == input) ControlsMenu_SetColumn(task, holder, CONTROLSMENU_NO_INPUT, 1);
        Compact(task, holder);
    }
}

void ControlsMenu_Open() {
    ControlsMenu_t.eType = MenuWindow_NewType("ControlsMenu", sizeof(ControlsMenu),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    // Seeds the click sounds' random state, which each Create reseeds.
    Random_InitState(&ControlsMenu_t.tRandomState);
    Script_RegisterFunction(CONTROLSMENU_FLOAT_FROM_OFFSET, FloatFromOffset, 0, 1);
    Script_RegisterFunction(CONTROLSMENU_OFFSET_FROM_FLOAT, OffsetFromFloat, 0, 1);
}

void ControlsMenu_Close() {
    Script_RemoveSymbol(CONTROLSMENU_FLOAT_FROM_OFFSET);
    Script_RemoveSymbol(CONTROLSMENU_OFFSET_FROM_FLOAT);
    if (ControlsMenu_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ControlsMenu_t.eType);
    // Resetting the module clears the type id and the random state.
    ControlsMenu_t = ControlsMenuModule{};
}

QTaskType ControlsMenu_GetQTaskType() { return ControlsMenu_t.eType; }
