#include "presentation/camqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void CamQTask_Open() {}
void CamQTask_Close() {}
