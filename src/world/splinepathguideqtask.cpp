#include "world/splinepathguideqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SplinePathGuideQTask_Open() {}
void SplinePathGuideQTask_Close() {}
