#include "ui/widgets/columnview.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ColumnView_Open() {}
void ColumnView_Close() {}

// STAND-IN: the column view widget replaces these, which report each call and
// keep no rows: every new row is row 0 and nothing is ever selected.
void ColumnView_Clear() { StandIn_Call("ColumnView_Clear"); }
int32_t ColumnView_AddEntry() {
    StandIn_Call("ColumnView_AddEntry");
    return 0;
}
void ColumnView_SetEntry(int32_t row, const char* text, int32_t column, void* /*none*/) {
    StandIn_Call("ColumnView_SetEntry %d %d %s", row, column, text ? text : "");
}
void ColumnView_ClearSelection() { StandIn_Call("ColumnView_ClearSelection"); }
int32_t ColumnView_IsSelection() { return 0; }
