/*
 * Registers the column child task of a column view: each column stores one cell per row, appended
 * in the order rows are added, so a cell's index is its row id. It answers the view's four events.
 * On add, only the column whose child count matches the target appends. On delete, it removes the
 * cell at the given position. On sort, the target column reorders the view's row-id vector in
 * place with a stable bottom-up merge sort, comparing its cells as text or as decimal numbers; the
 * other columns only reset their order. On draw, it writes its visible cells at fX and moves fX on
 * by its width. Sort buffers and the sort in progress are module-wide.
 */
#include "ui/widgets/columnviewcolumn.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/lstring.h"
#include "level/configtext.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "presentation/statictilemap.h"
#include "script/symbol.h"
#include "ui/menu/menutext.h"
#include "ui/widgets/columnview.h"

namespace {

// Growth step of each column's cell vector.
constexpr uint32_t COLUMNVIEWCOLUMN_CELL_GROWTH = 64;
constexpr uint32_t COLUMNVIEWCOLUMN_RENDER_FLAGS = 0x80000;
// Indexes into MenuText_atTextColour, for ordinary lines and the selected line.
constexpr int32_t COLUMNVIEWCOLUMN_TEXT_COLOUR = 2;
constexpr int32_t COLUMNVIEWCOLUMN_SELECTED_COLOUR = 4;

// One table feeds both the parameter enum list and the script constants, in the same order.
struct ColumnViewColumnConstant {
    const char* zName;
    int32_t nValue;
};
constexpr ColumnViewColumnConstant ColumnViewColumn_atConstant[] = {
    {"COLUMNVIEW_DATATYPE_BASICSTRING", COLUMNVIEW_DATATYPE_BASICSTRING},
    {"COLUMNVIEW_DATATYPE_NUMERICSTRING", COLUMNVIEW_DATATYPE_NUMERICSTRING},
};

// Reset to these defaults by ColumnViewColumn_Close.
struct ColumnViewColumnModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterEnumList tDataTypeEnumList{};
    uint8_t isEnumListAllocated = 0;
    // Sorting reuses these: row ids, the merge's other half, and the numeric
    // value or the text of every cell; they only grow, so a sort allocates nothing once
    // they have room for the rows.
    std::vector<int32_t> anIDs;
    std::vector<int32_t> anScratch;
    std::vector<double> afNumber;
    std::vector<const char*> azText;
};
ColumnViewColumnModule ColumnViewColumn_t;
// The sort in progress: its order and column; valid during one sort only.
int32_t ColumnViewColumn_nSortOrder = 1;
ColumnViewColumn* ColumnViewColumn_ptColumnViewColumn = nullptr;

ColumnViewColumn* AsColumn(QTask* task) { return reinterpret_cast<ColumnViewColumn*>(task); }

// Null when the vector is gone or the row is out of range.
const ColumnViewCell* Cell(const ColumnViewColumn* c, int32_t row) {
    if (!c->ptCells || row < 0 || static_cast<uint32_t>(row) >= QObjectVector_GetSize(c->ptCells)) return nullptr;
    return static_cast<const ColumnViewCell*>(QObjectVector_GetElement(c->ptCells, static_cast<uint32_t>(row)));
}

// A decimal number as the standard conversion reads it; text that does not
// start with one is 0, and so is "nan", so that the order stays strict.
double Number(const char* text) {
    // strtod skips leading white space and stops at the first character it cannot use: "12abc"
    // gives 12 and "abc" gives 0.
    const double value = std::strtod(text, nullptr);
    return std::isnan(value) ? 0.0 : value;
}

// The merge of a stable merge sort: on equal keys the left run goes first.
template <typename Less>
void MergeSort(int32_t* ids, int32_t* scratch, size_t n, Less less) {
    // Runs of width 1, 2, 4 and so on are merged in pairs; with n = 5 the widths are 1, 2 and 4,
    // and a run without a partner is copied through by the tail loop.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t middle = left + width < n ? left + width : n;
            const size_t right = left + 2 * width < n ? left + 2 * width : n;
            size_t i = left, j = middle, k = left;
            while (i < middle && j < right) scratch[k++] = less(ids[j], ids[i]) ? ids[j++] : ids[i++];
            while (i < middle) scratch[k++] = ids[i++];
            while (j < right) scratch[k++] = ids[j++];
        }
        // The whole pass is copied back; scratch must hold n elements.
        std::memcpy(ids, scratch, n * sizeof *ids);
    }
}

