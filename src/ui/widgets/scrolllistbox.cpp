/*
 * Registers the ScrollListBox menu window type: a scrolling list of keyed text lines with one
 * selected, built on the ListFrame calls through a frame of references into the box's record.
 * InitData clears the lines and runs the collect script with this box as the link's active list,
 * so AddActiveItemEx appends lines; it then localises flagged texts, picks the selection from the
 * get script and lays out the slide bar. Each Run takes clicks and keys, keeps the index within
 * the lines, mirrors the selected key into nActiveID, runs the focus script and sound on a change,
 * and scrolls the selection into view. ChangeData runs the set script.
 */
#include "ui/widgets/scrolllistbox.h"

#include <cstddef>
#include <cstring>

#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/menu/menutext.h"
#include "ui/widgets/listframe.h"
#include "ui/widgets/slidebar.h"
#include "ui/widgets/widgetsound.h"

namespace {

constexpr char SCROLLLISTBOX_SOUND[] = "menu_sel2";
constexpr uint32_t SCROLLLISTBOX_RENDER_FLAGS = 0x80000;
// Count of the scripts that Expressions lists; it must match that array.
constexpr int32_t SCROLLLISTBOX_EXPRESSIONS = 5;
// Indices into MenuText_atTextColour for plain and selected lines.
constexpr int32_t SCROLLLISTBOX_TEXT_COLOUR = 2;
constexpr int32_t SCROLLLISTBOX_SELECTED_COLOUR = 4;

struct ScrollListBoxModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
ScrollListBoxModule ScrollListBox_t;
// The list being filled: set only while its collect script runs.
ScrollListBox* ScrollListBox_ptActiveScrollListBox = nullptr;

ScrollListBox* AsBox(QTask* task) { return reinterpret_cast<ScrollListBox*>(task); }

// Bundles references to this box's own fields, so the ListFrame calls read and write the box
// directly. It is built afresh for each call.
ListFrame Frame(ScrollListBox* b) {
    return {b->tWindow,     b->ptText,      b->ptSlideBar,         b->ptLineArea,
            b->nLineHeight, b->hasSlideBar, b->isKeyboardCaptured, b->isVisibilityRequest};
}

LevelExpression* Expressions(ScrollListBox* b, int32_t i) {
    LevelExpression* all[SCROLLLISTBOX_EXPRESSIONS] = {&b->tCollectScript, &b->tGetScript, &b->tSetScript,
                                                       &b->tSelectScript, &b->tFocusScript};
    return all[i];
}

// Scripts may write the index ("<name>.nActiveEntry"); only a line's index
// is kept.
void KeepLineIndex(ScrollListBox* b) {
    if (b->nActiveEntry < 0 || b->nActiveEntry >= b->nLines) b->nActiveEntry = 0;
}

void RunScript(LevelExpression* script, QTask* task) {
    if (!Level_LevelExpressionDefined(script)) return;
    Level_RunLevelExpression(script, task);
    // Checked after each script, because any script may have written nActiveEntry.
    KeepLineIndex(AsBox(task));
}

// The link's entry. Outside a collect script nothing happens; a duplicate key
// and a line past the last are refused alike; the text is cut to the field.
void AddActiveItemEx(const char* text, int32_t key, int32_t isLocalise) {
    ScrollListBox* b = ScrollListBox_ptActiveScrollListBox;
    // A full list refuses before the duplicate scan. Together with the scan, this means both a
    // full list and a repeated key drop the item silently.
    if (!b || b->nLines >= SCROLLLISTBOX_MAX_LINES) return;
    for (int32_t i = 0; i < b->nLines; ++i)
        if (b->atLine[i].nKey == key) return;
    ScrollListBoxLine& line = b->atLine[b->nLines++];
    line.nKey = key;
    const char* from = text ? text : "";
    // Copies at most SCROLLLISTBOX_TEXT_SIZE - 1 bytes so the terminator fits; longer text is cut.
    const size_t n = strnlen(from, SCROLLLISTBOX_TEXT_SIZE - 1);
    std::memcpy(line.zText, from, n);
    line.zText[n] = '\0';
    // Points at the line's own text until InitData swaps in the localised string.
    line.zDisplayed = line.zText;
    line.isLocalise = isLocalise;
}
constexpr ScrollListBoxTable ScrollListBox_tLink = {AddActiveItemEx};

void ClearLines(ScrollListBox* b) {
    // Every slot, used or not, is reset, and its displayed pointer is sent back to its own text.
    for (ScrollListBoxLine& line : b->atLine) {
        line.nKey = 0;
        line.zText[0] = '\0';
        line.zDisplayed = line.zText;
        line.isLocalise = 0;
    }
    b->nLines = b->nActiveEntry = b->nActiveID = 0;
}

int32_t TopLine(ScrollListBox* b) { return ListFrame_GetTop(Frame(b)); }

// Callers pass an index in 0..nLines - 1, or 0 for an empty list, whose cleared slot 0 holds key
// 0.
void Select(ScrollListBox* b, int32_t index) {
    b->nActiveEntry = index;
    b->nActiveID = b->atLine[index].nKey;
}

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ScrollListBox* b = AsBox(task);
    ClearLines(b);
    b->zFont[0] = '\0';
    // -1 means no earlier click, so the first click cannot be a double click.
    b->nLastClickTick = -1;
    b->isUpdate = 0;
    b->isVisibilityRequest = b->isSymbolsRegistered = b->hasSlideBar = b->isKeyboardCaptured = 0;
    for (int32_t i = 0; i < SCROLLLISTBOX_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(b, i));
    ListFrame_Create(Frame(b));
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ScrollListBox* b = AsBox(task);
    // Registers once per box. The flag stays 0 only when none of the three registrations succeeds.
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
    // The flag is cleared first; each name is then removed with its field address.
    b->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nActiveID", &b->nActiveID);
    Level_RemoveLevelScriptVariable(task, "isUpdate", &b->isUpdate);
    Level_RemoveLevelScriptVariable(task, "nActiveEntry", &b->nActiveEntry);
    return nullptr;
}

