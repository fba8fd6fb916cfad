/*
 * Registers the column-view menu window, which keeps only an ordered vector of row ids and leaves
 * every cell to its child column tasks, reaching them through four events (add, delete, sort,
 * draw) that carry a context struct. Scripts fill and sort it through the ColumnView_* functions,
 * which act on one module-wide active view. Each caller sets that view with
 * ColumnView_SetActiveColumnView before running a script and puts the returned previous one back
 * after. Each run handles the run script, a pending recollect, the slide bar, clicks and keys, the
 * selection-change scripts and a one-shot scroll that brings the selection into view. Events are
 * made on first request, so the column module may open before or after this one.
 */
#include "ui/widgets/columnview.h"

#include <cstddef>

#include "level/flowclock.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "script/symbol.h"
#include "ui/menu/keyinterface.h"
#include "ui/menu/menumanager.h"
#include "ui/menu/menuspace.h"
#include "ui/widgets/listframe.h"
#include "ui/widgets/slidebar.h"
#include "ui/widgets/widgetsound.h"

namespace {

// Sound played when the selection moves by key or changes to an item that is not disabled.
constexpr char COLUMNVIEW_SOUND[] = "menu_sel2";
// Script function name; registered by ColumnView_Open and removed by ColumnView_Close.
constexpr char COLUMNVIEW_SORT_FUNCTION[] = "ColumnView_Sort";
// Must equal the number of entries in the table built by Expressions.
constexpr int32_t COLUMNVIEW_EXPRESSIONS = 7;
// Growth step of the row-id vector.
constexpr uint32_t COLUMNVIEW_ROW_GROWTH = 64;

// Indexes both aeEvent and COLUMNVIEW_EVENT_NAMES; EVENT_COUNT must stay last.
enum ColumnViewEvent : int32_t { EVENT_ADD, EVENT_DELETE, EVENT_SORT, EVENT_DRAW, EVENT_COUNT };
constexpr const char* COLUMNVIEW_EVENT_NAMES[EVENT_COUNT] = {"ColumnViewAddItem", "ColumnViewDeleteEntry",
                                                             "ColumnViewSortEntries", "ColumnViewDrawEntries"};

// Module-wide state; ColumnView_Close resets it to these defaults so that Open can run again.
struct ColumnViewModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    QTaskEvent aeEvent[EVENT_COUNT] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL};
    // Lets Close remove the script function only when Open registered it.
    uint8_t isSortRegistered = 0;
};
ColumnViewModule ColumnView_t;
// The view being filled or sorted.
ColumnView* ColumnView_ptActiveColumnView = nullptr;

// Made on the first request when a module opened earlier asks for it.
QTaskEvent Event(ColumnViewEvent e) {
    // Taken by reference so that a newly made id is stored in the table and made only once.
    QTaskEvent& id = ColumnView_t.aeEvent[e];
    // Made on the base task type, so column tasks of another type can link handlers to it.
    if (id == QTASK_EVENT_NULL) id = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), COLUMNVIEW_EVENT_NAMES[e]);
    return id;
}

// The task type is registered with sizeof(ColumnView), and the task pointer is used as the view's
// address.
ColumnView* AsView(QTask* task) { return reinterpret_cast<ColumnView*>(task); }

// Hands the ListFrame helpers the view members they work on.
ListFrame Frame(ColumnView* v) {
    return {v->tWindow,     v->ptText,      v->ptSlideBar,         v->ptRowArea,
            v->nLineHeight, v->hasSlideBar, v->isKeyboardCaptured, v->isVisibilityRequest};
}

// Clamps in 64 bits, so callers may pass top + 1 or a negative value without overflow; Clamp(15,
// 0, 12) gives 12 and Clamp(-1, 0, 12) gives 0.
int32_t Clamp(int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(v < low ? low : (v > high ? high : v)); }

// The order here fixes the order in which Create, Delete and UpdateInternalData visit the
// expressions; i must lie in 0..6.
LevelExpression* Expressions(ColumnView* v, int32_t i) {
    LevelExpression* all[COLUMNVIEW_EXPRESSIONS] = {&v->tRunScript,    &v->tCollectScript, &v->tGetScript,
                                                    &v->tSetScript,    &v->tSelectScript,  &v->tFocusScript,
                                                    &v->tEnabledExpression};
    return all[i];
}

