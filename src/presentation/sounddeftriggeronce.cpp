#include "presentation/sounddeftriggeronce.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefTriggerOnce_Open() {}
void SoundDefTriggerOnce_Close() {}
