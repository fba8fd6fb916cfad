#include "environment/discardtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DiscardTask_Open() {}
void DiscardTask_Close() {}
