#include "objects/soundgenerator.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundGenerator_Open() {}
void SoundGenerator_Close() {}
