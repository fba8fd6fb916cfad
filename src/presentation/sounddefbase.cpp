#include "presentation/sounddefbase.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefBase_Open() {}
void SoundDefBase_Close() {}
