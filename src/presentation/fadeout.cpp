#include "presentation/fadeout.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FadeOut_Open() {}
void FadeOut_Close() {}
