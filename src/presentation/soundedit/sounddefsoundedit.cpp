#include "presentation/soundedit/sounddefsoundedit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefSoundEdit_Open() {}
void SoundDefSoundEdit_Close() {}
