#include "ui/overlays/sniperoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SniperOverlay_Open() {}
void SniperOverlay_Close() {}
