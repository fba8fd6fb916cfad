#include "presentation/billboard.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Billboard_Open() {}
void Billboard_Close() {}
// STAND-IN: the billboard drawing replaces this; nothing is drawn without a
// render back end.
void Billboard_DrawSorted(void*) {}