// Empty scripts are skipped, so optional parameters may be left blank.
void RunScript(LevelExpression* script, QTask* task) {
    if (Level_LevelExpressionDefined(script)) Level_RunLevelExpression(script, task);
}

// False for null and before Open has made the type; derived types also count.
bool IsColumnView(QTask* task) {
    return task && ColumnView_t.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, ColumnView_t.eType);
}

// 0 once Delete has freed the vector.
int32_t RowCount(const ColumnView* v) {
    return v->ptRows ? static_cast<int32_t>(QObjectVector_GetSize(v->ptRows)) : 0;
}

// The first display position shown, read from the slide bar through the list frame.
int32_t TopPosition(ColumnView* v) { return ListFrame_GetTop(Frame(v)); }

// Last display position first, so that each column drops its last cell.
void DeleteRows(ColumnView* v) {
    if (!v->ptRows) return;
    // With n rows the columns get positions n-1 down to 0, so each column holding n cells loses
    // one cell from its end per pass, and the loop ends when the vector is empty.
    while (uint32_t n = QObjectVector_GetSize(v->ptRows)) {
        int32_t position = static_cast<int32_t>(n - 1);
        QTask_TriggerQTaskEventChildren(&v->tWindow.tQTask, Event(EVENT_DELETE), &position);
        QObjectVector_RemoveElement(v->ptRows, n - 1);
    }
}

// With 20 rows and 8 visible, last is 12, so ScrollTo(v, 15) sets 12; with fewer rows than visible
// lines the top is always 0.
void ScrollTo(ColumnView* v, int64_t top) {
    if (!v->hasSlideBar) return;
    const int32_t last = RowCount(v) - ColumnView_GetVisibleRows(v);
    SlideBar_SetIntValue(v->ptSlideBar, Clamp(top, 0, last > 0 ? last : 0));
}

// -1: "Is Enabled" is not defined; else its value, 0 or 1.
int32_t Enabled(ColumnView* v, QTask* task) {
    if (!Level_LevelExpressionDefined(&v->tEnabledExpression)) return -1;
    // Any nonzero result counts as enabled.
    return Level_RunLevelExpressionInt32(&v->tEnabledExpression, task) != 0 ? 1 : 0;
}

// "On Select Item", when the selected row may be chosen.
void Choose(ColumnView* v, QTask* task) {
    if (!Level_LevelExpressionDefined(&v->tSelectScript)) return;
    // Runs when "Is Enabled" is 1 or undefined (-1); only an explicit 0 blocks it.
    if (Enabled(v, task) != 0) Level_RunLevelExpression(&v->tSelectScript, task);
    else NetManager_LogMessage("Selection DISABLED\n");
}

// ---- Handlers ----

void* Create(QTask* task, void* context) {
    // The base window is set up before the view's own fields.
    MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_CREATE, context);
    ColumnView* v = AsView(task);
    // Row ids are int32 values.
    v->ptRows = QObjectVector_New(sizeof(int32_t), alignof(int32_t), 0, COLUMNVIEW_ROW_GROWTH, 1);
    v->zFont[0] = '\0';
    // -1 means no selection.
    v->nSelected = v->nActiveID = -1;
    v->nLastClickTick = -1;
    v->isUpdate = 0;
    // The first run scrolls the selection into view.
    v->isVisibilityRequest = 1;
    v->isSymbolsRegistered = v->hasSlideBar = v->isKeyboardCaptured = 0;
    // All seven expressions are initialised before UpdateInternalData compiles them and Delete
    // deinitialises them.
    for (int32_t i = 0; i < COLUMNVIEW_EXPRESSIONS; ++i) Level_InitLevelExpression(Expressions(v, i));
    ListFrame_Create(Frame(v));
    return nullptr;
}

void* RegisterSymbols(QTask* task) {
    ColumnView* v = AsView(task);
    // Guards against registering the same variables twice.
    if (v->isSymbolsRegistered) return nullptr;
    const bool id = Level_RegisterLevelScriptVariable(task, "nActiveID", LEVEL_VARIABLE_INT32, &v->nActiveID);
    const bool update = Level_RegisterLevelScriptVariable(task, "isUpdate", LEVEL_VARIABLE_INT32, &v->isUpdate);
    // Counts as registered when either variable went in, so RemoveSymbols then tries both.
    v->isSymbolsRegistered = id || update;
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    ColumnView* v = AsView(task);
    if (!v->isSymbolsRegistered) return nullptr;
    v->isSymbolsRegistered = 0;
    Level_RemoveLevelScriptVariable(task, "nActiveID", &v->nActiveID);
    Level_RemoveLevelScriptVariable(task, "isUpdate", &v->isUpdate);
    return nullptr;
}

