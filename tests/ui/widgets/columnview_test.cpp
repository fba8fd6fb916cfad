// Column view: sorting by numeric and text columns (stable, order flipping,
// "-" and "nan" as 0, digit runs by value), the "Is Enabled" gate and its log
// lines, no selection without a get script, and cut or missing cells.
#include "ui/widgets/columnview.h"

#include <algorithm>

#include "level/flowclock.h"
#include "multiplayer/netmanager.h"
#include "ui/menu/keyinterface.h"
#include "ui/widgets/columnviewcolumn.h"
#include "ui/widgets/slidebar.h"
#include "common/test_clock.h"
#include "widget_fixture.h"

namespace {

using widgettest::gNotes;

// The select script in Make calls TestWidgets_Note(1) and the focus script calls
// TestWidgets_Note(2), so these values in gNotes tell which script ran.
constexpr int32_t kSelectNote = 1;
constexpr int32_t kFocusNote = 2;

using vaq2test::gTicks;

// The rows TestColumns_Fill() adds, a text per column.
std::vector<std::vector<std::string>> gRows;
// Runs as the view's collect or run script: it clears the active view and adds one row per gRows
// entry, putting each text in the column of its index; a row shorter than the column count leaves
// its later cells unset.
ScriptValue Fill(ScriptContext, ScriptArgs*) {
    ColumnView_Clear();
    for (const auto& row : gRows) {
        const int32_t id = ColumnView_AddEntry();
        for (size_t c = 0; c < row.size(); ++c) ColumnView_SetEntry(id, row[c].c_str(), static_cast<int32_t>(c), nullptr);
    }
    return ScriptValue_Int(1);
}

std::vector<std::string> gLog;
// A null line is kept as an empty string, so the log has one entry per call.
void KeepLog(const char* line) { gLog.emplace_back(line ? line : ""); }
int32_t Logged(const std::string& text) {
    int32_t n = 0;
    // Matches the text anywhere in a line, so lines that carry more than the text also count.
    for (const std::string& line : gLog) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class ColumnViewTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Clicks read gTicks through the tick clock installed below, so the double-click tests set
        // each click's time through ClickRow.
        gTicks = 100;
        gRows.clear();
        gLog.clear();
        FlowClock_InstallTable(&vaq2test::kTickClock);
        NetManager_SetLogObserver(KeepLog);
        Script_RegisterIntFunction("TestColumns_Fill", Fill, 0, 0);
    }
    void TearDown() override {
        // Undoes SetUp in reverse, so no later test sees the script, the log observer or the test
        // clock.
        Script_RemoveSymbol("TestColumns_Fill");
        NetManager_SetLogObserver(nullptr);
        FlowClock_InstallTable(nullptr);
        WidgetFixture::TearDown();
    }
    // A view of the given column data types ("1" numeric, "0" text) filled
    // from gRows.
    ColumnView* Make(const std::vector<const char*>& types, const std::string& get = "",
                     const std::string& enabled = "", const std::string& run = "") {
        std::string columns;
        // Each type string is pasted raw into the script, so a constant name such as
        // COLUMNVIEW_DATATYPE_NUMERICSTRING works as well as "1" or "0"; every column is 50 wide.
        for (const char* t : types) columns += ",\nTask_New(-1, \"ColumnViewColumn\", \"\", 50, " + std::string(t) + ")";
        // With a run script the collect script is left empty, so the view starts with no rows and
        // fills only when it runs.
        const std::string collect = run.empty() ? "TestColumns_Fill()" : "";
        Build("Task_New(902, \"ColumnView\", \"\", \"menufont.fnt\", \"" + collect + "\", \"" + get +
              "\", \"\", 300, 200, \"TestWidgets_Note(1)\", \"" + run + "\", \"TestWidgets_Note(2)\", \"" + enabled +
              "\"" + columns + ")");
        view_ = reinterpret_cast<ColumnView*>(Task(902));
        EXPECT_NE(view_, nullptr);
        // InitData runs the collect and get scripts, so the rows and the selection exist when Make
        // returns.
        InitData(Task(902));
        return view_;
    }
    ColumnViewColumn* Column(int32_t n) const {
        QTask* c = QTask_GetFirstChildOfType(&view_->tWindow.tQTask, ColumnViewColumn_GetQTaskType());
        // Returns null when the view has fewer than n + 1 columns.
        for (int32_t i = 0; i < n && c; ++i) c = QTask_GetNextSiblingOfType(c, ColumnViewColumn_GetQTaskType());
        return reinterpret_cast<ColumnViewColumn*>(c);
    }
    // The row ids in display order.
    std::vector<int32_t> Order() const {
        std::vector<int32_t> ids;
        // Reads ids through display positions, so a sort changes their order but not the ids
        // themselves.
        for (int32_t p = 0; p < ColumnView_GetRowCount(view_); ++p) ids.push_back(ColumnView_GetRowID(view_, p));
        return ids;
    }
    // One column's texts in display order.
    std::vector<std::string> Shown(int32_t column) const {
        std::vector<std::string> texts;
        // Looks cells up by row id, so a text follows its row through every sort.
        for (int32_t id : Order()) texts.emplace_back(ColumnViewColumn_GetCellText(Column(column), id));
        return texts;
    }
    void Sort(int32_t column, int32_t order) {
        const std::string call = "ColumnView_Sort(902, " + std::to_string(column) + ", " + std::to_string(order) + ")";
        // The sort call yields 0 as a script value; the last tests show it does so for a bad id or
        // argument count as well.
        EXPECT_EQ(Script_ParseLineInt32(call.c_str()), 0);
    }
    void ClickRow(int32_t row, int32_t tick) {
        gTicks = tick;
        const MenuWindow& w = view_->tWindow;
        // Aims at the vertical middle of display row `row`, 10 pixels in from the left edge; a row
        // at or past the row count lands below the last row.
        Click(Task(902), w.nXPos + 10, w.nYPos + row * view_->nLineHeight + view_->nLineHeight / 2);
    }

