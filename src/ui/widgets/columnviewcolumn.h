// A column of a column view: its cells by row id, its width, its data type
// and its sort order. It answers the view's add, delete, sort and draw events.
#pragma once
#include <cstdint>

#include "foundation/objectvector.h"
#include "foundation/qtask.h"

constexpr int32_t COLUMNVIEW_CELL_SIZE = 64;
constexpr int32_t COLUMNVIEW_DATATYPE_BASICSTRING = 0;
constexpr int32_t COLUMNVIEW_DATATYPE_NUMERICSTRING = 1;
constexpr int32_t COLUMNVIEWCOLUMN_MAX_WIDTH = 640;

struct ColumnViewCell {
    char zText[COLUMNVIEW_CELL_SIZE];  // always terminated
    const char* zDisplayed;  // the localised string; null: zText
    int32_t isLocalise;
};

struct ColumnViewColumn {
    QTask tQTask;
    QObjectVector* ptCells;  // ColumnViewCell by row id; owned
    int32_t nSortOrder;  // +1 ascending, -1 descending or not the sort column
    int32_t nWidth;  // pixels, 0..640
    int32_t eDataType;
};

void ColumnViewColumn_Open();
void ColumnViewColumn_Close();
QTaskType ColumnViewColumn_GetQTaskType();

// The text a column shows for a row id: "" for an id it has no cell for.
const char* ColumnViewColumn_GetCellText(const ColumnViewColumn* column, int32_t row);
int32_t ColumnViewColumn_GetCellCount(const ColumnViewColumn* column);
