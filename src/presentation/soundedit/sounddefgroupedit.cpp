#include "presentation/soundedit/sounddefgroupedit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefGroupEdit_Open() {}
void SoundDefGroupEdit_Close() {}
