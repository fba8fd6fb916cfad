#include "presentation/soundedit/sounddefgraphedit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefGraphEdit_Open() {}
void SoundDefGraphEdit_Close() {}
