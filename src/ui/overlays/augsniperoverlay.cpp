#include "ui/overlays/augsniperoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AugSniperOverlay_Open() {}
void AugSniperOverlay_Close() {}
