#include "presentation/flashqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FlashQTask_Open() {}
void FlashQTask_Close() {}
