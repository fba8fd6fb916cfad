#include "ui/widgets/scrolllistbox.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/menu/menutext.h"
#include "ui/widgets/slidebar.h"
#include "ui/widgets/widgetsound.h"

namespace {

constexpr char SCROLLLISTBOX_SOUND[] = "menu_sel2";
constexpr char SCROLLLISTBOX_MEASURE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr uint32_t SCROLLLISTBOX_RENDER_FLAGS = 0x80000;
constexpr int32_t SCROLLLISTBOX_EXPRESSIONS = 5;
// Task files give the size; the geometry sums stay in range.
constexpr int32_t SCROLLLISTBOX_MAX_SIZE = 65535;
constexpr int32_t SCROLLLISTBOX_TEXT_COLOUR = 2;
constexpr int32_t SCROLLLISTBOX_SELECTED_COLOUR = 4;
// The selection bar: 0.12, 0.28, 0.77 of full intensity.
constexpr float SCROLLLISTBOX_BAR_RED = 0.12f * 128.0f;
constexpr float SCROLLLISTBOX_BAR_GREEN = 0.28f * 128.0f;
constexpr float SCROLLLISTBOX_BAR_BLUE = 0.77f * 128.0f;

struct ScrollListBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ScrollListBoxModule ScrollListBox_t;
// The list being filled: set only while its collect script runs.
ScrollListBox* ScrollListBox_ptActiveScrollListBox = nullptr;

ScrollListBox* AsBox(QTask* task) { return reinterpret_cast<ScrollListBox*>(task); }
MenuWindow* AsWindow(QTask* task) { return reinterpret_cast<MenuWindow*>(task); }

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

LevelExpression* Expressions(ScrollListBox* b, int32_t i) {
    LevelExpression* all[SCROLLLISTBOX_EXPRESSIONS] = {&b->tCollectScript, &b->tGetScript, &b->tSetScript,
                                                       &b->tSelectScript, &b->tFocusScript};
    return all[i];
}

void RunScript(LevelExpression* script, QTask* task) {
    if (Level_LevelExpressionDefined(script)) Level_RunLevelExpression(script, task);
}

// The link's entry. Outside a collect script nothing happens; a duplicate key
// and a line past the last are refused alike; the text is cut to the field.
void AddActiveItemEx(const char* text, int32_t key, int32_t isLocalise) {
    ScrollListBox* b = ScrollListBox_ptActiveScrollListBox;
    if (!b || b->nLines >= SCROLLLISTBOX_MAX_LINES) return;
    for (int32_t i = 0; i < b->nLines; ++i)
        if (b->atLine[i].nKey == key) return;
    ScrollListBoxLine& line = b->atLine[b->nLines++];
    line.nKey = key;
    const char* from = text ? text : "";
    const size_t n = strnlen(from, SCROLLLISTBOX_TEXT_SIZE - 1);
    std::memcpy(line.zText, from, n);
    line.zText[n] = '\0';
    line.zDisplayed = line.zText;
    line.isLocalise = isLocalise;
}
constexpr ScrollListBoxTable ScrollListBox_tLink = {AddActiveItemEx};

void ClearLines(ScrollListBox* b) {
    for (ScrollListBoxLine& line : b->atLine) {
        line.nKey = 0;
        line.zText[0] = '\0';
        line.zDisplayed = line.zText;
        line.isLocalise = 0;
    }
    b->nLines = b->nActiveEntry = b->nActiveID = 0;
}

int32_t TopLine(const ScrollListBox* b) {
    return b->hasSlideBar && b->ptSlideBar ? SlideBar_GetIntValue(b->ptSlideBar) : 0;
}

int32_t BarWidth(const ScrollListBox* b) { return b->ptSlideBar ? AsWindow(b->ptSlideBar)->nWidth : 0; }

void PlaceLineArea(ScrollListBox* b, int32_t reserve) {
    if (!b->ptLineArea) return;
    const MenuWindow& w = b->tWindow;
    MenuWindow* area = AsWindow(b->ptLineArea);
    area->nXPos = w.nXPos;
    area->nYPos = w.nYPos;
    area->nWidth = w.nWidth - reserve;
    area->nHeight = w.nHeight;
}

void Select(ScrollListBox* b, int32_t index) {
    b->nActiveEntry = index;
    b->nActiveID = b->atLine[index].nKey;
}

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ScrollListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    ClearLines(b);
    b->zFont[0] = '\0';
    b->nLastClickTick = -1;
    b->isUpdate = 0;
    b->isVisibilityRequest = b->isSymbolsRegistered = b->hasSlideBar = b->isKeyboardCaptured = 0;
    b->ptText = nullptr;
    for (int32_t i = 0; i < SCROLLLISTBOX_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    b->nLineHeight = 1;
    b->ptSlideBar = SlideBar_New(nullptr, w.ptMenuManager);
    b->ptLineArea = MenuWindow_New(nullptr, w.ptMenuManager);
    w.nWidth = w.nHeight = 100;
    w.eAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.eVerticalAlignmentMode = MENUWINDOW_ALIGN_CENTRE;
    w.isTabStop = 1;
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ScrollListBox* b = AsBox(task);
    if (b->isSymbolsRegistered) return nullptr;
    const bool id = Level_RegisterLevelScriptVariable(task, "nActiveID", LEVEL_VARIABLE_INT32, &b->nActiveID);
    const bool update = Level_RegisterLevelScriptVariable(task, "isUpdate", LEVEL_VARIABLE_INT32, &b->isUpdate);
    const bool entry = Level_RegisterLevelScriptVariable(task, "nActiveEntry", LEVEL_VARIABLE_INT32, &b->nActiveEntry);
    b->isSymbolsRegistered = id || update || entry;
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    ScrollListBox* b = AsBox(task);
    if (!b->isSymbolsRegistered) return nullptr;
    b->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nActiveID", &b->nActiveID);
    Level_RemoveLevelScriptVariable(task, "isUpdate", &b->isUpdate);
    Level_RemoveLevelScriptVariable(task, "nActiveEntry", &b->nActiveEntry);
    return nullptr;
}

void* Delete(QTask* task) {
    ScrollListBox* b = AsBox(task);
    if (ScrollListBox_ptActiveScrollListBox == b) ScrollListBox_ptActiveScrollListBox = nullptr;
    RemoveSymbols(task);
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    SlideBar_Delete(b->ptSlideBar);
    MenuWindow_Delete(b->ptLineArea);
    b->ptSlideBar = b->ptLineArea = nullptr;
    for (int32_t i = 0; i < SCROLLLISTBOX_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ScrollListBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    ScrollListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    w.nWidth = Clamp(w.nWidth, 0, SCROLLLISTBOX_MAX_SIZE);
    w.nHeight = Clamp(w.nHeight, 0, SCROLLLISTBOX_MAX_SIZE);
    Text_Delete(b->ptText);
    b->ptText = nullptr;
    b->nLineHeight = 1;
    if (QSprite* font = w.ptMenuManager ? MenuManager_GetFont(w.ptMenuManager, b->zFont) : nullptr) {
        b->ptText = Text_New(font, 0.0f, 0.0f, SCROLLLISTBOX_MEASURE);
        if (b->ptText) b->nLineHeight = Text_GetHeight(b->ptText) + 1;
        if (b->nLineHeight < 1) b->nLineHeight = 1;
    }
    b->hasSlideBar = 0;
    PlaceLineArea(b, 0);
    for (int32_t i = 0; i < SCROLLLISTBOX_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
    for (QTask* inner : {b->ptSlideBar, b->ptLineArea})
        if (inner) AsWindow(inner)->ptMenuManager = w.ptMenuManager;
    if (b->ptSlideBar) QTask_TriggerQTaskEvent(b->ptSlideBar, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

// Lines are collected afresh on every activation; a collect inside another
// list's restores the outer list.
void* InitData(QTask* task) {
    ScrollListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    ClearLines(b);
    if (Level_LevelExpressionDefined(&b->tCollectScript)) {
        ScrollListBox* outer = ScrollListBox_ptActiveScrollListBox;
        ScrollListBox_ptActiveScrollListBox = b;
        Level_RunLevelExpression(&b->tCollectScript, task);
        ScrollListBox_ptActiveScrollListBox = outer;
    }
    for (int32_t i = 0; i < b->nLines; ++i) {
        ScrollListBoxLine& line = b->atLine[i];
        line.zDisplayed = line.isLocalise ? Config_GetLocalizedString(line.zText) : line.zText;
    }
    int32_t selected = 0;
    if (Level_LevelExpressionDefined(&b->tGetScript)) {
        const int32_t key = Level_RunLevelExpressionInt32(&b->tGetScript, task);
        for (int32_t i = 0; i < b->nLines; ++i) {
            if (b->atLine[i].nKey != key) continue;
            selected = i;
            break;
        }
    }
    Select(b, selected);  // line 0 of an empty list holds key 0
    const int32_t visible = ScrollListBox_GetVisibleLines(b);
    b->hasSlideBar = visible < b->nLines && b->ptSlideBar;
    int32_t reserve = 0;
    if (b->hasSlideBar) {
        if (w.ptMenuManager) MenuManager_SetCaptureMouseWheelQTask(w.ptMenuManager, b->ptSlideBar);
        SlideBar_SetProperties(b->ptSlideBar, w.nXPos + w.nWidth - BarWidth(b), w.nYPos, 0, w.nHeight,
                               b->nLines - visible + 1);
        reserve = BarWidth(b) + 2;
    }
    PlaceLineArea(b, reserve);
    b->isKeyboardCaptured = 0;
    b->nLastClickTick = -1;
    MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
    if (b->nLines > 0) RunScript(&b->tFocusScript, task);
    b->isVisibilityRequest = 1;
    return nullptr;
}

void* ChangeData(QTask* task) {
    ScrollListBox* b = AsBox(task);
    RunScript(&b->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

void ReleaseKeyboard(ScrollListBox* b) {
    if (b->tWindow.ptMenuManager) MenuManager_SetCaptureKeyboardQTask(b->tWindow.ptMenuManager, nullptr);
    b->isKeyboardCaptured = 0;
}

void ScrollTo(ScrollListBox* b, int32_t top) {
    if (b->hasSlideBar) SlideBar_SetIntValue(b->ptSlideBar, top);
}

void Click(ScrollListBox* b, QTask* task, int32_t top) {
    MenuWindow* area = AsWindow(b->ptLineArea);
    int32_t mouseY = 0;
    MenuWindow_HitTest(b->ptLineArea, area->nXPos, area->nYPos, area->nWidth, area->nHeight, nullptr, &mouseY);
    if (!area->isClicked) return;
    const int64_t line = (int64_t{mouseY} - area->nYPos) / b->nLineHeight + top;
    const int32_t now = Flow_GetTicks();
    if (line == b->nActiveEntry || line >= b->nLines) {
        const int32_t window = static_cast<int32_t>(Flow_GetFrequency() * 0.5);
        if (b->nLastClickTick != -1 && int64_t{now} - b->nLastClickTick < window) RunScript(&b->tSelectScript, task);
    } else if (line >= 0) {
        Select(b, static_cast<int32_t>(line));
    }
    b->nLastClickTick = now;
}

void Keys(ScrollListBox* b, QTask* task, int32_t top, int32_t visible) {
    QTask* manager = b->tWindow.ptMenuManager;
    // At most a ring's worth a tick: a ring whose reader is not installed
    // keeps reporting its keys.
    for (int32_t n = 0; n < KEYINTERFACE_SLOTS && b->isKeyboardCaptured && KeyInterface_IsCharacterInBuffer(); ++n) {
        const int32_t key = KeyInterface_GetAsciiCode();
        b->isVisibilityRequest = 1;
        switch (key) {
        case KEYINTERFACE_TAB:
            ReleaseKeyboard(b);
            if (manager) MenuManager_GotoNextTAB(manager);
            break;
        case KEYINTERFACE_ESCAPE:
            ReleaseKeyboard(b);
            if (manager) MenuManager_ExitTAB(manager);
            break;
        case KEYINTERFACE_ENTER: RunScript(&b->tSelectScript, task); break;
        case KEYINTERFACE_DOWN:
            if (b->nActiveEntry < b->nLines - 1) {
                Select(b, b->nActiveEntry + 1);
                if (b->nActiveEntry >= top + visible) ScrollTo(b, ++top);
            }
            break;
        case KEYINTERFACE_UP:
            if (b->nActiveEntry >= 1) {
                Select(b, b->nActiveEntry - 1);
                if (b->nActiveEntry < top) ScrollTo(b, --top);
            }
            break;
        default: break;
        }
    }
}

void* Run(QTask* task) {
    ScrollListBox* b = AsBox(task);
    MenuWindow& w = b->tWindow;
    // Scripts may write the index; only a line's index is kept.
    if (b->nActiveEntry < 0 || b->nActiveEntry >= b->nLines) b->nActiveEntry = 0;
    const int32_t before = b->nActiveEntry;
    if (b->isUpdate) {
        QTask_TriggerQTaskEventNoContext(task, MenuWindow_GetInitDataEvent());
        b->isUpdate = 0;
    }
    int32_t top = 0;
    if (b->hasSlideBar) {
        QTask_TriggerQTaskEventNoContext(b->ptSlideBar, QTASK_EVENT_RUN);
        top = TopLine(b);
    }
    const int32_t visible = ScrollListBox_GetVisibleLines(b);
    if (b->nLines > 0 && b->ptLineArea) Click(b, task, top);
    Keys(b, task, top, visible);
    if (w.isTabActive) {
        if (!b->isKeyboardCaptured) b->isVisibilityRequest = 1;
        b->isKeyboardCaptured = 1;
        if (w.ptMenuManager) MenuManager_SetCaptureKeyboardQTask(w.ptMenuManager, task);
    }
    b->nActiveID = b->atLine[b->nActiveEntry].nKey;
    if (b->nActiveEntry != before) {
        RunScript(&b->tFocusScript, task);
        WidgetSound_Play(SCROLLLISTBOX_SOUND);
    }
    if (b->isVisibilityRequest) {
        b->isVisibilityRequest = 0;
        top = TopLine(b);
        if (visible < b->nLines && (b->nActiveEntry < top || b->nActiveEntry > top + visible - 1))
            ScrollTo(b, b->nActiveEntry < top ? b->nActiveEntry : b->nActiveEntry - visible + 1);
    }
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    ScrollListBox* b = AsBox(task);
    const MenuWindow& w = b->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    const int32_t visible = ScrollListBox_GetVisibleLines(b);
    const int32_t shown = b->nLines < visible ? b->nLines : visible;
    const int32_t top = TopLine(b);
    MenuWindow* area = b->ptLineArea ? AsWindow(b->ptLineArea) : nullptr;
    if (area) {
        area->nXPos = w.nXPos;
        area->nYPos = w.nYPos;
    }
    const int32_t areaWidth = area ? area->nWidth : w.nWidth;
    for (int32_t i = 0; i < shown; ++i) {
        const int32_t t = top + i;
        if (t < 0 || t >= b->nLines) break;
        const int64_t y = int64_t{w.nYPos} + 2 + int64_t{i} * b->nLineHeight;
        const bool isSelected = t == b->nActiveEntry;
        if (b->ptText) {
            const MenuTextColour& c =
                MenuText_atTextColour[isSelected ? SCROLLLISTBOX_SELECTED_COLOUR : SCROLLLISTBOX_TEXT_COLOUR];
            Text_SetString(b->ptText, b->atLine[t].zDisplayed);
            StaticTilemap_SetPos(b->ptText, static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 4)),
                                 static_cast<float>(MenuSpace_ToScreenY(y)));
            StaticTilemap_SetRGB(b->ptText, c.fRed, c.fGreen, c.fBlue);
            StaticTilemap_SetA(b->ptText, a);
            StaticTilemap_SetFlags(b->ptText, SCROLLLISTBOX_RENDER_FLAGS, SCROLLLISTBOX_RENDER_FLAGS);
            Text_Register(b->ptText);
        }
        if (isSelected)
            QSprite_RegisterBlankA(static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 2)),
                                   static_cast<float>(MenuSpace_ToScreenY(y)), static_cast<float>(areaWidth - 4),
                                   static_cast<float>(b->nLineHeight), SCROLLLISTBOX_BAR_RED, SCROLLLISTBOX_BAR_GREEN,
                                   SCROLLLISTBOX_BAR_BLUE, a, SCROLLLISTBOX_RENDER_FLAGS, 0);
    }
    if (b->hasSlideBar) QTask_TriggerQTaskEventNoContext(b->ptSlideBar, Screen_GetDrawQTaskEvent());
    if (b->ptLineArea) MenuWindow_DrawBorder(b->ptLineArea, 0.5f, a, b->isKeyboardCaptured);
    return nullptr;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), i32 = Level_GetParameterTypeint32();
    ParameterList* l = ParameterList_New(8);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, zFont), Level_GetParameterTypeString32(),
                                   "Font Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tCollectScript), text, "Collect Items Script", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tSetScript), text, "Set Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tSelectScript), text, "On Select Item", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tFocusScript), text, "On Focus Item", saved, nullptr);
    ScrollListBox_t.ptParameterList = l;
}

}  // namespace

