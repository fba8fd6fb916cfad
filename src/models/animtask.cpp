#include "models/animtask.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimQTask_OpenTypes() {}
void AnimQTask_Open() {}
void AnimQTask_Close() {}
