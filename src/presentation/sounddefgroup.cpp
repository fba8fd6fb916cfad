#include "presentation/sounddefgroup.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundDefGroup_Open() {}
void SoundDefGroup_Close() {}
