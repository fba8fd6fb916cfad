#include "objects/ambientarea.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AmbientArea_Open() {}
void AmbientArea_Close() {}
