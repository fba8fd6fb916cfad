#include "presentation/viewportqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ViewportQTask_Open() {}
void ViewportQTask_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTask* ViewportQTask_AttachMicrophone(QTask* /*parent*/, QTask* /*viewport*/, World* /*world*/) { return nullptr; }
