#include "ui/computer/pushbutton.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PushButton_Open() {}
void PushButton_Close() {}
