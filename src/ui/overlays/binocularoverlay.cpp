#include "ui/overlays/binocularoverlay.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BinocularOverlay_Open() {}
void BinocularOverlay_Close() {}
// STAND-IN: the binocular overlay's thermal picture replaces this; a server
// draws none.
void BinocularOverlay_EnableInfra(int32_t) {}
