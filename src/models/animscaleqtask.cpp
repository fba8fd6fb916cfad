#include "models/animscaleqtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimScaleQTask_Open() {}
void AnimScaleQTask_Close() {}
