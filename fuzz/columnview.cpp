// Arbitrary rows, cell texts and sorts in a column view of up to eight
// columns, text or numeric. After every step the rows must stay a
// permutation of the row ids and every cell read must lie inside its column.
// Input layout: byte 0 the column count (low 3 bits, plus one) and the
// columns' data types (one bit each above); then steps, each an opcode byte
// and its operands:
//   0 add a row: a byte of column flags (a clear bit leaves that column
//     without a cell), then per set column a length byte and that many bytes;
//   1 sort: a column byte (may name no column) and an order byte;
//   2 clear every row;
//   3 a get position and a run, a draw and a key.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "presentation/screen.h"
#include "ui/menu/keyinterface.h"
#include "ui/widgets/columnview.h"
#include "ui/widgets/columnviewcolumn.h"

namespace {

constexpr int32_t kMaxColumns = 8;

void Open() {
    fuzzsupport::OpenServerChainWithData();
    KeyInterface_Open();
}

struct Reader {
    const uint8_t* pData;
    size_t nSize;
    size_t nAt = 0;
    bool More() const { return nAt < nSize; }
    uint8_t Byte() { return nAt < nSize ? pData[nAt++] : 0; }
};

void Check(ColumnView* v, ColumnViewColumn* const* columns, int32_t n) {
    const int32_t rows = ColumnView_GetRowCount(v);
    std::vector<uint8_t> seen(static_cast<size_t>(rows), 0);
    for (int32_t p = 0; p < rows; ++p) {
        const int32_t id = ColumnView_GetRowID(v, p);
        if (id < 0 || id >= rows || seen[static_cast<size_t>(id)]) std::abort();
        seen[static_cast<size_t>(id)] = 1;
        for (int32_t c = 0; c < n; ++c)
            if (std::strlen(ColumnViewColumn_GetCellText(columns[c], id)) >= COLUMNVIEW_CELL_SIZE) std::abort();
    }
    if (ColumnView_GetRowID(v, -1) != -1 || ColumnView_GetRowID(v, rows) != -1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Open();
        opened = true;
    }
    if (size < 1) return 0;
    Reader in{data, size};
    const uint8_t layout = in.Byte();
    const int32_t n = (layout & 7) + 1;

    QTask* holder = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* view = QTask_NewFn(holder, ColumnView_GetQTaskType(), nullptr);
    auto* v = reinterpret_cast<ColumnView*>(view);
    ColumnViewColumn* columns[kMaxColumns] = {};
    for (int32_t c = 0; c < n; ++c) {
        columns[c] = reinterpret_cast<ColumnViewColumn*>(QTask_NewFn(view, ColumnViewColumn_GetQTaskType(), nullptr));
        columns[c]->eDataType = (layout >> (3 + c % 5)) & 1 ? COLUMNVIEW_DATATYPE_NUMERICSTRING
                                                            : COLUMNVIEW_DATATYPE_BASICSTRING;
    }
    QTask* outer = ColumnView_SetActiveColumnView(view);
    std::string text;
    for (int32_t steps = 0; in.More() && steps < 1024; ++steps) {
        switch (in.Byte() & 3) {
        case 0: {
            const uint8_t set = in.Byte();
            const int32_t id = ColumnView_AddEntry();
            for (int32_t c = 0; c < n; ++c) {
                if (!(set >> c & 1)) continue;
                const uint8_t length = in.Byte();
                text.clear();
                for (int32_t i = 0; i < length && in.More(); ++i) text.push_back(static_cast<char>(in.Byte()));
                ColumnView_SetEntry(id, text.c_str(), c, nullptr);
            }
            break;
        }
        case 1: {
            const int32_t column = static_cast<int8_t>(in.Byte());
            ColumnView_SortEntries(column, static_cast<int32_t>(in.Byte() % 3) - 1);
            break;
        }
        case 2: ColumnView_Clear(); break;
        default: {
            v->nSelected = static_cast<int8_t>(in.Byte());
            KeyInterface_AddKeyToBuffer(-static_cast<int32_t>(in.Byte() % 12));
            v->isKeyboardCaptured = 1;
            ColumnView_SetActiveColumnView(outer);
            QTask_TriggerQTaskEventNoContext(view, QTASK_EVENT_RUN);
            QTask_TriggerQTaskEventNoContext(view, Screen_GetDrawQTaskEvent());
            ColumnView_SetActiveColumnView(view);
            break;
        }
        }
        Check(v, columns, n);
    }
    ColumnView_SetActiveColumnView(outer);
    KeyInterface_FlushBuffer();
    QTask_Delete(holder);
    return 0;
}
