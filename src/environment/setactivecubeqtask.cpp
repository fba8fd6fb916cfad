#include "environment/setactivecubeqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SetActiveCubeQTask_Open() {}
void SetActiveCubeQTask_Close() {}
