// Column view: a table of text rows under ColumnViewColumn children, one row
// selected, a slide bar when the rows do not fit, sorting by any column as
// text or as numbers. The view keeps only the row order (row ids in display
// order); each column keeps its own cells by row id and answers the view's
// four events. The server browser fills it through the fill functions below.
#pragma once
#include <cstdint>

#include "foundation/objectvector.h"
#include "level/levelexpression.h"
#include "presentation/statictilemap.h"
#include "ui/menu/menuwindow.h"

constexpr int32_t COLUMNVIEW_NAME_SIZE = 64;

struct ColumnView {
    MenuWindow tWindow;
    QObjectVector* ptRows;  // int32 row ids in display order; owned
    Text* ptText;  // owned; measures and draws the cells; null without the font
    char zFont[COLUMNVIEW_NAME_SIZE];
    int32_t nSelected;  // display position, -1 none; may lie outside the rows
    int32_t nActiveID;  // the position as scripts see it: "<name>.nActiveID"
    int32_t nLastClickTick;  // -1 none
    int32_t isUpdate;  // "<name>.isUpdate": collect again on the next run
    uint8_t isVisibilityRequest;
    uint8_t isSymbolsRegistered;
    uint8_t hasSlideBar;
    uint8_t isKeyboardCaptured;
    LevelExpression tRunScript;
    LevelExpression tCollectScript;
    LevelExpression tGetScript;
    LevelExpression tSetScript;
    LevelExpression tSelectScript;
    LevelExpression tFocusScript;
    LevelExpression tEnabledExpression;
    int32_t nLineHeight;
    QTask* ptSlideBar;  // owned, no parent
    QTask* ptRowArea;  // owned, no parent: the rows' rectangle, hit-tested
};

// Contexts of the view's events. Counters count the column children in
// child order; only the column whose number is the target acts.
struct ColumnViewAddItemContext {
    QTask* ptMenuManager;
    int32_t nCounter;
    int32_t nTarget;
    int32_t nRow;  // passed on, not used: cells are appended
    int32_t isLocalise;
    const char* zText;
};
struct ColumnViewSortContext {
    int32_t nCounter;
    int32_t nTarget;
    int32_t nOrder;  // +1 ascending, -1 descending, 0 flip the column's own
    QObjectVector* ptRows;
};
struct ColumnViewDrawContext {
    int32_t nSelectedLine;  // on screen; -1 when the selection is not shown
    float fX;  // screen; each column advances it by its width
    float fY;
    int32_t nVisible;  // rows to draw
    int32_t nTop;  // display position of the first
    QObjectVector* ptRows;
    float fAlpha;
    Text* ptText;
    int32_t nLineHeight;
    int32_t nAreaHeight;
};

void ColumnView_Open();
void ColumnView_Close();
QTaskType ColumnView_GetQTaskType();
QTaskEvent ColumnView_GetAddEntryQTaskEvent();
QTaskEvent ColumnView_GetDeleteEntryQTaskEvent();
QTaskEvent ColumnView_GetSortEntriesQTaskEvent();
QTaskEvent ColumnView_GetDrawEntriesQTaskEvent();

// The view the fill and sort functions act on: set while its scripts run and
// by "ColumnView_Sort"; null otherwise, when every fill call is ignored.
QTask* ColumnView_GetActiveColumnView();
// Makes view (a column view, or null) the active one; the previous active
// view is returned so that the caller can put it back.
QTask* ColumnView_SetActiveColumnView(QTask* view);

// Deletes every row of the active view.
void ColumnView_Clear();
// Appends a row to the active view and returns its id; -1 without one.
int32_t ColumnView_AddEntry();
// Appends text to the cells of the column of that number; the row is not
// used (the caller sets every column of a row right after adding it) and the
// last argument neither: the text is shown as it is.
void ColumnView_SetEntry(int32_t row, const char* text, int32_t column, void* none);
void ColumnView_ClearSelection();
// 1 when the active view has a selection.
int32_t ColumnView_IsSelection();
// Sorts the active view's rows by the column of that number.
void ColumnView_SortEntries(int32_t column, int32_t order);

// Rows that fit: (height - 4) / line height, never below 0.
int32_t ColumnView_GetVisibleRows(const ColumnView* view);
int32_t ColumnView_GetRowCount(const ColumnView* view);
// The row id at a display position, -1 outside the rows.
int32_t ColumnView_GetRowID(const ColumnView* view, int32_t position);
