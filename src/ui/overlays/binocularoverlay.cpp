#include "ui/overlays/binocularoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BinocularOverlay_Open() {}
void BinocularOverlay_Close() {}