// Sorts the rows by this column's cells, as text or as numbers, in the
// order of the sort in progress.
void SortRows(ColumnViewColumn* c, QObjectVector* rows) {
    ColumnViewColumnModule& m = ColumnViewColumn_t;
    const uint32_t n = QObjectVector_GetSize(rows);
    // Zero or one row is already in order.
    if (n < 2) return;
    // resize only grows capacity, so repeated sorts reuse the memory.
    m.anIDs.resize(n);
    m.anScratch.resize(n);
    // Ids are copied out so that the vector is written only once, at the end.
    for (uint32_t i = 0; i < n; ++i) m.anIDs[i] = *static_cast<const int32_t*>(QObjectVector_GetElement(rows, i));
    const int32_t order = ColumnViewColumn_nSortOrder;
    if (c->eDataType == COLUMNVIEW_DATATYPE_NUMERICSTRING) {
        // The cell count may differ from the row count; ids with no cell sort as 0 or as empty
        // text.
        const int32_t cells = ColumnViewColumn_GetCellCount(c);
        m.afNumber.resize(static_cast<size_t>(cells));
        // Each cell is converted once, not in every comparison.
        for (int32_t r = 0; r < cells; ++r) m.afNumber[static_cast<size_t>(r)] = Number(ColumnViewColumn_GetCellText(c, r));
        const double* number = m.afNumber.data();
        const auto value = [number, cells](int32_t row) { return row >= 0 && row < cells ? number[row] : 0.0; };
        MergeSort(m.anIDs.data(), m.anScratch.data(), n, [&](int32_t a, int32_t b) {
            const double x = value(a), y = value(b);
            // Descending swaps the operands but stays strict, so equal values keep their order
            // both ways: 3, 1, 3 ascending gives 1, 3, 3 with the two 3s in their old order.
            return order >= 0 ? x < y : y < x;
        });
    } else {
        const int32_t cells = ColumnViewColumn_GetCellCount(c);
        m.azText.resize(static_cast<size_t>(cells));
        for (int32_t r = 0; r < cells; ++r) m.azText[static_cast<size_t>(r)] = ColumnViewColumn_GetCellText(c, r);
        const char* const* texts = m.azText.data();
        // Ids outside the cells compare as empty text.
        const auto text = [texts, cells](int32_t row) { return row >= 0 && row < cells ? texts[row] : ""; };
        MergeSort(m.anIDs.data(), m.anScratch.data(), n, [&](int32_t a, int32_t b) {
            const int32_t r = String_Compare(text(a), text(b), 1);
            return order >= 0 ? r < 0 : r > 0;
        });
    }
    // The sorted ids are written back in place into the view's vector.
    for (uint32_t i = 0; i < n; ++i) *static_cast<int32_t*>(QObjectVector_GetElement(rows, i)) = m.anIDs[i];
}

// ---- Handlers ----

void* Create(QTask* task, void*) {
    ColumnViewColumn* c = AsColumn(task);
    c->ptCells = QObjectVector_New(sizeof(ColumnViewCell), alignof(ColumnViewCell), 0, COLUMNVIEWCOLUMN_CELL_GROWTH, 1);
    // Ascending at first, so the first flip request (order 0) sorts descending.
    c->nSortOrder = 1;
    // Default width before any saved value is read.
    c->nWidth = 100;
    c->eDataType = COLUMNVIEW_DATATYPE_BASICSTRING;
    return nullptr;
}

void* Delete(QTask* task) {
    ColumnViewColumn* c = AsColumn(task);
    if (ColumnViewColumn_ptColumnViewColumn == c) ColumnViewColumn_ptColumnViewColumn = nullptr;
    QObjectVector_Delete(c->ptCells);
    c->ptCells = nullptr;
    return nullptr;
}

void* UpdateInternalData(QTask* task, void*) {
    ColumnViewColumn* c = AsColumn(task);
    // Task files are not held to the parameter's range.
    if (c->nWidth < 0) c->nWidth = 0;
    // Keeps the width in the same 0..COLUMNVIEWCOLUMN_MAX_WIDTH range that the parameter declares.
    if (c->nWidth > COLUMNVIEWCOLUMN_MAX_WIDTH) c->nWidth = COLUMNVIEWCOLUMN_MAX_WIDTH;
    return nullptr;
}

