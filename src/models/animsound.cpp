#include "models/animsound.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AnimSound_Open() {}
void AnimSound_Close() {}
