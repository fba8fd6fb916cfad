#include "ui/overlays/g36sniperoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void G36SniperOverlay_Open() {}
void G36SniperOverlay_Close() {}
