#include "presentation/sounddefsound.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefSound_Open() {}
void SoundDefSound_Close() {}
