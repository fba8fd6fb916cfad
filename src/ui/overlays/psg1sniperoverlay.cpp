#include "ui/overlays/psg1sniperoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Psg1SniperOverlay_Open() {}
void Psg1SniperOverlay_Close() {}
