#include "ui/screens/screengrab.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the module.
void ScreenGrab_Open() {}
void ScreenGrab_Close() {}

// STAND-IN: the module's own behaviour replaces this neutral answer.
QTaskType ScreenGrab_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
