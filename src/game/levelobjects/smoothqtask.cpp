#include "game/levelobjects/smoothqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SmoothQTask_Open() {}
void SmoothQTask_Close() {}
