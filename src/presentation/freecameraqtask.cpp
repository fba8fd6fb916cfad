#include "presentation/freecameraqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FreeCameraQTask_Open() {}
void FreeCameraQTask_Close() {}
