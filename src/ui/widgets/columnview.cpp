#include "ui/widgets/columnview.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ColumnView_Open() {}
void ColumnView_Close() {}

// STAND-IN: the column view widget replaces these, which report each call and
// keep no rows: every new row is row 0 and nothing is ever selected.
void ColumnView_Clear() { CallTrace_Add("ColumnView_Clear"); }
int32_t ColumnView_AddEntry() {
    CallTrace_Add("ColumnView_AddEntry");
    return 0;
}
void ColumnView_SetEntry(int32_t row, const char* text, int32_t column, void* /*none*/) {
    CallTrace_Add("ColumnView_SetEntry %d %d %s", row, column, text ? text : "");
}
void ColumnView_ClearSelection() { CallTrace_Add("ColumnView_ClearSelection"); }
int32_t ColumnView_IsSelection() { return 0; }