void* GetParameterList(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = ColumnViewColumn_t.ptParameterList;
    return nullptr;
}

void* AddItem(QTask* task, void* context) {
    ColumnViewColumn* c = AsColumn(task);
    auto* k = static_cast<ColumnViewAddItemContext*>(context);
    // Every column increments the counter as the event passes, so with target 2 the third column
    // appends; the others return at once.
    if (k->nCounter++ != k->nTarget || !c->ptCells) return nullptr;
    auto* cell = static_cast<ColumnViewCell*>(QObjectVector_NewElement(c->ptCells));
    const char* text = k->zText ? k->zText : "";
    // Text longer than the cell is cut to COLUMNVIEW_CELL_SIZE - 1 bytes and always terminated.
    const size_t n = strnlen(text, COLUMNVIEW_CELL_SIZE - 1);
    std::memcpy(cell->zText, text, n);
    cell->zText[n] = '\0';
    cell->isLocalise = k->isLocalise;
    // Localised cells show the config string and keep the key in zText; unlocalised cells show
    // zText.
    cell->zDisplayed = k->isLocalise ? Config_GetLocalizedString(cell->zText) : nullptr;
    return nullptr;
}

void* DeleteEntry(QTask* task, void* context) {
    ColumnViewColumn* c = AsColumn(task);
    const int32_t position = *static_cast<const int32_t*>(context);
    // Positions outside the cells are ignored.
    if (c->ptCells && position >= 0 && static_cast<uint32_t>(position) < QObjectVector_GetSize(c->ptCells))
        QObjectVector_RemoveElement(c->ptCells, static_cast<uint32_t>(position));
    return nullptr;
}

void* SortEntries(QTask* task, void* context) {
    ColumnViewColumn* c = AsColumn(task);
    auto* k = static_cast<ColumnViewSortContext*>(context);
    // Columns that are not the target drop back to -1, so a later flip request on them sorts
    // ascending.
    if (k->nCounter++ != k->nTarget) {
        c->nSortOrder = -1;
        return nullptr;
    }
    // An order of 5 gives 1, -2 gives -1, and 0 flips the column's last order.
    c->nSortOrder = k->nOrder != 0 ? (k->nOrder > 0 ? 1 : -1) : -c->nSortOrder;
    ColumnViewColumn_nSortOrder = c->nSortOrder;
    // The column is set only for the length of the sort.
    ColumnViewColumn_ptColumnViewColumn = c;
    if (k->ptRows) SortRows(c, k->ptRows);
    ColumnViewColumn_ptColumnViewColumn = nullptr;
    return nullptr;
}

void* DrawEntries(QTask* task, void* context) {
    ColumnViewColumn* c = AsColumn(task);
    auto* k = static_cast<ColumnViewDrawContext*>(context);
    // Without text or rows nothing is drawn, but fX still advances so later columns keep their
    // place.
    if (k->ptText && k->ptRows) {
        const int32_t rows = static_cast<int32_t>(QObjectVector_GetSize(k->ptRows));
        for (int32_t i = 0; i < k->nVisible; ++i) {
            const int64_t position = int64_t{k->nTop} + i;
            // Stops at the last row when fewer rows remain than nVisible.
            if (position < 0 || position >= rows) break;
            const int32_t row = *static_cast<const int32_t*>(
                QObjectVector_GetElement(k->ptRows, static_cast<uint32_t>(position)));
            // The line that matches the view's selected line gets the selected colour.
            const MenuTextColour& colour = MenuText_atTextColour[i == k->nSelectedLine ? COLUMNVIEWCOLUMN_SELECTED_COLOUR
                                                                                      : COLUMNVIEWCOLUMN_TEXT_COLOUR];
            Text_SetString(k->ptText, ColumnViewColumn_GetCellText(c, row));
            // Each line sits nLineHeight below the one before it, counted from the top of the
            // area.
            StaticTilemap_SetPos(k->ptText, k->fX, k->fY + static_cast<float>(i) * static_cast<float>(k->nLineHeight));
            StaticTilemap_SetRGB(k->ptText, colour.fRed, colour.fGreen, colour.fBlue);
            StaticTilemap_SetA(k->ptText, k->fAlpha);
            StaticTilemap_SetFlags(k->ptText, COLUMNVIEWCOLUMN_RENDER_FLAGS, COLUMNVIEWCOLUMN_RENDER_FLAGS);
            Text_Register(k->ptText);
        }
    }
    // Moves the next column to the right by this column's width.
    k->fX += static_cast<float>(c->nWidth);
    return nullptr;
}

