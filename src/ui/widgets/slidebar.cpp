/*
 * Implements the slide bar menu widget: a value vValue in 0..1 that the two owned arrow buttons,
 * the keyboard, the mouse wheel or a dragged caret can move, optionally snapped to nOptions steps
 * and exposed as the integer nValue. SlideBar_Open registers the task type with its handlers and
 * with the parameter list that task files fill. UpdateInternalData then compiles the six
 * expressions, loads the sprites and derives the window size. InitData pulls the value in through
 * the get script; each Run reads input, moves, snaps and clamps the value, and runs the modify
 * script on a change; ChangeData pushes the value out through the set script. Draw lays out the
 * buttons and caret with the same 2-pixel border and 1-pixel gaps that the size computation
 * assumes.
 */
#include "ui/widgets/slidebar.h"

#include <cmath>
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

constexpr char SLIDEBAR_SOUND[] = "menu_high";
constexpr uint32_t SLIDEBAR_RENDER_FLAGS = 0x80000;
// Must equal the length of the table in Expressions, because the init, compile and deinit loops
// index it from 0 to this count.
constexpr int32_t SLIDEBAR_EXPRESSIONS = 6;
// Task files give the track length; the geometry sums stay in range.
constexpr int32_t SLIDEBAR_MAX_SIZE = 65535;

// Takes a 64-bit value so callers can pass sums or differences of 32-bit sizes without overflow
// before narrowing, as SetProperties does.
int32_t Clamp(int64_t v, int32_t low, int32_t high) {
    return static_cast<int32_t>(v < low ? low : (v > high ? high : v));
}

// Module state shared by every bar: Open fills it, and Close resets it to these defaults so Open
// can run again.
struct SlideBarModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
SlideBarModule SlideBar_t;

// These casts rely on a bar task's memory being laid out as SlideBar, whose first member is the
// window, since MenuWindow_NewType is given sizeof(SlideBar).
SlideBar* AsBar(QTask* task) { return reinterpret_cast<SlideBar*>(task); }
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

// Maps 0..5 to the six expressions, so one loop can init, compile or deinit them all; i must stay
// below SLIDEBAR_EXPRESSIONS.
LevelExpression* Expressions(SlideBar* b, int32_t i) {
    LevelExpression* all[SLIDEBAR_EXPRESSIONS] = {&b->tEnabledExpression, &b->tGetScript,      &b->tSetScript,
                                                  &b->tModifyScript,      &b->tSpeedExpression, &b->tOptionsExpression};
    return all[i];
}

// One option, or a negative count from a script, has no second position to
// divide by: such a bar holds 0.
bool IsDegenerate(const SlideBar* b) { return b->nOptions == 1 || b->nOptions < 0; }

// A missing button counts as 0 pixels, so layout and size sums still work when MenuButton_New
// failed.
int32_t ButtonWidth(QTask* button) { return button ? AsWindow(button)->nWidth : 0; }
int32_t ButtonHeight(QTask* button) { return button ? AsWindow(button)->nHeight : 0; }

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    // The base window handler runs first; the defaults below then override what it set for the
    // shared window fields.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    SlideBar* b = AsBar(task);
    MenuWindow& w = b->tWindow;
    b->zSprite[0] = '\0';
    b->ptCaret = nullptr;
    b->vValue = 0.0;
    b->fCaretSpeed = SLIDEBAR_DEFAULT_SPEED;
    // These defaults suit a bar from a task file, which is horizontal and continuous; SlideBar_New
    // overrides them for a list's vertical 3-option bar.
    b->nSize = 50;
    b->nValue = 0;
    b->isHorizontal = 1;
    b->isSymbolsRegistered = 0;
    b->isEnabled = 1;
    for (int32_t i = 0; i < SLIDEBAR_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    b->nOptions = 0;
    b->isArrowHeld = 0;
    b->nRepeatCountdown = 0;
    w.nXPos = 300;
    w.nYPos = 230;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    // The arrows are created with no parent and are owned here, so Delete frees them; they take
    // the bar's menu manager and centre alignment.
    b->ptFirstButton = MenuButton_New(nullptr);
    b->ptSecondButton = MenuButton_New(nullptr);
    for (QTask* button : {b->ptFirstButton, b->ptSecondButton}) {
        if (!button) continue;
        AsWindow(button)->ptMenuManager = w.ptMenuManager;
        AsWindow(button)->eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
        AsWindow(button)->eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    }
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    SlideBar* b = AsBar(task);
    // The flag lets RemoveSymbols run from Delete as well as from the framework without removing
    // the variables twice.
    if (!b->isSymbolsRegistered) return nullptr;
    b->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "vValue", &b->vValue);
    Level_RemoveLevelScriptVariable(task, "nValue", &b->nValue);
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    SlideBar* b = AsBar(task);
    if (b->isSymbolsRegistered) return nullptr;
    const bool real = Level_RegisterLevelScriptVariable(task, "vValue", LEVEL_VARIABLE_REAL, &b->vValue);
    const bool integer = Level_RegisterLevelScriptVariable(task, "nValue", LEVEL_VARIABLE_INT32, &b->nValue);
    // Counts as registered if either variable went in, so RemoveSymbols later removes both.
    b->isSymbolsRegistered = real || integer;
    return nullptr;
}

