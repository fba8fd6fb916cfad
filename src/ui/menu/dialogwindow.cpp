#include "ui/menu/dialogwindow.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DialogWindow_Open() {}
void DialogWindow_Close() {}

// STAND-IN: no dialog type exists yet, so no popup asks for left-right navigation.
int32_t DialogWindow_UseLeftRight(QTask* /*dialog*/) { return 0; }