void* Delete(QTask* task) {
    ColumnView* v = AsView(task);
    // Cleared first so that later fill or sort calls do not reach a deleted view.
    if (ColumnView_ptActiveColumnView == v) ColumnView_ptActiveColumnView = nullptr;
    RemoveSymbols(task);
    // Rows go while the children still exist, so each column gets its delete events before the
    // vector is freed.
    DeleteRows(v);
    QObjectVector_Delete(v->ptRows);
    // Null makes RowCount return 0 and ColumnView_AddEntry refuse.
    v->ptRows = nullptr;
    ListFrame_Delete(Frame(v));
    for (int32_t i = 0; i < COLUMNVIEW_EXPRESSIONS; ++i) Level_DeinitLevelExpression(Expressions(v, i));
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ColumnView_t.ptParameterList;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void* context) {
    ColumnView* v = AsView(task);
    // The list frame is given the font name and the context.
    ListFrame_UpdateInternalData(Frame(v), v->zFont, context);
    // Expressions are compiled after the parameters have been read into the view.
    for (int32_t i = 0; i < COLUMNVIEW_EXPRESSIONS; ++i) Level_CompileLevelExpression(Expressions(v, i), task);
    return MenuWindow_TriggerBaseHandler(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
}

void* InitData(QTask* task) {
    ColumnView* v = AsView(task);
    MenuWindow& w = v->tWindow;
    // Old rows and their cells go before the collect script refills them.
    DeleteRows(v);
    if (Level_LevelExpressionDefined(&v->tCollectScript)) {
        // The view is active only while its collect script runs, so ColumnView_AddEntry and
        // SetEntry reach it; the outer view is put back for nested runs.
        QTask* outer = ColumnView_SetActiveColumnView(task);
        Level_RunLevelExpression(&v->tCollectScript, task);
        ColumnView_SetActiveColumnView(outer);
    }
    // The script's position is kept as it is; nothing indexes the rows with it.
    v->nSelected = Level_LevelExpressionDefined(&v->tGetScript) ? Level_RunLevelExpressionInt32(&v->tGetScript, task)
                                                                : -1;
    // Scripts read the selection through the nActiveID variable.
    v->nActiveID = v->nSelected;
    // The slide bar is sized for the new row count.
    ListFrame_FormatSlideBar(Frame(v), RowCount(v));
    // The mouse wheel drives this view's slide bar.
    if (v->hasSlideBar && w.ptMenuManager) MenuManager_SetCaptureMouseWheelQTask(w.ptMenuManager, v->ptSlideBar);
    v->isKeyboardCaptured = 0;
    v->nLastClickTick = -1;
    MenuWindow_TriggerBaseHandler(task, MenuWindow_GetInitDataEvent(), nullptr);
    // The next run scrolls the restored selection into view.
    v->isVisibilityRequest = 1;
    return nullptr;
}

void* ChangeData(QTask* task) {
    // "Set Data Script" runs before the base window's change handler.
    RunScript(&AsView(task)->tSetScript, task);
    return MenuWindow_TriggerBaseHandler(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

void Click(ColumnView* v, QTask* task, int32_t top) {
    int64_t position = 0;
    // position is a display position, not a row id.
    if (!ListFrame_GetClickedLine(Frame(v), top, &position)) return;
    // Clicks below the last row are ignored.
    if (position < 0 || position >= RowCount(v)) return;
    const int32_t now = FlowClock_GetTicks();
    // The first click on a row only selects it; a second click on the selected row chooses it when
    // ListFrame_IsDoubleClick accepts the gap since the last click.
    if (position == v->nSelected) {
        if (ListFrame_IsDoubleClick(v->nLastClickTick, now)) Choose(v, task);
    } else {
        v->nSelected = static_cast<int32_t>(position);
    }
    // Every accepted click restarts the double-click timing; -1 means no earlier click.
    v->nLastClickTick = now;
}

void Keys(ColumnView* v, QTask* task, int32_t top, int32_t visible) {
    const ListFrame f = Frame(v);
    for (int32_t n = 0; ListFrame_IsKeyWaiting(f, n); ++n) {
        switch (ListFrame_TakeKey(f)) {
        case KEYINTERFACE_ENTER: Choose(v, task); break;
        case KEYINTERFACE_DOWN:
            // Compared in 64 bits; with no rows, -1 < -1 fails and nothing moves, and from no
            // selection (-1) DOWN selects position 0.
            if (int64_t{v->nSelected} < int64_t{RowCount(v)} - 1) {
                ++v->nSelected;
                // top is advanced locally so that several keys in one run keep scrolling from the
                // new top; with top 0 and 8 visible, reaching position 8 scrolls to 1.
                if (v->nSelected >= int64_t{top} + visible) ScrollTo(v, ++top);
                WidgetSound_Play(COLUMNVIEW_SOUND);
            }
            break;
        case KEYINTERFACE_UP:
            // UP does nothing from position 0 or from no selection.
            if (v->nSelected > 0) {
                --v->nSelected;
                if (v->nSelected < top) ScrollTo(v, --top);
                WidgetSound_Play(COLUMNVIEW_SOUND);
            }
            break;
        default: break;
        }
    }
}

void* Run(QTask* task) {
    ColumnView* v = AsView(task);
    // Kept to detect a selection change made by the script, a click or a key.
    const int32_t before = v->nSelected;
    if (Level_LevelExpressionDefined(&v->tRunScript)) {
        // Counted before the script so that the slide bar is reformatted only when the script
        // changed the row count.
        const int32_t rows = RowCount(v);
        QTask* outer = ColumnView_SetActiveColumnView(task);
        Level_RunLevelExpression(&v->tRunScript, task);
        ColumnView_SetActiveColumnView(outer);
        if (RowCount(v) != rows) ListFrame_FormatSlideBar(Frame(v), RowCount(v));
    }
    // A script sets isUpdate to ask for a fresh collect; it is cleared after InitData has run.
    if (v->isUpdate) {
        QTask_TriggerQTaskEventNoContext(task, MenuWindow_GetInitDataEvent());
        v->isUpdate = 0;
    }
    int32_t top = 0;
    // The slide bar runs first so that top reflects a drag made this frame.
    if (v->hasSlideBar) {
        QTask_TriggerQTaskEventNoContext(v->ptSlideBar, QTASK_EVENT_RUN);
        top = TopPosition(v);
    }
    const int32_t visible = ColumnView_GetVisibleRows(v);
    // Clicks are hit-tested only when the row area exists.
    if (v->ptRowArea) Click(v, task, top);
    Keys(v, task, top, visible);
    ListFrame_CaptureOnTab(Frame(v), task);
    // Keeps the script variable equal to the position chosen this run.
    v->nActiveID = v->nSelected;
    // On a change the enabled state is logged, "On Focus" runs, and the sound plays unless the
    // item is explicitly disabled.
    if (v->nSelected != before) {
        const int32_t enabled = Enabled(v, task);
        NetManager_LogMessage(enabled < 0 ? "No item level expression\n"
                                          : (enabled ? "Item is ENABLED\n" : "Item is DISABLED\n"));
        RunScript(&v->tFocusScript, task);
        if (enabled != 0) WidgetSound_Play(COLUMNVIEW_SOUND);
    }
    // One-shot: with top 0, 8 visible and position 12 selected, it scrolls to 12 - 8 + 1 = 5; with
    // position 2 selected and top 5, it scrolls to 2; no selection (-1) scrolls to 0.
    if (v->isVisibilityRequest) {
        v->isVisibilityRequest = 0;
        top = TopPosition(v);
        const int64_t selected = v->nSelected;
        if (visible < RowCount(v) && (selected < top || selected > int64_t{top} + visible - 1))
            ScrollTo(v, selected < top ? selected : selected - visible + 1);
    }
    return MenuWindow_TriggerBaseHandler(task, QTASK_EVENT_RUN, nullptr);
}

void* Draw(QTask* task) {
    ColumnView* v = AsView(task);
    const MenuWindow& w = v->tWindow;
    const float a = MenuManager_GetFadeAlpha(w.ptMenuManager);
    const int32_t visible = ColumnView_GetVisibleRows(v), rows = RowCount(v);
    // Fewer lines than the window holds when the rows run out.
    const int32_t shown = visible < rows ? visible : rows;
    const int32_t top = TopPosition(v);
    const ListFrame f = Frame(v);
    ListFrame_PlaceAreaForDraw(f);
    // With position 7 selected, top 5 and 8 shown, line is 2; a selection off screen gives -1.
    const int64_t line = int64_t{v->nSelected} - top;
    ColumnViewDrawContext c{};
    c.nSelectedLine = v->nSelected >= 0 && line >= 0 && line < shown ? static_cast<int32_t>(line) : -1;
    // Cells start 4 units right of and 2 below the window corner, in menu space, converted to
    // screen.
    c.fX = static_cast<float>(MenuSpace_ToScreenX(int64_t{w.nXPos} + 4));
    c.fY = static_cast<float>(MenuSpace_ToScreenY(int64_t{w.nYPos} + 2));
    c.nVisible = shown;
    c.nTop = top;
    c.ptRows = v->ptRows;
    c.fAlpha = a;
    c.ptText = v->ptText;
    c.nLineHeight = v->nLineHeight;
    // The same 4-unit margin that ColumnView_GetVisibleRows takes off the height.
    c.nAreaHeight = w.nHeight - 4;
    // Each column draws its visible cells at fX and adds its width to fX, so columns lie left to
    // right in child order.
    QTask_TriggerQTaskEventChildren(task, Event(EVENT_DRAW), &c);
    // The selection bar and frame are drawn after the cells.
    if (c.nSelectedLine >= 0) ListFrame_DrawSelectionBar(f, c.nSelectedLine, a);
    ListFrame_DrawFrame(f, a);
    return nullptr;
}

// "ColumnView_Sort"(view's level task id, column, order): integer 0 and an
// empty text; another argument count, or an id that names no column view,
// does nothing.
ScriptValue SortScript(ScriptContext, ScriptArgs* args) {
    ScriptValue result{0, 0.0, ""};
    if (Script_GetNumArguments(args) != 3) return result;
    // Argument 0 is a level task id, turned into the task it names.
    QTask* view = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0));
    const int32_t column = Script_EvalArgInt(args, 1), order = Script_EvalArgInt(args, 2);
    if (!IsColumnView(view)) return result;
    // The target view is made active only for the sort, then the previous one is put back.
    QTask* outer = ColumnView_SetActiveColumnView(view);
    ColumnView_SortEntries(column, order);
    ColumnView_SetActiveColumnView(outer);
    return result;
}

void BuildParameterList() {
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    const int32_t text = Level_GetParameterTypeVarString(), i32 = Level_GetParameterTypeint32();
    // Ten parameters, as added below.
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, zFont), Level_GetParameterTypeString32(), "Font Resource",
                                   saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tCollectScript), text, "Collect Items Script", saved,
                                   nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tGetScript), text, "Get Data Script", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tSetScript), text, "Set Data Script", saved, nullptr);
    // Width and Height are offsets within MenuWindow, which are also offsets in ColumnView because
    // tWindow is its first member.
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nWidth), i32, "Width", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(MenuWindow, nHeight), i32, "Height", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tSelectScript), text, "On Select Item", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tRunScript), text, "On Run", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tFocusScript), text, "On Focus", saved, nullptr);
    l = ParameterList_AddParameter(l, offsetof(ColumnView, tEnabledExpression), text, "Is Enabled", saved, nullptr);
    // Handed out by GetParameterList to every view.
    ColumnView_t.ptParameterList = l;
}

}  // namespace