void* Delete(QTask* task) {
    SlideBar* b = AsBar(task);
    RemoveSymbols(task);
    // The buttons are freed here because they have no parent task that would delete them.
    MenuButton_Delete(b->ptFirstButton);
    MenuButton_Delete(b->ptSecondButton);
    b->ptFirstButton = b->ptSecondButton = nullptr;
    for (int32_t i = 0; i < SLIDEBAR_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SlideBar_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    SlideBar* b = AsBar(task);
    MenuWindow& w = b->tWindow;
    // Clamped before any geometry, so the width and height sums below cannot overflow.
    b->nSize = Clamp(b->nSize, 0, SLIDEBAR_MAX_SIZE);
    for (int32_t i = 0; i < SLIDEBAR_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
    // The speed expression is evaluated once here, not per tick; without it the step is
    // SLIDEBAR_DEFAULT_SPEED.
    b->fCaretSpeed = Level_LevelExpressionDefined(&b->tSpeedExpression)
                         ? static_cast<float>(Level_RunLevelExpression(&b->tSpeedExpression, task))
                         : SLIDEBAR_DEFAULT_SPEED;
    if (QTask* manager = w.ptMenuManager) {
        // One sprite name feeds all three images: frames 1 and 2 for the decreasing and increasing
        // arrows, and "<name>_3.spr" for the caret; with no manager the caret keeps its earlier
        // value.
        MenuButton_SetNumberedSprite(b->ptFirstButton, b->zSprite, 1);
        MenuButton_SetNumberedSprite(b->ptSecondButton, b->zSprite, 2);
        char caret[SLIDEBAR_NAME_SIZE + 8];
        std::snprintf(caret, sizeof caret, "%s_3.spr", b->zSprite);
        b->ptCaret = MenuManager_GetSprite(manager, caret);
    }
    // The manager is copied to each button again before its own update event, since each button
    // loads its sprite through it and then knows its size.
    for (QTask* button : {b->ptFirstButton, b->ptSecondButton}) {
        if (!button) continue;
        AsWindow(button)->ptMenuManager = w.ptMenuManager;
        QTask_TriggerQTaskEvent(button, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    }
    const int32_t w1 = ButtonWidth(b->ptFirstButton), w2 = ButtonWidth(b->ptSecondButton);
    const int32_t h1 = ButtonHeight(b->ptFirstButton), h2 = ButtonHeight(b->ptSecondButton);
    // The long side is arrow, 1 gap, track, 1 gap, arrow plus a 2-pixel border at each end, giving
    // the +6; the short side is 4 plus the thickest of both arrows and the caret. Example: arrows
    // 16 wide and nSize 50 give a width of 88.
    if (b->isHorizontal) {
        w.nWidth = w1 + b->nSize + w2 + 6;
        int32_t thick = h1 > h2 ? h1 : h2;
        if (b->ptCaret && QSprite_GetHeight(b->ptCaret) > thick) thick = QSprite_GetHeight(b->ptCaret);
        w.nHeight = 4 + thick;
    } else {
        w.nHeight = h1 + b->nSize + h2 + 6;
        int32_t thick = w1 > w2 ? w1 : w2;
        if (b->ptCaret && QSprite_GetWidth(b->ptCaret) > thick) thick = QSprite_GetWidth(b->ptCaret);
        w.nWidth = 4 + thick;
    }
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* InitData(QTask* task) {
    SlideBar* b = AsBar(task);
    // An options expression overrides the count each time the data is loaded; without one,
    // nOptions keeps what Create or SlideBar_New set.
    if (Level_LevelExpressionDefined(&b->tOptionsExpression)) b->nOptions = Level_RunLevelExpressionInt32(&b->tOptionsExpression, task);
    if (Level_LevelExpressionDefined(&b->tGetScript)) {
        // Snapped bars read an option index through SlideBar_SetIntValue; continuous bars take the
        // script's real directly.
        if (b->nOptions != 0)
            SlideBar_SetIntValue(task, Level_RunLevelExpressionInt32(&b->tGetScript, task));
        else
            b->vValue = Level_RunLevelExpression(&b->tGetScript, task);
        // Held as the run holds it: a draw before the next run reads it too.
        if (!(b->vValue >= 0.0)) b->vValue = 0.0;  // a script's NaN as well
        if (b->vValue > 1.0) b->vValue = 1.0;
    }
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void* ChangeData(QTask* task) {
    SlideBar* b = AsBar(task);
    if (Level_LevelExpressionDefined(&b->tSetScript)) Level_RunLevelExpression(&b->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// The held arrow's action this tick: at once, then after the first delay,
// then at every repeat.
int32_t ArrowAction(SlideBar* b, int32_t action) {
    const bool first = b->ptFirstButton && AsWindow(b->ptFirstButton)->isPressed;
    const bool second = b->ptSecondButton && AsWindow(b->ptSecondButton)->isPressed;
    if (!first && !second) {
        b->isArrowHeld = 0;
        return action;
    }
    const int32_t arrow = first ? KEYINTERFACE_LEFT : KEYINTERFACE_RIGHT;
    if (!b->isArrowHeld) {
        action = arrow;
        b->nRepeatCountdown = SLIDEBAR_REPEAT_FIRST;
        // Holding an arrow also hands the mouse wheel to this bar.
        if (b->tWindow.ptMenuManager) MenuManager_SetCaptureMouseWheelQTask(b->tWindow.ptMenuManager, &b->tWindow.tQTask);
    } else if (b->nRepeatCountdown == 0) {
        b->nRepeatCountdown = SLIDEBAR_REPEAT_NEXT;
        action = arrow;
    }
    --b->nRepeatCountdown;
    b->isArrowHeld = 1;
    return action;
}

void* Run(QTask* task) {
    SlideBar* b = AsBar(task);
    MenuWindow& w = b->tWindow;
    QTask* manager = w.ptMenuManager;
    // A disabled bar gets no button runs and its key is cleared, but the held-arrow state, the
    // wheel and the snapping below still run.
    if (Level_LevelExpressionDefined(&b->tEnabledExpression)) b->isEnabled = Level_RunLevelExpressionInt32(&b->tEnabledExpression, task) != 0;
    const bool degenerate = IsDegenerate(b);
    // With n options one step is 1/(n - 1); for example, 5 options step by 0.25. Degenerate and
    // continuous bars use the caret speed, and degenerate bars never move anyway.
    const float step = b->nOptions != 0 && !degenerate ? 1.0f / static_cast<float>(b->nOptions - 1) : b->fCaretSpeed;
    if (b->isEnabled) {
        if (b->ptFirstButton) QTask_TriggerQTaskEventNoContext(b->ptFirstButton, QTASK_EVENT_RUN);
        if (b->ptSecondButton) QTask_TriggerQTaskEventNoContext(b->ptSecondButton, QTASK_EVENT_RUN);
    } else {
        w.nKey = 0;
    }
    int32_t action = ArrowAction(b, w.nKey);
    // While the bar holds the wheel capture, a wheel turn replaces the key or arrow action for
    // this tick: negative decreases and positive increases.
    if (manager && MenuManager_GetCaptureMouseWheelQTask(manager) == task) {
        const MenuInputContext* in = MenuManager_GetInputContext(manager);
        if (in && in->nWheel < 0) action = KEYINTERFACE_LEFT;
        if (in && in->nWheel > 0) action = KEYINTERFACE_RIGHT;
    }

    float value = static_cast<float>(b->vValue);
    bool changed = false;
    // A step happens only while the value is still short of the bound it moves toward; an
    // overshoot is clamped below.
    if (action == KEYINTERFACE_LEFT && value > 0.0f && !degenerate) {
        WidgetSound_Play(SLIDEBAR_SOUND);
        value -= step;
        changed = true;
    } else if (action == KEYINTERFACE_RIGHT && value < 1.0f && !degenerate) {
        WidgetSound_Play(SLIDEBAR_SOUND);
        value += step;
        changed = true;
    }
    // Dragging is tried only when no key, arrow or wheel acted this tick, and only with a caret,
    // whose size defines the hit rectangle over the track.
    if (action == 0 && b->ptCaret) {
        const int32_t caretWidth = QSprite_GetWidth(b->ptCaret), caretHeight = QSprite_GetHeight(b->ptCaret);
        int32_t x = w.nXPos + 2, y = w.nYPos + 2, width = caretWidth, height = caretHeight;
        if (b->isHorizontal) {
            x += ButtonWidth(b->ptFirstButton) + 1;
            width = b->nSize;
        } else {
            y += ButtonHeight(b->ptFirstButton) + 1;
            height = b->nSize;
        }
        if (b->isEnabled) {
            int32_t mouseX = 0, mouseY = 0;
            MenuWindow_HitTest(task, x, y, width, height, &mouseX, &mouseY);
            if (w.isPressed) {
                if (manager) MenuManager_SetCaptureMouseWheelQTask(manager, task);
                // A track no longer than the caret has nowhere to move it.
                const int32_t room = b->nSize - (b->isHorizontal ? caretWidth : caretHeight);
                const int32_t offset = b->isHorizontal ? mouseX - x : mouseY - y;
                // Example: nSize 50 and a caret 10 wide leave room 40, so a press 20 pixels into
                // the track gives 0.5. Presses beyond the room are clamped below, and each pressed
                // tick counts as a change.
                value = room > 0 ? static_cast<float>(offset) / static_cast<float>(room) : 0.0f;
                changed = true;
            }
        }
    }
    // Snapping rounds to the nearest option. Example: 5 options and 0.3 give floor(4 * 0.3 + 0.5)
    // / 4 = 0.25.
    if (degenerate) {
        value = 0.0f;
    } else if (b->nOptions != 0) {
        const float last = static_cast<float>(b->nOptions - 1);
        value = std::floor(last * value + 0.5f) / last;
    }
    if (!(value >= 0.0f)) value = 0.0f;  // a script's NaN as well
    if (value > 1.0f) value = 1.0f;
    b->vValue = value;
    // nValue is derived from the stored, already clamped value, so scripts see the option index
    // that matches vValue.
    b->nValue = SlideBar_GetIntValue(task);
    // The modify script runs only on a tick when input moved or dragged the value, not when a
    // script set it.
    if (changed && Level_LevelExpressionDefined(&b->tModifyScript)) {
        Level_RunLevelExpression(&b->tModifyScript, task);
        if (manager) MenuManager_ResetDemoModeTimer(manager);
    }
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    SlideBar* b = AsBar(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    const int32_t w1 = ButtonWidth(b->ptFirstButton), h1 = ButtonHeight(b->ptFirstButton);
    // The first arrow is placed before the base draw and the second after it, each at the offsets
    // UpdateInternalData sized the window for.
    if (b->ptFirstButton) {
        AsWindow(b->ptFirstButton)->nXPos = w.nXPos + 2;
        AsWindow(b->ptFirstButton)->nYPos = w.nYPos + 2;
    }
    MenuWindow_TriggerBaseHandler(task, Screen_GetDrawQTaskEvent(), nullptr);
    if (b->ptSecondButton) {
        MenuWindow* second = AsWindow(b->ptSecondButton);
        second->nXPos = b->isHorizontal ? w.nXPos + 2 + w1 + 1 + b->nSize + 1 : w.nXPos + 2;
        second->nYPos = b->isHorizontal ? w.nYPos + 2 : w.nYPos + 2 + h1 + 1 + b->nSize + 1;
    }
    for (QTask* button : {b->ptFirstButton, b->ptSecondButton})
        if (button) QTask_TriggerQTaskEventNoContext(button, Screen_GetDrawQTaskEvent());
    // The caret travels nSize minus its own length. Example: track 50, caret 10 and value 0.5 put
    // it 20 pixels past the first arrow's gap.
    if (b->ptCaret) {
        int32_t x = w.nXPos + 2, y = w.nYPos + 2;
        if (b->isHorizontal)
            x += w1 + 1 + static_cast<int32_t>((b->nSize - QSprite_GetWidth(b->ptCaret)) * b->vValue);
        else
            y += h1 + 1 + static_cast<int32_t>((b->nSize - QSprite_GetHeight(b->ptCaret)) * b->vValue);
        QSprite_RegisterAZ(b->ptCaret, static_cast<float>(MenuSpace_ToScreenX(x)),
                           static_cast<float>(MenuSpace_ToScreenY(y)), 128.0f, 128.0f, 128.0f, a, 1.0f, 0,
                           SLIDEBAR_RENDER_FLAGS, 0);
    }
    // A disabled bar draws its border at half the fade alpha; the caret is always drawn at full
    // fade alpha.
    MenuWindow_DrawBorder(task, 0.5f, b->isEnabled ? a : a * 0.5f, w.isSelected);
    return nullptr;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString();
    // Nine entries are added, each at an offset into SlideBar and flagged saved; the quoted labels
    // are the names that task files use.
    ParameterList* l = ParameterList_New(9);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, zSprite), Level_GetParameterTypeString32(),
                                   "Sprite Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, isHorizontal), Level_GetParameterTypebool8(), "Horizontal",
                                   saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, nSize), Level_GetParameterTypeint32(), "Size", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, tSetScript), text, "Set Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, tModifyScript), text, "Modify Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, tSpeedExpression), text, "Carret Speed", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, tOptionsExpression), text, "Set Num Options", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(SlideBar, tEnabledExpression), text, "isEnabled Expression", saved,
                                   nullptr);
    SlideBar_t.ptParameterList = l;
}

}  // namespace

void SlideBar_Open() {
    SlideBar_t.eType = MenuWindow_NewType("SlideBar", sizeof(SlideBar),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
}

// Deletes the list and the type, then resets the module so a later SlideBar_New returns null until
// Open runs again.
void SlideBar_Close() {
    ParameterList_Delete(SlideBar_t.ptParameterList);
    if (SlideBar_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(SlideBar_t.eType);
    SlideBar_t = SlideBarModule{};
}

QTaskType SlideBar_GetQTaskType() { return SlideBar_t.eType; }

QTask* SlideBar_New(QTask* parent, QTask* manager) {
    // Returns null until SlideBar_Open has registered the type.
    if (SlideBar_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, SlideBar_t.eType, manager);
    if (!task) return nullptr;
    SlideBar* b = AsBar(task);
    // Overrides Create's defaults: a vertical bar with the "slidevert" sprites, a 50-pixel track
    // and 3 snapped options.
    std::snprintf(b->zSprite, sizeof b->zSprite, "%s", "slidevert");
    b->isHorizontal = 0;
    b->nSize = 50;
    b->nOptions = 3;
    return task;
}

void SlideBar_Delete(QTask* bar) {
    if (bar) QTask_Delete(bar);
}

void SlideBar_SetProperties(QTask* bar, int32_t x, int32_t y, int32_t, int32_t height, int32_t options) {
    if (!bar) return;
    SlideBar* b = AsBar(bar);
    b->tWindow.nXPos = x;
    b->tWindow.nYPos = y;
    b->tWindow.nHeight = height;
    // The track fills the height left after both arrows and the 6 pixels of border and gaps.
    // Example: height 100 with 16-pixel arrows gives 62, and a negative result becomes 0.
    b->nSize = Clamp(int64_t{height} - ButtonHeight(b->ptSecondButton) - ButtonHeight(b->ptFirstButton) - 6, 0,
                     SLIDEBAR_MAX_SIZE);
    b->nOptions = options;
}

int32_t SlideBar_GetIntValue(QTask* bar) {
    const SlideBar* b = bar ? AsBar(bar) : nullptr;
    if (!b || b->nOptions == 0 || IsDegenerate(b)) return 0;
    // Before the next run the value may lie outside 0..1 (or be a script's NaN).
    const double value = b->vValue >= 0.0 ? (b->vValue <= 1.0 ? b->vValue : 1.0) : 0.0;
    // Rounds to the nearest index. Example: 3 options and 0.6 give (int)(2 * 0.6 + 0.5) = 1.
    return static_cast<int32_t>(static_cast<double>(b->nOptions - 1) * value + 0.5);
}

void SlideBar_SetIntValue(QTask* bar, int32_t value) {
    SlideBar* b = bar ? AsBar(bar) : nullptr;
    if (!b || b->nOptions == 0) return;
    // Puts the value in the middle of the index's 1/n band, which GetIntValue rounds back to that
    // index. Example: 3 options and index 2 give 2.5 / 3 ≈ 0.833, and 2 * 0.833 + 0.5 truncates to
    // 2.
    b->vValue = IsDegenerate(b) ? 0.0 : (static_cast<double>(value) + 0.5) / static_cast<double>(b->nOptions);
}
