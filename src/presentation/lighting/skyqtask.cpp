#include "presentation/lighting/skyqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SkyQTask_Open() {}
void SkyQTask_Close() {}
