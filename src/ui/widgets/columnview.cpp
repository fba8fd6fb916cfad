#include "ui/widgets/columnview.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ColumnView_Open() {}
void ColumnView_Close() {}