void* Delete(QTask* task) {
    ScrollListBox* b = AsBox(task);
    // A box deleted during its collect script must not stay reachable through the link.
    if (ScrollListBox_ptActiveScrollListBox == b) ScrollListBox_ptActiveScrollListBox = nullptr;
    RemoveSymbols(task);
    ListFrame_Delete(Frame(b));
    for (int32_t i = 0; i < SCROLLLISTBOX_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(b, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ScrollListBox_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    ScrollListBox* b = AsBox(task);
    // The frame is updated first: the size clamped, the font measured and the slide bar reset.
    ListFrame_UpdateInternalData(Frame(b), b->zFont, context);
    for (int32_t i = 0; i < SCROLLLISTBOX_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(b, i), task);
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
    // Localised after the whole collect script has run. The localised result is kept as a pointer
    // in zDisplayed.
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
    // Once the line count is known, the frame decides on a slide bar; with one, the mouse wheel
    // goes to the bar.
    ListFrame_FormatSlideBar(Frame(b), b->nLines);
    if (b->hasSlideBar && w.ptMenuManager) MenuManager_SetCaptureMouseWheelQTask(w.ptMenuManager, b->ptSlideBar);
    // Each activation releases the keyboard and forgets the last click.
    b->isKeyboardCaptured = 0;
    b->nLastClickTick = -1;
    MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
    // The focus script runs for the initial selection, but only when there are lines to focus.
    if (b->nLines > 0) RunScript(&b->tFocusScript, task);
    // Asks Run to scroll the chosen line into view.
    b->isVisibilityRequest = 1;
    return nullptr;
}

void* ChangeData(QTask* task) {
    ScrollListBox* b = AsBox(task);
    // RunScript keeps the index valid after the set script.
    RunScript(&b->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

void ScrollTo(ScrollListBox* b, int32_t top) {
    if (b->hasSlideBar) SlideBar_SetIntValue(b->ptSlideBar, top);
}

void Click(ScrollListBox* b, QTask* task, int32_t top) {
    int64_t line = 0;
    if (!ListFrame_GetClickedLine(Frame(b), top, &line)) return;
    const int32_t now = FlowClock_GetTicks();
    // A click on the selected line, or below the last line, counts toward a double click, which
    // runs the select script; a click on another line selects it. A negative line is ignored but
    // still stamps the time.
    if (line == b->nActiveEntry || line >= b->nLines) {
        if (ListFrame_IsDoubleClick(b->nLastClickTick, now)) RunScript(&b->tSelectScript, task);
    } else if (line >= 0) {
        Select(b, static_cast<int32_t>(line));
    }
    b->nLastClickTick = now;
}

void Keys(ScrollListBox* b, QTask* task, int32_t top, int32_t visible) {
    const ListFrame f = Frame(b);
    // Keys are taken until none wait or a ring's worth has been read this tick.
    for (int32_t n = 0; ListFrame_IsKeyWaiting(f, n); ++n) {
        switch (ListFrame_TakeKey(f)) {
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
                // Moving above the first visible line scrolls back by one.
                if (b->nActiveEntry < top) ScrollTo(b, --top);
            }
            break;
        default: break;
        }
    }
}

void* Run(QTask* task) {
    ScrollListBox* b = AsBox(task);
    // Scripts may have written the index since the last tick.
    KeepLineIndex(b);
    // The index at the start of the tick, kept to detect a change from any source, including the
    // reload below.
    const int32_t before = b->nActiveEntry;
    // A script that sets isUpdate makes the box collect its lines again, as on activation; the
    // flag is cleared afterwards.
    if (b->isUpdate) {
        QTask_TriggerQTaskEventNoContext(task, MenuWindow_GetInitDataEvent());
        b->isUpdate = 0;
    }
    int32_t top = 0;
    if (b->hasSlideBar) {
        // The bar runs first so that top reflects this tick's drag or wheel.
        QTask_TriggerQTaskEventNoContext(b->ptSlideBar, QTASK_EVENT_RUN);
        top = TopLine(b);
    }
    const int32_t visible = ScrollListBox_GetVisibleLines(b);
    // Clicks need lines and a line area, but keys are read even for an empty list.
    if (b->nLines > 0 && b->ptLineArea) Click(b, task, top);
    Keys(b, task, top, visible);
    ListFrame_CaptureOnTab(Frame(b), task);
    // The select script of Enter or a double click ran since the test above.
    KeepLineIndex(b);
    // nActiveID mirrors the selected key every tick, replacing anything a script wrote to it.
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
    // Draws the fewer of the lines and the visible lines.
    const int32_t shown = b->nLines < visible ? b->nLines : visible;
    const int32_t top = TopLine(b);
    const ListFrame f = Frame(b);
    ListFrame_PlaceAreaForDraw(f);
    for (int32_t i = 0; i < shown; ++i) {
        const int32_t t = top + i;
        // Stops at the list's end when the top leaves fewer lines than fit.
        if (t < 0 || t >= b->nLines) break;
        // Rows start 2 pixels below the window top, and text sits 4 pixels in from the left edge.
        const int64_t y = int64_t{w.nYPos} + 2 + int64_t{i} * b->nLineHeight;
        const bool isSelected = t == b->nActiveEntry;
        // Without a font the text is not drawn, but the selection bar still is.
        if (b->ptText) {
            const MenuTextColour& c =
                MenuText_atTextColour[isSelected ? SCROLLLISTBOX_SELECTED_COLOUR : SCROLLLISTBOX_TEXT_COLOUR];
            // One Text object is reused for every line: string, position, colour, alpha and flags
            // are set, then it is registered.
            Text_SetString(b->ptText, b->atLine[t].zDisplayed);
            StaticTilemap_SetPos(b->ptText, static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 4)),
                                 static_cast<float>(MenuSpace_ToScreenY(y)));
            StaticTilemap_SetRGB(b->ptText, c.fRed, c.fGreen, c.fBlue);
            StaticTilemap_SetA(b->ptText, a);
            StaticTilemap_SetFlags(b->ptText, SCROLLLISTBOX_RENDER_FLAGS, SCROLLLISTBOX_RENDER_FLAGS);
            Text_Register(b->ptText);
        }
        // The bar takes the row within the view, not the line index.
        if (isSelected) ListFrame_DrawSelectionBar(f, i, a);
    }
    ListFrame_DrawFrame(f, a);
    return nullptr;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), i32 = Level_GetParameterTypeint32();
    // 8 is the count of parameters added below.
    ParameterList* l = ParameterList_New(8);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, zFont), Level_GetParameterTypeString32(),
                                   "Font Resource", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tCollectScript), text, "Collect Items Script", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ScrollListBox, tSetScript), text, "Set Data Script", saved, nullptr);
    // Width and height have no bounds here; UpdateInternalData clamps them to 0..65535 through the
    // frame.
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
    // Installs AddActiveItemEx as the link's entry.
    ScrollListBox_SetTable(&ScrollListBox_tLink);
}

