#include "presentation/lighting/globallightqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GlobalLightQTask_Open() {}
void GlobalLightQTask_Close() {}
