#include "objects/conveyorbelt.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ConveyorBelt_Open() {}
void ConveyorBelt_Close() {}

// STAND-IN: the belt's "PushObject" event replaces this null event, which
// nothing answers: no belt pushes.
QTaskEvent ConveyorBelt_GetPushObjectQTaskEvent() { return QTASK_EVENT_NULL; }
