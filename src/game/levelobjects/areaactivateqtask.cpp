#include "game/levelobjects/areaactivateqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AreaActivateQTask_Open() {}
void AreaActivateQTask_Close() {}
