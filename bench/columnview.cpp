// Sorting the server browser's column view: 256 and 2,000 rows by a numeric
// column (pings) and by a text column (host names with numbers in them), each
// sort flipping the column's order. The budget is 2 ms a sort. Rows still in
// the order they were added after the sorts are an error.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "ui/widgets/columnview.h"
#include "ui/widgets/columnviewcolumn.h"

namespace {

constexpr int32_t kPingColumn = 0;
constexpr int32_t kNameColumn = 1;

void BM_SortColumnView(benchmark::State& state) {
    const int32_t rows = static_cast<int32_t>(state.range(0));
    const int32_t column = static_cast<int32_t>(state.range(1));
    vaq2test::TempDir dir;
    if (!vaq2test::InstallSampleData(dir.path())) {
        state.SkipWithError("the sample data is not built");
        return;
    }
    vaq2test::ScopedCwd cwd(dir.path());
    vaq2test::OpenChain();
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* view = QTask_NewFn(root, ColumnView_GetQTaskType(), nullptr);
    auto* ping = reinterpret_cast<ColumnViewColumn*>(QTask_NewFn(view, ColumnViewColumn_GetQTaskType(), nullptr));
    ping->eDataType = COLUMNVIEW_DATATYPE_NUMERICSTRING;
    QTask_NewFn(view, ColumnViewColumn_GetQTaskType(), nullptr);
    ColumnView_SetActiveColumnView(view);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < rows; ++i) {
        seed = seed * 1103515245u + 12345u;
        char text[64];
        const int32_t id = ColumnView_AddEntry();
        std::snprintf(text, sizeof text, "%u", (seed >> 8) % 1000);
        ColumnView_SetEntry(id, (seed >> 4) % 17 == 0 ? "-" : text, kPingColumn, nullptr);
        std::snprintf(text, sizeof text, "%s server %u #%u", (seed & 1) ? "VAQ" : "vaq", (seed >> 12) % 97, i);
        ColumnView_SetEntry(id, text, kNameColumn, nullptr);
    }
    for (auto _ : state) ColumnView_SortEntries(column, 0);
    const auto* shown = reinterpret_cast<const ColumnView*>(view);
    int32_t moved = 0;
    for (int32_t i = 0; i < ColumnView_GetRowCount(shown); ++i) moved += ColumnView_GetRowID(shown, i) != i;
    if (ColumnView_GetRowCount(shown) != rows) state.SkipWithError("the view lost rows");
    else if (moved == 0) state.SkipWithError("the sorts left every row where it was added");
    state.SetItemsProcessed(state.iterations() * rows);
    ColumnView_SetActiveColumnView(nullptr);
    QTask_Delete(root);
    vaq2test::CloseChain();
}
BENCHMARK(BM_SortColumnView)
    ->ArgNames({"rows", "column"})
    ->Args({256, kPingColumn})
    ->Args({256, kNameColumn})
    ->Args({2000, kPingColumn})
    ->Args({2000, kNameColumn})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
