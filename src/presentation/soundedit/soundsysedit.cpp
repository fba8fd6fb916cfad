#include "presentation/soundedit/soundsysedit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundSysEdit_Open() {}
void SoundSysEdit_Close() {}
