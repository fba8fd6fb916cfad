#include "presentation/soundedit/sounddeftriggeronceedit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefTriggerOnceEdit_Open() {}
void SoundDefTriggerOnceEdit_Close() {}
