#include "ui/overlays/overlayholder.h"

// STAND-IN: the module's registrations replace these empty bodies.
void OverlayHolder_Open() {}
void OverlayHolder_Close() {}