    ColumnView* view_ = nullptr;
};

TEST_F(ColumnViewTest, SortingANumericColumnTwiceWithOrder0ReversesDistinctValuesAndKeepsTies) {
    gRows = {{"5", "a"}, {"1", "b"}, {"5", "c"}, {"3", "d"}};
    Make({"COLUMNVIEW_DATATYPE_NUMERICSTRING", "COLUMNVIEW_DATATYPE_BASICSTRING"}, "1");
    ASSERT_EQ(Column(0)->eDataType, COLUMNVIEW_DATATYPE_NUMERICSTRING);
    // Rows 5a, 1b, 5c, 3d: the first flip descends to 5a, 5c, 3d, 1b, the tied fives keeping their
    // input order, and the second flip ascends to 1b, 3d, 5a, 5c.
    Sort(0, 0);
    EXPECT_EQ(Shown(1), (std::vector<std::string>{"a", "c", "d", "b"})) << "a fresh column's first flip descends";
    EXPECT_EQ(Column(0)->nSortOrder, -1);
    Sort(0, 0);
    EXPECT_EQ(Shown(1), (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(Column(0)->nSortOrder, 1);
    // Order 1 sets ascending outright instead of flipping, so two calls give the same order.
    Sort(0, 1);
    Sort(0, 1);
    EXPECT_EQ(Shown(1), (std::vector<std::string>{"b", "d", "a", "c"})) << "order 1 stays ascending";
    // The selection is a display position: it stays where it was.
    EXPECT_EQ(view_->nSelected, 1);
    // The script variable nActiveID still matches the get script's 1.
    EXPECT_DOUBLE_EQ(Variable(Task(902), "nActiveID"), 1);
    EXPECT_EQ(ColumnView_GetActiveColumnView(), nullptr) << "a sort leaves no view active";
}

TEST_F(ColumnViewTest, SortingColumn2ThenTogglingColumn0SortsColumn0Ascending) {
    gRows = {{"b", "x", "3"}, {"c", "y", "1"}, {"a", "z", "2"}};
    Make({"0", "0", "1"});
    // Column 2 ascends to c, a, b by its values 1, 2, 3, and the other columns are left at -1.
    Sort(2, 1);
    EXPECT_EQ(Shown(2), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column(0)->nSortOrder, -1);
    EXPECT_EQ(Column(1)->nSortOrder, -1);
    // Column 0 was left at -1, so this flip goes to 1 and ascends; sorting it resets column 2 to
    // -1.
    Sort(0, 0);
    EXPECT_EQ(Shown(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Column(0)->nSortOrder, 1);
    EXPECT_EQ(Column(2)->nSortOrder, -1);
    // Ties keep the order of the sort before.
    gRows = {{"k", "2"}, {"k", "1"}, {"j", "3"}};
    QTask_DeleteChildren(holder_);
    Make({"0", "1"});
    Sort(1, 1);
    // Ascending by column 1 gives k1, k2, j3; sorting column 0 then gives j3, k1, k2, so the tied
    // k rows keep the order of the column 1 sort and not their input order 2, 1.
    Sort(0, 1);
    EXPECT_EQ(Shown(1), (std::vector<std::string>{"3", "1", "2"}));
}

TEST_F(ColumnViewTest, CellsCompareAsNumbersOrAsNaturalTextIgnoringCase) {
    const struct {
        const char* zType;
        std::vector<std::string> cells;
        std::vector<std::string> ascending;
    } cases[] = {
        {"1", {"120", "-"}, {"-", "120"}},
        {"1", {"3", "nan", "-5", "x"}, {"-5", "nan", "x", "3"}},
        {"1", {"2.5", "10", "2.25"}, {"2.25", "2.5", "10"}},
        {"0", {"x10", "x9"}, {"x9", "x10"}},
        {"0", {"B", "a", "X10", "x9"}, {"a", "B", "x9", "X10"}},
    };
    // In the numeric cases "-", "nan" and "x" sort where 0 would: -5, nan, x, 3, with nan before x
    // by input order. The text cases compare digit runs by value, so x9 comes before x10, and
    // ignore case, so a comes before B.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells[0] + " " + c.zType);
        gRows.clear();
        for (const std::string& cell : c.cells) gRows.push_back({cell});
        Make({c.zType});
        Sort(0, 1);
        EXPECT_EQ(Shown(0), c.ascending);
        // Deletes the view so the next case builds task 902 anew.
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(ColumnViewTest, WhenIsEnabledIs0ADoubleClickLogsSelectionDisabledAndChoosesNothing) {
    gRows = {{"a"}, {"b"}, {"c"}};
    // Get script 0 selects row 0, and enabled script 0 marks items disabled.
    Make({"0"}, "0", "0");
    ClickRow(0, 200);
    // This click on row 0 comes 10 ticks after the first, which the view takes as a double click.
    ClickRow(0, 210);
    EXPECT_EQ(Logged("Selection DISABLED\n"), 1);
    EXPECT_EQ(std::count(gNotes.begin(), gNotes.end(), kSelectNote), 0);
    // Another row is selected, reported disabled, focused, and silent.
    ClickRow(2, 300);
    EXPECT_EQ(view_->nSelected, 2);
    EXPECT_EQ(Logged("Item is DISABLED\n"), 1);
    EXPECT_EQ(gNotes, std::vector<int32_t>{kFocusNote});
    // A disabled row plays no sound, where an enabled one plays menu_sel2 in the next test.
    EXPECT_EQ(WidgetSound_GetCount(), 0);
}

TEST_F(ColumnViewTest, ADoubleClickChoosesAnEnabledRowAndClicksBelowTheLastRowAreIgnored) {
    gRows = {{"a"}, {"b"}};
    Make({"0"}, "1", "1");
    ClickRow(1, 200);
    // 14 ticks apart still counts as a double click on row 1 and runs the select script once.
    ClickRow(1, 214);
    EXPECT_EQ(gNotes, std::vector<int32_t>{kSelectNote});
    // With two rows, row 3 lies below the last one, so these clicks change neither the selection
    // nor the notes.
    ClickRow(3, 220);
    ClickRow(3, 221);
    EXPECT_EQ(gNotes, std::vector<int32_t>{kSelectNote});
    EXPECT_EQ(view_->nSelected, 1);
    ClickRow(0, 230);
    EXPECT_EQ(Logged("Item is ENABLED\n"), 1);
    EXPECT_EQ(WidgetSound_GetCount(), 1);
    EXPECT_STREQ(WidgetSound_GetLast(), "menu_sel2");
    QTask_DeleteChildren(holder_);
    // Without an enabled script, a click logs that there is no expression to check.
    Make({"0"});
    ClickRow(1, 300);
    EXPECT_EQ(Logged("No item level expression\n"), 1);
}

TEST_F(ColumnViewTest, WithoutAGetScriptThereIsNoSelection) {
    gRows = {{"a"}, {"b"}};
    Make({"0"});
    EXPECT_EQ(view_->nSelected, -1);
    EXPECT_DOUBLE_EQ(Variable(Task(902), "nActiveID"), -1);
    // ColumnView_IsSelection works on the active view, so the view is made active around the call
    // and cleared after it.
    ColumnView_SetActiveColumnView(Task(902));
    EXPECT_EQ(ColumnView_IsSelection(), 0);
    ColumnView_SetActiveColumnView(nullptr);
    QTask_DeleteChildren(holder_);
    Make({"0"}, "1");
    ColumnView_SetActiveColumnView(Task(902));
    EXPECT_EQ(ColumnView_IsSelection(), 1);
    // Clearing also sets nActiveID back to -1 on the active view.
    ColumnView_ClearSelection();
    EXPECT_EQ(ColumnView_IsSelection(), 0);
    EXPECT_EQ(view_->nActiveID, -1);
    ColumnView_SetActiveColumnView(nullptr);
}

TEST_F(ColumnViewTest, LongCellsAreCutMissingCellsReadEmptyAndFillsWithoutAViewAreIgnored) {
    gRows = {{std::string(200, 'h'), "1"}, {"short"}};
    Make({"0", "1"});
    // 200 characters are cut to 63.
    EXPECT_EQ(std::strlen(ColumnViewColumn_GetCellText(Column(0), 0)), 63u);
    // Row 1 has only one text, so column 1 holds a cell for row 0 alone.
    EXPECT_EQ(ColumnViewColumn_GetCellCount(Column(1)), 1);
    EXPECT_STREQ(ColumnViewColumn_GetCellText(Column(1), 1), "") << "row 1 has no cell in column 1";
    // Descending on column 1 keeps row 0's "1" above row 1's missing cell.
    Sort(1, -1);
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1}));
    Run(Task(902));
    Draw(Task(902));
    // With no active view, adding a row returns -1, and setting or clearing cells does nothing, as
    // the counts below show.
    EXPECT_EQ(ColumnView_AddEntry(), -1);
    ColumnView_SetEntry(0, "x", 0, nullptr);
    ColumnView_Clear();
    EXPECT_EQ(ColumnView_GetRowCount(view_), 2);
    EXPECT_EQ(ColumnViewColumn_GetCellCount(Column(0)), 2);
    // The wrong id, a task of another type and the wrong count do nothing.
    EXPECT_EQ(Script_ParseLineInt32("ColumnView_Sort(901, 0, 1)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("ColumnView_Sort(4000, 0, 1)"), 0);
    EXPECT_EQ(Script_ParseLineInt32("ColumnView_Sort(902, 1)"), 0);
    // None of the three calls moved the rows.
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1}));
}

