#include "ui/overlays/dragunovsniperoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void DragunovSniperOverlay_Open() {}
void DragunovSniperOverlay_Close() {}
