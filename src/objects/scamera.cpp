#include "objects/scamera.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SCamera_Open() {}
void SCamera_Close() {}