void BuildParameterList() {
    ColumnViewColumnModule& m = ColumnViewColumn_t;
    // Allocation is flagged so that Close frees the enum list only after it was made.
    ParameterEnumList_Alloc(&m.tDataTypeEnumList);
    for (const ColumnViewColumnConstant& k : ColumnViewColumn_atConstant)
        ParameterEnumList_AddItem(&m.tDataTypeEnumList, k.zName);
    m.isEnumListAllocated = 1;
    const uint8_t saved = PARAMETERLIST_FLAG_SAVED;
    ParameterList* l = ParameterList_New(2);
    // The editor keeps Width within 0..COLUMNVIEWCOLUMN_MAX_WIDTH.
    l = ParameterList_AddParameterMinMax(l, offsetof(ColumnViewColumn, nWidth), Level_GetParameterTypeint32(), "Width",
                                         saved, 0, COLUMNVIEWCOLUMN_MAX_WIDTH);
    l = ParameterList_AddParameter(l, offsetof(ColumnViewColumn, eDataType),
                                   ParameterEnumList_GetParameterTypeEnumListInt32(), "Column data type", saved,
                                   &m.tDataTypeEnumList);
    m.ptParameterList = l;
}

}  // namespace

void ColumnViewColumn_Open() {
    ColumnViewColumnModule& m = ColumnViewColumn_t;
    // Derived from the base type, on which the view's events are made, so the handlers below can
    // link to them.
    const QTaskType t = QTask_NewQTaskType("ColumnViewColumn", sizeof(ColumnViewColumn), QTask_GetBaseQTaskType(), 0);
    m.eType = t;
    Level_SetQTaskTypeSaved(t);
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, Delete);
    // Running does nothing; all the work happens in the event handlers.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t, ColumnView_GetDrawEntriesQTaskEvent(), DrawEntries);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), UpdateInternalData);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(), GetParameterList);
    QTask_LinkQTaskEventHandlerFn(t, ColumnView_GetAddEntryQTaskEvent(), AddItem);
    QTask_LinkQTaskEventHandlerFn(t, ColumnView_GetDeleteEntryQTaskEvent(), DeleteEntry);
    QTask_LinkQTaskEventHandlerFn(t, ColumnView_GetSortEntriesQTaskEvent(), SortEntries);
    BuildParameterList();
    // Lets scripts name the data types.
    for (const ColumnViewColumnConstant& k : ColumnViewColumn_atConstant) Script_RegisterConst(k.zName, k.nValue);
}

void ColumnViewColumn_Close() {
    ColumnViewColumnModule& m = ColumnViewColumn_t;
    for (const ColumnViewColumnConstant& k : ColumnViewColumn_atConstant) {
        Symbol* symbol = nullptr;
        // Only constants that are still present are removed.
        if (Symbol_Find(k.zName, &symbol)) Script_RemoveSymbol(k.zName);
    }
    ParameterList_Delete(m.ptParameterList);
    if (m.isEnumListAllocated) ParameterEnumList_DeAlloc(&m.tDataTypeEnumList);
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    // Back to the defaults so that Open can run again.
    ColumnViewColumn_t = ColumnViewColumnModule{};
    ColumnViewColumn_nSortOrder = 1;
    ColumnViewColumn_ptColumnViewColumn = nullptr;
}

QTaskType ColumnViewColumn_GetQTaskType() { return ColumnViewColumn_t.eType; }

// Prefers the localised text; a null column or a missing cell gives an empty string, never null.
const char* ColumnViewColumn_GetCellText(const ColumnViewColumn* column, int32_t row) {
    const ColumnViewCell* cell = column ? Cell(column, row) : nullptr;
    if (!cell) return "";
    return cell->zDisplayed ? cell->zDisplayed : cell->zText;
}

int32_t ColumnViewColumn_GetCellCount(const ColumnViewColumn* column) {
    // 0 for a null column or a freed cell vector.
    return column && column->ptCells ? static_cast<int32_t>(QObjectVector_GetSize(column->ptCells)) : 0;
}
