#include "presentation/screen.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Screen_Open() {}
void Screen_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent Screen_GetDrawQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskType Screen_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
QTask* Screen_New(QTask* /*parent*/) { return nullptr; }
