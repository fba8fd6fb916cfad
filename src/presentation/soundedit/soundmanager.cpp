#include "presentation/soundedit/soundmanager.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundManager_Open() {}
void SoundManager_Close() {}
