#include "ui/overlays/g11sniperoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void G11SniperOverlay_Open() {}
void G11SniperOverlay_Close() {}