void ColumnView_Open() {
    // Makes all four events now, or keeps ones that the column module already made.
    for (int32_t e = 0; e < EVENT_COUNT; ++e) Event(static_cast<ColumnViewEvent>(e));
    ColumnView_t.eType = MenuWindow_NewType("ColumnView", sizeof(ColumnView),
        {.pfCreate = Create, .pfRun = Run, .pfDraw = Draw, .pfDelete = Delete,
         .pfGetParameterList = GetParameterList, .pfUpdateInternalData = UpdateInternalData, .pfInitData = InitData,
         .pfChangeData = ChangeData, .pfRegisterSymbols = RegisterSymbols, .pfRemoveSymbols = RemoveSymbols});
    BuildParameterList();
    Script_RegisterFunction(COLUMNVIEW_SORT_FUNCTION, SortScript, 0, -1);
    // Set after the function is registered so that Close removes it only then.
    ColumnView_t.isSortRegistered = 1;
}

void ColumnView_Close() {
    if (ColumnView_t.isSortRegistered) Script_RemoveSymbol(COLUMNVIEW_SORT_FUNCTION);
    ParameterList_Delete(ColumnView_t.ptParameterList);
    if (ColumnView_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(ColumnView_t.eType);
    for (QTaskEvent e : ColumnView_t.aeEvent)
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    // Back to the defaults so that a later Open starts fresh.
    ColumnView_t = ColumnViewModule{};
    ColumnView_ptActiveColumnView = nullptr;
}

QTaskType ColumnView_GetQTaskType() { return ColumnView_t.eType; }
// These getters make the event on first call, so linking handlers does not depend on the open
// order.
QTaskEvent ColumnView_GetAddEntryQTaskEvent() { return Event(EVENT_ADD); }
QTaskEvent ColumnView_GetDeleteEntryQTaskEvent() { return Event(EVENT_DELETE); }
QTaskEvent ColumnView_GetSortEntriesQTaskEvent() { return Event(EVENT_SORT); }
QTaskEvent ColumnView_GetDrawEntriesQTaskEvent() { return Event(EVENT_DRAW); }

QTask* ColumnView_GetActiveColumnView() {
    return ColumnView_ptActiveColumnView ? &ColumnView_ptActiveColumnView->tWindow.tQTask : nullptr;
}

QTask* ColumnView_SetActiveColumnView(QTask* view) {
    QTask* outer = ColumnView_GetActiveColumnView();
    // Anything that is not a column view, null included, leaves no active view.
    ColumnView_ptActiveColumnView = IsColumnView(view) ? AsView(view) : nullptr;
    return outer;
}

void ColumnView_Clear() {
    if (ColumnView_ptActiveColumnView) DeleteRows(ColumnView_ptActiveColumnView);
}

// The id is the count before the append, so ids run 0, 1, 2 in add order and equal the cell index
// in each column; after a sort, positions and ids differ.
int32_t ColumnView_AddEntry() {
    ColumnView* v = ColumnView_ptActiveColumnView;
    if (!v || !v->ptRows) return -1;
    const int32_t id = RowCount(v);
    *static_cast<int32_t*>(QObjectVector_NewElement(v->ptRows)) = id;
    return id;
}

void ColumnView_SetEntry(int32_t row, const char* text, int32_t column, void* /*none*/) {
    ColumnView* v = ColumnView_ptActiveColumnView;
    if (!v) return;
    // Counter 0 and target column pick the column by child order; isLocalise is 0, so the text is
    // shown as given; null text becomes empty.
    ColumnViewAddItemContext c{v->tWindow.ptMenuManager, 0, column, row, 0, text ? text : ""};
    QTask_TriggerQTaskEventChildren(&v->tWindow.tQTask, Event(EVENT_ADD), &c);
}

void ColumnView_ClearSelection() {
    // Clears both the display position and the script's copy.
    if (ColumnView* v = ColumnView_ptActiveColumnView) v->nSelected = v->nActiveID = -1;
}

int32_t ColumnView_IsSelection() {
    const ColumnView* v = ColumnView_ptActiveColumnView;
    // Both the position and the script's copy must be set.
    return v && v->nActiveID != -1 && v->nSelected != -1 ? 1 : 0;
}

void ColumnView_SortEntries(int32_t column, int32_t order) {
    ColumnView* v = ColumnView_ptActiveColumnView;
    if (!v || !v->ptRows) return;
    // Counter 0 so that columns are counted from the first child.
    ColumnViewSortContext c{0, column, order, v->ptRows};
    QTask_TriggerQTaskEventChildren(&v->tWindow.tQTask, Event(EVENT_SORT), &c);
}

int32_t ColumnView_GetVisibleRows(const ColumnView* view) {
    // 0 for a null view.
    return view ? ListFrame_GetVisibleLines(view->tWindow.nHeight, view->nLineHeight) : 0;
}

int32_t ColumnView_GetRowCount(const ColumnView* view) { return view ? RowCount(view) : 0; }

// After a sort, position 0 may hold any id; out-of-range positions and a null view give -1.
int32_t ColumnView_GetRowID(const ColumnView* view, int32_t position) {
    if (!view || position < 0 || position >= RowCount(view)) return -1;
    return *static_cast<const int32_t*>(QObjectVector_GetElement(view->ptRows, static_cast<uint32_t>(position)));
}