TEST_F(ColumnViewTest, AGetScriptPositionOutsideTheRowsIsKeptButNeverIndexes) {
    // Out-of-range positions, up to INT32_MAX, must be stored as given and survive a run and a
    // draw without selecting a row.
    for (const char* get : {"99", "-7", "2147483647"}) {
        SCOPED_TRACE(get);
        gRows = {{"a"}, {"b"}, {"c"}};
        Make({"0"}, get);
        EXPECT_EQ(view_->nSelected, std::stoi(get));
        Run(Task(902));
        Draw(Task(902));
        EXPECT_EQ(view_->nSelected, std::stoi(get));
        EXPECT_EQ(view_->nActiveID, std::stoi(get));
        QTask_DeleteChildren(holder_);
    }
}

TEST_F(ColumnViewTest, RowsThatDoNotFitGetASlideBarKeysScrollItAndAnUpdateRefills) {
    for (int32_t i = 0; i < 40; ++i) gRows.push_back({std::to_string(i)});
    // Forty numeric rows, with the get script selecting row 0.
    Make({"1"}, "0");
    const int32_t visible = ColumnView_GetVisibleRows(view_);
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 40);
    ASSERT_TRUE(view_->hasSlideBar);
    // There is one bar position per possible top row: with 10 visible rows, top rows 0 to 30 give
    // 31 positions.
    EXPECT_EQ(reinterpret_cast<SlideBar*>(view_->ptSlideBar)->nOptions, 40 - visible + 1);
    // One run with the tab active comes before the keys are queued, and the flag is cleared
    // afterwards.
    view_->tWindow.isTabActive = 1;
    Run(Task(902));
    view_->tWindow.isTabActive = 0;
    // Each Run takes one Down and moves the selection one row.
    for (int32_t i = 0; i < visible + 2; ++i) {
        KeyInterface_AddKeyToBuffer(KEYINTERFACE_DOWN);
        Run(Task(902));
    }
    EXPECT_EQ(view_->nSelected, visible + 2);
    // With 10 visible rows the selection reaches 12, and the top row is 12 - 10 + 1 = 3; the same
    // 3 results for any visible count.
    EXPECT_EQ(SlideBar_GetIntValue(view_->ptSlideBar), 3) << "the selection is the bottom visible row";
    gRows.resize(3);
    char unique[LEVEL_UNIQUE_NAME_SIZE];
    // Sets the isUpdate flag through the script variable under the task's unique name.
    const std::string update = std::string(Level_GetUniqueQTaskNameFromTask(unique, Task(902))) + ".isUpdate = 1";
    Script_ParseLineInt32(update.c_str());
    // The run sees the flag, refills from the three remaining rows and clears the flag; three rows
    // fit, so the bar goes.
    Run(Task(902));
    EXPECT_EQ(ColumnView_GetRowCount(view_), 3);
    EXPECT_EQ(view_->isUpdate, 0);
    EXPECT_FALSE(view_->hasSlideBar);
}

TEST_F(ColumnViewTest, OnRunFillsTheViewAsTheActiveOneAndFormatsTheSlideBarWhenTheCountChanges) {
    // With only a run script, Make fills nothing.
    Make({"0"}, "", "", "TestColumns_Fill()");
    EXPECT_EQ(ColumnView_GetRowCount(view_), 0);
    for (int32_t i = 0; i < 40; ++i) gRows.push_back({std::to_string(i)});
    // The run fills the view as the active one, then leaves no view active.
    Run(Task(902));
    EXPECT_EQ(ColumnView_GetRowCount(view_), 40);
    EXPECT_TRUE(view_->hasSlideBar);
    EXPECT_EQ(ColumnView_GetActiveColumnView(), nullptr);
    gRows.resize(2);
    // A smaller count refills the columns, leaving two cells each, and removes the bar.
    Run(Task(902));
    EXPECT_EQ(ColumnView_GetRowCount(view_), 2);
    EXPECT_EQ(ColumnViewColumn_GetCellCount(Column(0)), 2);
    EXPECT_FALSE(view_->hasSlideBar);
}

}  // namespace
