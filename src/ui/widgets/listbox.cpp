#include "ui/widgets/listbox.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the widget.
void ListBox_Open() {}
void ListBox_Close() {}
