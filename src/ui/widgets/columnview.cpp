#include "ui/widgets/columnview.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ColumnView_Open() {}
void ColumnView_Close() {}

// STAND-IN: the column view widget replaces these neutral answers: no rows are
// kept and nothing is ever selected.
void ColumnView_Clear() {}
int32_t ColumnView_AddEntry() { return 0; }
void ColumnView_SetEntry(int32_t /*row*/, const char* /*text*/, int32_t /*column*/, void* /*none*/) {}
void ColumnView_ClearSelection() {}
int32_t ColumnView_IsSelection() { return 0; }
