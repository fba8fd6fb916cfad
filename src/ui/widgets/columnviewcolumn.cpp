#include "ui/widgets/columnviewcolumn.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ColumnViewColumn_Open() {}
void ColumnViewColumn_Close() {}
