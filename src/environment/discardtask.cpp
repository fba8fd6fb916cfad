#include "environment/discardtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DiscardTask_Open() {}
void DiscardTask_Close() {}

// STAND-IN: the discard rectangles' events replace these; until they exist no
// rectangle answers and the terrain rebuilds its mesh itself.
QTaskEvent DiscardTask_GetUpdateDiscardMeshQTaskEvent() { return QTASK_EVENT_NULL; }
QTaskEvent DiscardTask_GetDiscardMeshQTaskEvent() { return QTASK_EVENT_NULL; }