void ScrollListBox_Close() {
    ScrollListBox_SetTable(nullptr);
    ParameterList_Delete(ScrollListBox_t.ptParameterList);
    if (ScrollListBox_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ScrollListBox_t.eType);
    ScrollListBox_t = ScrollListBoxModule{};
    // Also forgets a list caught in the middle of its collect.
    ScrollListBox_ptActiveScrollListBox = nullptr;
}

QTaskType ScrollListBox_GetQTaskType() { return ScrollListBox_t.eType; }

QTask* ScrollListBox_GetActiveScrollListBox() {
    return ScrollListBox_ptActiveScrollListBox ? &ScrollListBox_ptActiveScrollListBox->tWindow.tQTask : nullptr;
}

// Lines added this way are always localised.
void ScrollListBox_AddItem(const char* text, int32_t key) { AddActiveItemEx(text, key, 1); }

int32_t ScrollListBox_IsFull() {
    const ScrollListBox* b = ScrollListBox_ptActiveScrollListBox;
    // 1 only during a collect, once the list holds SCROLLLISTBOX_MAX_LINES lines.
    return b && b->nLines == SCROLLLISTBOX_MAX_LINES ? 1 : 0;
}

int32_t ScrollListBox_GetVisibleLines(const ScrollListBox* box) {
    // A null box shows no lines.
    return box ? ListFrame_GetVisibleLines(box->tWindow.nHeight, box->nLineHeight) : 0;
}
