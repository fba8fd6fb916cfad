#include "presentation/shadow.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Shadow_Open() {}
void Shadow_Close() {}