void ScrollListBox_Open() {
    ScrollListBox_t.eType = MenuWindow_NewType("ScrollListBox", sizeof(ScrollListBox),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
    ScrollListBox_SetTable(&ScrollListBox_tLink);
}

void ScrollListBox_Close() {
    ScrollListBox_SetTable(nullptr);
    ParameterList_Delete(ScrollListBox_t.ptParameterList);
    if (ScrollListBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ScrollListBox_t.eType);
    ScrollListBox_t = ScrollListBoxModule{};
    ScrollListBox_ptActiveScrollListBox = nullptr;
}

QTaskType ScrollListBox_GetQTaskType() { return ScrollListBox_t.eType; }

QTask* ScrollListBox_GetActiveScrollListBox() {
    return ScrollListBox_ptActiveScrollListBox ? &ScrollListBox_ptActiveScrollListBox->tWindow.tQTask : nullptr;
}

void ScrollListBox_AddItem(const char* text, int32_t key) { AddActiveItemEx(text, key, 1); }

int32_t ScrollListBox_IsFull() {
    const ScrollListBox* b = ScrollListBox_ptActiveScrollListBox;
    return b && b->nLines == SCROLLLISTBOX_MAX_LINES ? 1 : 0;
}

int32_t ScrollListBox_GetVisibleLines(const ScrollListBox* box) {
    if (!box || box->nLineHeight <= 0) return 0;
    const int32_t v = (box->tWindow.nHeight - 4) / box->nLineHeight;
    return v > 0 ? v : 0;
}
