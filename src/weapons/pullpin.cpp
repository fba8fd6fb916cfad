#include "weapons/pullpin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void PullPin_Open() {}
void PullPin_Close() {}
