#include "ui/overlays/binocularoverlay.h"

// STAND-IN: the module's registrations and its door table replace these empty
// bodies; until then the door's neutral entries answer for the overlay.
void BinocularOverlay_Open() {}
void BinocularOverlay_Close() {}
