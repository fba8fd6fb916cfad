#include "objects/alarmlight.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AlarmLight_Open() {}
void AlarmLight_Close() {}
