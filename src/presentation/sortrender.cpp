#include "presentation/sortrender.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SortRender_Open() {}
void SortRender_Close() {}
