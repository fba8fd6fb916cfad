#include "ui/widgets/inputbox.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the widget.
void InputBox_Open() {}
void InputBox_Close() {}
