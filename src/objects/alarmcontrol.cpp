#include "objects/alarmcontrol.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AlarmControl_Open() {}
void AlarmControl_Close() {}
