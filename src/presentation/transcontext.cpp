#include "presentation/transcontext.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TransContext_Open() {}
void TransContext_Close() {}
