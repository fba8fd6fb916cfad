#include "ui/screens/screengrab.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ScreenGrab_Open() {}
void ScreenGrab_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskType ScreenGrab_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
int32_t ScreenGrab_InProgress() { return 0; }
